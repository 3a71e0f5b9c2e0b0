/*
 * Drives HTTP requests through libcurl's multi interface on the caller's thread. Each Transfer is
 * one easy handle added to its agent's shared Connections. The wait_for_* methods call
 * Connections::drive in a loop, and drive marks the transfers that finished through the pointer
 * stored as CURLOPT_PRIVATE. Callbacks collect the body into the buffer, abort past the header or
 * body limit, and pause streaming transfers so that the reader sets the pace.
 */
#include "service/transfer.hpp"

#include <fmt/format.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "path_text.hpp"
#include "platform/io_error.hpp"

namespace vantry::detail {
namespace {

constexpr std::size_t stream_chunk = 64 * 1024;

// curl_global_init is not thread-safe, so call_once runs it once however many agents create
// Connections at the same time.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The address must be an absolute http or https address; libcurl would otherwise guess a scheme
// for "host/path" or accept schemes that read local files.
std::optional<std::string> address_problem(const std::string& url) {
    // Parsed with flags 0, so no scheme is guessed; an address without a scheme fails here with
    // libcurl's parse error text.
    CURLU* parsed = curl_url();
    if (!parsed) return "out of memory";
    std::optional<std::string> problem;
    CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) {
        problem = curl_url_strerror(rc);
    } else {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            std::string_view s(scheme);
            if (s != "http" && s != "https") problem = fmt::format("unsupported scheme {}", s);
            curl_free(scheme);
        }
    }
    curl_url_cleanup(parsed);
    return problem;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// libcurl reports a proxy address it cannot parse, or one with a scheme it does not speak, as a
// connection or proxy-resolution failure; only its text tells them apart.
bool bad_proxy_address(std::string_view detail) {
    return starts_with(detail, "Unsupported proxy syntax") ||
           starts_with(detail, "Unsupported proxy scheme");
}

}  // namespace

Connections::Connections() {
    global_init();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 10L);
}

Connections::~Connections() {
    curl_multi_cleanup(multi);
}

// With wait_ms 0 it only performs pending work, without blocking. Finished transfers are found
// through CURLINFO_PRIVATE and given done_ and result_.
void Connections::drive(int wait_ms) {
    if (wait_ms > 0) curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer) {
            transfer->done_ = true;
            transfer->result_ = msg->data.result;
        }
    }
}

// CURLOPT_PRIVATE, WRITEDATA and HEADERDATA all store `this`, so a Transfer must never move. The
// shared_ptr keeps the multi handle alive for as long as this transfer exists.
Transfer::Transfer(Agent& agent, std::string url)
    : connections_(agent.connections()), easy_(curl_easy_init()), url_(std::move(url)) {
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.user_agent.c_str());
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, agent.connect_timeout_seconds);
    // Less than a byte a second for the whole stall time: the service stopped sending. A transfer
    // paused by its reader is not measured.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, agent.stall_seconds);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, 15L);
    if (agent.test_ca_file) {
        // libcurl copies the text; a path's c_str() would be wide on Windows.
        curl_easy_setopt(easy_, CURLOPT_CAINFO, path_text(*agent.test_ca_file).c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
}

Transfer::~Transfer() {
    if (started_) curl_multi_remove_handle(connections_->multi, easy_);
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

// COPYPOSTFIELDS makes libcurl keep its own copy, so `body` may end when this returns. The size is
// set first so that exactly body.size() bytes are sent.
void Transfer::set_json_body(std::string body) {
    headers_ = curl_slist_append(headers_, "Content-Type: application/json; charset=utf-8");
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies.
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.c_str());
}

// Bytes are counted only after the pause check, because a paused chunk is delivered again on
// resume. Returning 0 makes libcurl fail the transfer. Example: with a limit of 100 and two chunks
// of 60, the count reaches 120 > 100 and the second chunk is not stored.
std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t bytes = size * count;
    if (t->streaming_ && t->buffer.size() >= stream_chunk) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->body_bytes_ += bytes;
    if (t->body_limit_ && t->body_bytes_ > *t->body_limit_) {
        t->body_too_large_ = true;
        return 0;
    }
    t->buffer.append(data, bytes);
    return bytes;
}

// A status line starting "HTTP/" resets the count, so a 100 Continue or a followed redirect does
// not use up the final answer's header budget.
std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (starts_with(line, "HTTP/")) {  // a new answer after a followed redirect or a 1xx
        t->header_bytes_ = 0;
        t->headers_done_ = false;
    }
    t->header_bytes_ += bytes;
    if (t->header_bytes_ > header_limit) {
        t->header_too_big_ = true;
        return 0;
    }
    if (line == "\r\n" || line == "\n") t->headers_done_ = true;
    return bytes;
}

