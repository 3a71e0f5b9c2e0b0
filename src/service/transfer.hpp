#pragma once

// The libcurl machinery behind the service calls. Not for use outside src/service/.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "service/client.hpp"

namespace vantry::detail {

// One multi handle per agent: its connection cache keeps idle connections for reuse, and every
// transfer of the agent is driven through it.
struct Connections {
    Connections();
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Runs the transfers for at most `wait_ms` of waiting and records the ones that ended.
    void drive(int wait_ms);

    CURLM* multi = nullptr;
};

inline constexpr std::size_t header_limit = 64 * 1024;

// One request in flight. The body arrives into `buffer`; a streaming transfer pauses while the
// buffer holds more than a chunk, so a body of any size passes through bounded memory.
class Transfer {
  public:
    Transfer(Agent& agent, std::string url);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void set_json_body(std::string body);
    // Bodies longer than this fail the transfer (the decoded bytes count).
    void set_body_limit(std::size_t limit) { body_limit_ = limit; }
    void set_streaming() { streaming_ = true; }

    // Starts the request and waits for the status and headers of the final answer. Returns false
    // when the exchange failed before they arrived (see failure_text()); a failure later in the
    // body shows in failed() and wait_for_end()/wait_for_data().
    bool wait_for_headers();
    // Waits until the body has arrived completely or the transfer failed.
    bool wait_for_end();
    // Streaming: waits for more body bytes; false at the end of the body or on failure.
    bool wait_for_data();

    long status() const;
    const std::string& url() const { return url_; }
    bool done() const { return done_; }
    bool failed() const { return done_ && result_ != CURLE_OK; }
    // Whether the body went past the limit of set_body_limit.
    bool body_too_large() const { return body_too_large_; }
    // The failure's one-line description (valid once failed()).
    std::string failure_text() const;

    std::string buffer;

  private:
    friend struct Connections;
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    void start();
    void resume();

    std::shared_ptr<Connections> connections_;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string url_;
    char error_[CURL_ERROR_SIZE] = {};
    bool started_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    bool streaming_ = false;
    bool paused_ = false;
    std::optional<std::size_t> body_limit_;
    std::size_t body_bytes_ = 0;
    bool body_too_large_ = false;
    std::size_t header_bytes_ = 0;
    bool header_too_big_ = false;
    bool headers_done_ = false;
};

}  // namespace vantry::detail
