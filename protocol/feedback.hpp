#pragma once

// The records of the feedback conversation with the maker's service: the two request bodies the
// program writes and the answers it reads. Numbers are signed 64-bit, times Unix seconds.
//
//   std::string body = feedback_post_text(post);          // POST "feedback"
//   std::expected<Posted, std::string> p = read_posted(answer_body);  // error: reader's text

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace vantry {

struct InstalledItem {
    std::string id;
    std::string version;
};

struct FeedbackContext {
    std::string vantry_version;
    std::string platform;
    std::string os;
    std::vector<std::string> formats;
    std::vector<InstalledItem> installed;
    std::optional<std::string> last_problem;
};

struct FeedbackPost {
    std::string install_id;
    std::optional<std::int64_t> thread;  // none starts a new thread
    std::string about;                   // "", "vantry" or a product id
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::string text;
    FeedbackContext context;
};

struct ThreadsRequest {
    std::string install_id;
};

struct Posted {
    std::int64_t thread = 0;
    std::int64_t message = 0;
};

struct Message {
    std::int64_t id = 0;
    std::int64_t at = 0;
    bool from_qel = false;
    std::string text;
};

struct TesterThread {
    std::int64_t id = 0;
    std::string about;
    std::int64_t created = 0;
    bool read = false;
    std::vector<Message> messages;
};

struct Threads {
    std::vector<TesterThread> threads;
};

// Request bodies: keys in declared order, absent values as null, two-space indent.
std::string feedback_post_text(const FeedbackPost& post);
std::string threads_request_text(const ThreadsRequest& request);

// Answer readers. The error is the JSON reader's description with its position.
std::expected<Posted, std::string> read_posted(std::string_view body);
std::expected<Threads, std::string> read_threads(std::string_view body);
std::expected<Refused, std::string> read_refused(std::string_view body);

// The JSON values the command line prints for the answers.
nlohmann::json posted_json(const Posted& posted);
nlohmann::json thread_json(const TesterThread& thread);
nlohmann::json message_json(const Message& message);

}  // namespace vantry
