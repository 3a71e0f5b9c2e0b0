#pragma once

// The three calls to the maker's service. Every outcome is either the call's result or one
// Error: Unreachable when no answer came, BadAnswer when the answer was wrong, Refused when
// fetch_threads was refused.
//
//   auto body = get(client, "index.json");     // status checked; the body is still unread
//   if (!body) return fail(body.error());
//   auto bytes = body->read_all();              // or read() piece by piece

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.hpp"
#include "platform/io_error.hpp"
#include "protocol/feedback.hpp"
#include "service/client.hpp"

namespace vantry {

namespace detail {
class Transfer;
}

// The body of a successful GET, read as it arrives. A failure while reading (the connection
// broke, the gzip data is bad) is an IoError whose text is the HTTP client's description.
class BodyReader {
  public:
    explicit BodyReader(std::unique_ptr<detail::Transfer> transfer);
    ~BodyReader();
    BodyReader(BodyReader&&) noexcept;
    BodyReader& operator=(BodyReader&&) noexcept;

    // Up to `size` bytes into `out`; 0 at the end of the body.
    IoResult<std::size_t> read(char* out, std::size_t size);
    // The rest of the body, without a length limit.
    IoResult<std::string> read_all();

  private:
    std::unique_ptr<detail::Transfer> transfer_;
    std::size_t offset_ = 0;
};

using PostAnswer = std::variant<Posted, Refused>;

// GET base + path. Returns once the status and headers are in; 2xx gives the body reader.
Result<BodyReader> get(Client& client, std::string_view path);

// GET base + path and read the whole body, which may hold at most `limit` bytes once decoded (a
// gzip-encoded answer counts as what it unpacks to). The errors of get(); a body that breaks off
// or stalls is `Unreachable` with the failure's text; a longer body is `BadAnswer`.
Result<std::string> get_whole(Client& client, std::string_view path, std::size_t limit);

// POST "feedback". A 4xx answer carrying a refusal is a result, not an error.
Result<PostAnswer> post_feedback(Client& client, const FeedbackPost& post);

// POST "feedback/threads": the installation's threads in the service's order.
Result<std::vector<TesterThread>> fetch_threads(Client& client, std::string_view install_id);

// "404 Not Found": the code and its standard reason phrase, or "<unknown status code>".
std::string status_text(long code);

// The largest JSON answer the posts read, in bytes.
inline constexpr std::size_t json_answer_limit = 10 * 1024 * 1024;

}  // namespace vantry
