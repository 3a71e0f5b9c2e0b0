/*
 * Splits the words after "feedback send" into options and message text. The four options are taken
 * out of the vector first, and the words left over, in their order, become the text.
 */
#include "main/feedback_words.hpp"

#include "index/base64.hpp"
#include "main/entry.hpp"
#include "main/text_layout.hpp"

namespace vantry::cli {

std::optional<FeedbackWords> read_feedback_words(std::vector<std::string> words) {
    FeedbackWords out;
    out.about = take_option(words, "--about");
    const auto thread = take_option(words, "--thread");
    out.name = take_option(words, "--name");
    out.email = take_option(words, "--email");
    if (thread) {
        out.thread = parse_thread_number(*thread);
        if (!out.thread) return std::nullopt;
    }
    for (const std::string& word : words) {
        // This compares addresses, not contents, so a later word equal to the first one still gets
        // its blank.
        if (&word != &words.front()) out.text += ' ';
        out.text += word;
    }
    if (trim_white_space(out.text).empty()) return std::nullopt;
    return out;
}

}  // namespace vantry::cli
