#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The words after "feedback send" read into a message.
namespace vantry::cli {

struct FeedbackWords {
    std::optional<std::string> about;    // as given, before completion
    std::optional<std::int64_t> thread;  // none: a new thread
    std::optional<std::string> name;     // given, even empty; none: the stored contact's
    std::optional<std::string> email;
    std::string text;  // the remaining words joined by single blanks
};

// Takes "--about", "--thread", "--name" and "--email" out in that order (first occurrence each)
// and joins the rest. None for a usage error: a thread number that does not read, or no text
// beyond white space.
std::optional<FeedbackWords> read_feedback_words(std::vector<std::string> words);

}  // namespace vantry::cli
