#include "support/loopback_service.hpp"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "support/test_ca.hpp"

namespace vantry::testing {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The largest slice a content provider writes in one call.
constexpr std::size_t provider_chunk = 64 * 1024;

// The generated pattern from any phase: pattern_table()[k] == pattern_byte(k) for every k.
const std::string& pattern_table() {
    static const std::string table = [] {
        // The extra 251 bytes let a read start at any offset % 251 and still take a whole chunk,
        // since 250 + 65536 stays inside the table.
        std::string t(provider_chunk + 251, '\0');
        for (std::size_t k = 0; k < t.size(); ++k) t[k] = pattern_byte(k);
        return t;
    }();
    return table;
}

}  // namespace

std::string gzip_bytes(std::string_view bytes) {
    z_stream stream{};
    // Window bits 15 + 16 ask zlib for a gzip wrapper instead of a zlib one.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound plus slack lets the single Z_FINISH call finish in one pass; any result other
    // than Z_STREAM_END throws.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

std::string unresolvable_base() {
    // A 64-character label under the reserved .invalid top-level name, which never resolves, for
    // tests that need a host that cannot be reached.
    return "http://" + std::string(64, 'n') + ".invalid/";
}

Answer Answer::bytes(std::string body, int status) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

Answer Answer::json(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.content_type = "application/json";
    return a;
}

Answer Answer::with_status(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.content_type = "text/plain";
    return a;
}

Answer Answer::redirect(std::string target, int status) {
    Answer a;
    a.status = status;
    // No body is set. The handler turns a relative target into a full URL of this service.
    a.headers.emplace_back("Location", std::move(target));
    return a;
}

std::string Request::header(std::string_view name) const {
    std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        // Stored header names are lowercase, so this match ignores case. A missing header gives an
        // empty string, the same as an empty value.
        if (key == wanted) return value;
    }
    return {};
}

struct LoopbackService::Impl {
    std::unique_ptr<httplib::Server> server;
};

LoopbackService::LoopbackService()
    : impl_(std::make_unique<Impl>()), streamed_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    impl_->server = std::make_unique<httplib::Server>();
    start();
}

LoopbackService::LoopbackService(const TestCa& ca)
    : impl_(std::make_unique<Impl>()),
      https_(true),
      streamed_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    impl_->server = std::make_unique<httplib::SSLServer>(ca.server_cert_file().c_str(),
                                                         ca.server_key_file().c_str());
    start();
}

