/*
 * Implements the service calls on top of detail::Transfer. Each call builds a transfer from the
 * client's agent, with the base plus the path as its address, waits for the headers and sorts the
 * status into success, client error or other. It then either reads the body whole under a byte
 * limit or, for get, hands the live transfer to a BodyReader that pulls the body in pieces. The
 * two posts share post_json, which lets 4xx bodies through so that the protocol readers can decode
 * a refusal. Every other status and every transport failure becomes an Error.
 */
#include "service/calls.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "service/transfer.hpp"

namespace vantry {
namespace {

// Returns nullptr for any code not listed, such as 299 or 0; status_text supplies the fallback
// text for those.
const char* reason_phrase(long code) {
    switch (code) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return nullptr;
    }
}

bool is_success(long code) {
    return code >= 200 && code <= 299;
}
bool is_client_error(long code) {
    return code >= 400 && code <= 499;
}

Error status_error(const detail::Transfer& transfer) {
    return Error::bad_answer(fmt::format("{}: {}", transfer.url(), status_text(transfer.status())));
}

// Sends a JSON body and reads a 2xx or 4xx JSON answer whole. Other statuses fail here with
// their status; the answer body is handed back with its status for the caller to classify.
struct JsonAnswer {
    long status;
    std::string body;
};

// The body limit is json_answer_limit whatever the status. The error is Unreachable only when the
// headers never arrived. Once a 2xx or 4xx status is known, a broken or oversized body is
// BadAnswer, and for a 4xx the message is prefixed with the status text.
Result<JsonAnswer> post_json(Client& client, std::string_view path, std::string body) {
    detail::Transfer transfer(client.agent, client.base + std::string(path));
    transfer.set_json_body(std::move(body));
    transfer.set_body_limit(json_answer_limit);
    if (!transfer.wait_for_headers()) return fail(Error::unreachable(transfer.failure_text()));
    long code = transfer.status();
    // 5xx, and any code outside 2xx and 4xx, goes to status_error without its body being read.
    if (!is_success(code) && !is_client_error(code)) return fail(status_error(transfer));
    if (!transfer.wait_for_end()) {
        if (is_success(code)) return fail(Error::bad_answer(transfer.failure_text()));
        return fail(
            Error::bad_answer(fmt::format("{}: {}", status_text(code), transfer.failure_text())));
    }
    return JsonAnswer{code, std::move(transfer.buffer)};
}

// E.g. code 422 with error "x" gives "422 Unprocessable Entity: json: x", while a 2xx gives just
// "json: x".
Error unreadable(long code, const std::string& json_error) {
    if (is_success(code)) return Error::bad_answer("json: " + json_error);
    return Error::bad_answer(fmt::format("{}: json: {}", status_text(code), json_error));
}

}  // namespace

// {:03} pads to three digits: 7 gives "007 <unknown status code>" and 404 gives "404 Not Found".
std::string status_text(long code) {
    const char* phrase = reason_phrase(code);
    return fmt::format("{:03} {}", code, phrase ? phrase : "<unknown status code>");
}

// The transfer stays on the heap, so its address, which libcurl's callbacks hold, does not change
// when the reader moves.
BodyReader::BodyReader(std::unique_ptr<detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}
BodyReader::~BodyReader() = default;
BodyReader::BodyReader(BodyReader&&) noexcept = default;
BodyReader& BodyReader::operator=(BodyReader&&) noexcept = default;

// Bytes are served from the buffer starting at offset_. Only once all of them are handed out is
// the buffer cleared and more awaited; a streaming transfer stays paused while the buffer holds a
// chunk or more. Example: with 65536 bytes buffered and size 40000, the first call returns 40000,
// the second 25536, and the third clears the buffer and waits.
IoResult<std::size_t> BodyReader::read(char* out, std::size_t size) {
    // A zero size returns at once, the same value that marks the end of the body.
    if (size == 0) return 0;
    std::string& buffer = transfer_->buffer;
    if (offset_ == buffer.size()) {
        buffer.clear();
        offset_ = 0;
        if (!transfer_->wait_for_data()) {
            if (transfer_->failed())
                return std::unexpected(IoError::other(transfer_->failure_text()));
            return 0;
        }
    }
    std::size_t n = std::min(size, buffer.size() - offset_);
    std::memcpy(out, buffer.data() + offset_, n);
    offset_ += n;
    return n;
}

IoResult<std::string> BodyReader::read_all() {
    std::string all;
    char chunk[64 * 1024];
    for (;;) {
        auto n = read(chunk, sizeof chunk);
        if (!n) return std::unexpected(n.error());
        // Stops only at a clean end or a read error; nothing caps the size of `all`.
        if (*n == 0) return all;
        all.append(chunk, *n);
    }
}

// Streaming mode keeps memory bounded for a body of any length; only a 2xx answer gets a
// BodyReader.
Result<BodyReader> get(Client& client, std::string_view path) {
    auto transfer =
        std::make_unique<detail::Transfer>(client.agent, client.base + std::string(path));
    transfer->set_streaming();
    if (!transfer->wait_for_headers()) return fail(Error::unreachable(transfer->failure_text()));
    if (!is_success(transfer->status())) return fail(status_error(*transfer));
    return BodyReader(std::move(transfer));
}

// The failure decides the error kind: a body past `limit` is BadAnswer, while any other failure
// after a 2xx status, such as a stall or a broken connection, is Unreachable.
Result<std::string> get_whole(Client& client, std::string_view path, std::size_t limit) {
    detail::Transfer transfer(client.agent, client.base + std::string(path));
    transfer.set_body_limit(limit);
    if (!transfer.wait_for_headers()) return fail(Error::unreachable(transfer.failure_text()));
    if (!is_success(transfer.status())) return fail(status_error(transfer));
    if (!transfer.wait_for_end()) {
        if (transfer.body_too_large()) return fail(Error::bad_answer(transfer.failure_text()));
        return fail(Error::unreachable(transfer.failure_text()));
    }
    return std::move(transfer.buffer);
}

// A 2xx body is decoded as Posted and a 4xx body as Refused, and both are results; a body that
// does not decode is BadAnswer naming the status.
Result<PostAnswer> post_feedback(Client& client, const FeedbackPost& post) {
    auto answer = post_json(client, "feedback", feedback_post_text(post));
    if (!answer) return fail(std::move(answer.error()));
    if (is_success(answer->status)) {
        auto posted = read_posted(answer->body);
        if (!posted) return fail(unreadable(answer->status, posted.error()));
        return PostAnswer{*posted};
    }
    auto refused = read_refused(answer->body);
    if (!refused) return fail(unreadable(answer->status, refused.error()));
    return PostAnswer{std::move(*refused)};
}

// Same split as post_feedback, except that a decoded refusal becomes Error::refused.
Result<std::vector<TesterThread>> fetch_threads(Client& client, std::string_view install_id) {
    auto answer = post_json(client, "feedback/threads",
                            threads_request_text(ThreadsRequest{std::string(install_id)}));
    if (!answer) return fail(std::move(answer.error()));
    if (is_success(answer->status)) {
        auto threads = read_threads(answer->body);
        if (!threads) return fail(unreadable(answer->status, threads.error()));
        return std::move(threads->threads);
    }
    auto refused = read_refused(answer->body);
    if (!refused) return fail(unreadable(answer->status, refused.error()));
    return fail(Error::refused(std::move(*refused)));
}

}  // namespace vantry
