/*
 * Gives both feedback commands an outcome that fails with a program error saying they are not
 * wired yet.
 */
#include "main/commands.hpp"
#include "main/feedback_words.hpp"

namespace vantry::cli {
namespace {
CliError not_yet() {
    return CliError(Error::custom("this command is not wired yet"));
}
}  // namespace

Outcome feedback_command(Installation&, const std::string&) {
    return not_yet();
}
Outcome feedback_send_command(Installation&, const std::string&, std::vector<std::string> words) {
    // The words are checked first, so malformed words give the usage error rather than the
    // not-wired error.
    if (!read_feedback_words(std::move(words))) return CliError(CliError::Usage{});
    return not_yet();
}

}  // namespace vantry::cli