LoopbackService::~LoopbackService() {
    *stopping_ = true;  // a stalled answer lets go of its connection
    // stopping_ is set first so that a stalled handler's wait ends; stop() then ends listening,
    // and the join waits for the server thread.
    impl_->server->stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackService::start() {
    httplib::Server& server = *impl_->server;
    // Idle keep-alive connections close after a second, while the 60-second read and write
    // timeouts leave slow or stalled transfers alone.
    server.set_keep_alive_timeout(1);
    server.set_write_timeout(60);
    server.set_read_timeout(60);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Request seen;
        seen.method = req.method;
        // Paths are kept without the leading slash, the same form that put, script and count use.
        seen.path = req.path.size() > 0 && req.path[0] == '/' ? req.path.substr(1) : req.path;
        seen.body = req.body;
        for (const auto& [key, value] : req.headers) seen.headers.emplace_back(lower(key), value);
        std::string path = seen.path;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer is chosen, so a request is logged even if sending its
            // answer fails.
            requests_.push_back(std::move(seen));
        }
        Answer answer = answer_for(path);
        res.status = answer.status;
        for (auto [key, value] : answer.headers) {
            if (lower(key) == "location" && value.rfind("http", 0) != 0) value = url(value);
            res.set_header(key, value);
        }

        auto streamed = streamed_;
        // A stalled answer holds its connection, sending nothing, until the service stops.
        auto stall = [stopping = stopping_, at = answer.stall_after](std::uint64_t offset) {
            // Stalls only from stall_after on. It then waits up to 600 × 50 ms = 30 s, or until
            // the destructor sets stopping, and returns true so the provider ends the transfer.
            if (!at || offset < *at) return false;
            for (int i = 0; i < 600 && !*stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        };
        if (answer.generated_size || answer.file) {
            std::uint64_t size = 0;
            std::shared_ptr<std::ifstream> in;
            if (answer.file) {
                in = std::make_shared<std::ifstream>(*answer.file, std::ios::binary);
                // The declared length is the file's size at the time of the request.
                size = std::filesystem::file_size(*answer.file);
            } else {
                size = *answer.generated_size;
            }
            // The declared length stays the full size while cut_after stops sending early, so the
            // client sees a body shorter than announced.
            std::uint64_t cut = answer.cut_after.value_or(size);
            res.set_content_provider(
                size, answer.content_type,
                [in, cut, streamed, stall, at = answer.stall_after](
                    std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (offset >= cut || stall(offset)) return false;
                    // A write stops at the stall point, so stall() fires on the next call at
                    // exactly that offset. With stall_after 100, the first 100 bytes go out and
                    // then the stall begins.
                    std::uint64_t end = std::min(cut, at.value_or(cut));
                    std::size_t n = static_cast<std::size_t>(
                        std::min<std::uint64_t>({length, provider_chunk, end - offset}));
                    bool written = false;
                    if (in) {
                        std::string chunk(n, '\0');
                        in->seekg(static_cast<std::streamoff>(offset));
                        in->read(chunk.data(), static_cast<std::streamsize>(n));
                        written = sink.write(chunk.data(), n);
                    } else {
                        // Reads the pattern at offset % 251 from the table.
                        written = sink.write(pattern_table().data() + offset % 251, n);
                    }
                    // A refused write ends the transfer. Only bytes the sink accepted are added to
                    // the shared streamed count.
                    if (!written) return false;
                    *streamed += n;
                    return true;
                });
            return;
        }

        auto body = std::make_shared<std::string>(answer.gzip ? gzip_bytes(answer.body)
                                                              : std::move(answer.body));
        if (answer.gzip) res.set_header("Content-Encoding", "gzip");
        // An empty body gets no provider and goes out with no content.
        if (body->empty()) return;
        // cut_after is clamped to the body size, which is measured after any gzip.
        std::size_t cut = std::min(answer.cut_after.value_or(body->size()), body->size());
        // A provider with a known length: the library then sends the bytes exactly as given.
        res.set_content_provider(
            body->size(), answer.content_type,
            [body, cut, stall, at = answer.stall_after, pace = answer.pace](
                std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= cut || stall(offset)) return false;
                std::size_t end = std::min<std::uint64_t>(cut, at.value_or(cut));
                std::size_t n = std::min({length, provider_chunk, end - offset});
                // With pace set, each call sleeps first and then sends a single byte, so N bytes
                // take N sleeps.
                if (pace) {
                    std::this_thread::sleep_for(*pace);
                    n = 1;
                }
                return sink.write(body->data() + offset, n);
            });
    };
    const std::string any = ".*";
    server.Get(any, handle);
    server.Post(any, handle);
    server.Put(any, handle);
    server.Delete(any, handle);
    server.Patch(any, handle);
    // bind_to_any_port picks a free port and returns it, or a non-positive value when binding
    // fails.
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the loopback service cannot bind 127.0.0.1");
    // The thread holds a reference to the server that impl_ owns, which the destructor keeps alive
    // until the join.
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // stop() only takes effect once the server runs.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackService::base_url() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string LoopbackService::url(std::string_view path) const {
    if (!path.empty() && path[0] == '/') path.remove_prefix(1);
    return base_url() + std::string(path);
}

void LoopbackService::put(std::string path, std::string bytes) {
    script(std::move(path), Answer::bytes(std::move(bytes)));
}

void LoopbackService::put_file(std::string path, std::filesystem::path file) {
    Answer a;
    a.file = std::move(file);
    script(std::move(path), std::move(a));
}

void LoopbackService::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Drops both the standing script and any queued one-shot answers for the path.
    scripts_.erase(path);
    once_.erase(path);
}

void LoopbackService::script(std::string path, Answer answer) {
    std::lock_guard lock(mutex_);
    // A later script for the same path replaces the earlier one.
    scripts_.insert_or_assign(std::move(path), std::move(answer));
}

void LoopbackService::script_once(std::string path, Answer answer) {
    std::lock_guard lock(mutex_);
    once_[std::move(path)].push_back(std::move(answer));
}

void LoopbackService::redirect(std::string from, std::string to, int status) {
    script(std::move(from), Answer::redirect(std::move(to), status));
}

Answer LoopbackService::answer_for(const std::string& path) {
    std::lock_guard lock(mutex_);
    // One-shot answers are used up first, in the order they were queued. Once a path's queue is
    // empty, its standing script answers, and failing that a 404.
    if (auto it = once_.find(path); it != once_.end() && !it->second.empty()) {
        Answer a = std::move(it->second.front());
        it->second.erase(it->second.begin());
        return a;
    }
    // Returned as a copy, so the standing script keeps serving later requests.
    if (auto it = scripts_.find(path); it != scripts_.end()) return it->second;
    return Answer::with_status(404, "not found");
}

std::vector<Request> LoopbackService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> LoopbackService::paths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Request& r : requests_) out.push_back(r.path);
    return out;
}

std::size_t LoopbackService::count(std::string_view path) const {
    std::lock_guard lock(mutex_);
    // Counts exact matches against the stored path, which has no leading slash.
    return static_cast<std::size_t>(std::count_if(
        requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; }));
}

void LoopbackService::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace vantry::testing