// A rejected address never reaches the multi: the transfer is marked done and the reason is copied
// into error_, so failure_text gives e.g. "bad uri: unsupported scheme ftp". Resetting started_
// keeps the destructor from removing a handle that was never added.
void Transfer::start() {
    started_ = true;
    if (auto problem = address_problem(url_)) {
        done_ = true;
        result_ = CURLE_URL_MALFORMAT;
        std::snprintf(error_, sizeof error_, "%s", problem->c_str());
        started_ = false;
        return;
    }
    curl_multi_add_handle(connections_->multi, easy_);
    connections_->drive(0);
}

// curl_easy_pause may call on_body at once, so the buffer can be filled by the time this returns.
void Transfer::resume() {
    if (!paused_) return;
    paused_ = false;
    curl_easy_pause(easy_, CURLPAUSE_CONT);
}

// After a failure this still returns true when a final header block was complete, so the failure
// is seen while the body is read instead.
bool Transfer::wait_for_headers() {
    if (!started_ && !done_) start();
    auto ready = [this] {
        if (done_ || !buffer.empty()) return true;
        if (!headers_done_) return false;
        long code = status();
        return code >= 200 && !(code >= 300 && code < 400);  // 1xx and followed 3xx go on
    };
    while (!ready()) connections_->drive(1000);
    if (!failed()) return true;
    // A failure inside the body of a final answer belongs to the body, not to the exchange.
    long code = status();
    return headers_done_ && code >= 200 && !(code >= 300 && code < 400);
}

bool Transfer::wait_for_end() {
    if (!started_ && !done_) start();
    while (!done_) {
        resume();
        connections_->drive(1000);
    }
    return !failed();
}

// The check after resume skips a needless wait when the resumed data is already buffered. The
// result is false only once the transfer is done with nothing buffered: at the end of the body or
// after a failure.
bool Transfer::wait_for_data() {
    if (!buffer.empty()) return true;
    while (buffer.empty() && !done_) {
        resume();
        if (!buffer.empty()) break;
        connections_->drive(1000);
    }
    return !buffer.empty();
}

long Transfer::status() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// The transfer's own limit failures are checked first, since libcurl reports them only as write
// errors. Other failures take the error buffer's text, or the CURLcode's text when it is empty,
// behind a short category prefix.
std::string Transfer::failure_text() const {
    if (header_too_big_)
        return fmt::format("response header is too big: {} > {}", header_bytes_, header_limit);
    if (body_too_large_) {
        return fmt::format("the response body is larger than request limit: {}", *body_limit_);
    }
    std::string detail = error_[0] ? std::string(error_) : std::string(curl_easy_strerror(result_));
    long os_errno = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_errno);
    switch (result_) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "host not found";
        case CURLE_COULDNT_CONNECT:
            if (bad_proxy_address(detail)) return "invalid proxy url";
            if (os_errno != 0)
                return "io: " + IoError::from_code(static_cast<int>(os_errno)).text();
            return "connection failed";
        case CURLE_COULDNT_RESOLVE_PROXY:
            if (bad_proxy_address(detail)) return "invalid proxy url";
            return "connection failed";
        case CURLE_OPERATION_TIMEDOUT:
            // The connect time-out, or the stall limit (libcurl's "Operation too slow").
            if (!starts_with(detail, "Operation too slow")) return "timeout: connect";
            // headers_done_ tells a stall inside the body from one while waiting for the answer.
            return headers_done_ ? "body data reading stalled" : "timeout: read";
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many redirects";
        case CURLE_URL_MALFORMAT:
            return "bad uri: " + detail;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The address was checked before sending: this is an answer or a redirect target.
            if (detail.find("HTTP/0.9") != std::string::npos) return "protocol: " + detail;
            return "redirect failed";
        case CURLE_BAD_CONTENT_ENCODING:
            return "gzip decompression failed: " + detail;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return "protocol: " + detail;
        case CURLE_PROXY:
            return "CONNECT proxy failed: " + detail;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return "tls: " + detail;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            if (starts_with(detail, "CONNECT tunnel failed") ||
                starts_with(detail, "Proxy CONNECT")) {
                return "CONNECT proxy failed: " + detail;
            }
            if (os_errno != 0)
                return "io: " + IoError::from_code(static_cast<int>(os_errno)).text();
            return "io: " + detail;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return "io: " + detail;
        default:
            return "other: " + detail;
    }
}

}  // namespace vantry::detail
