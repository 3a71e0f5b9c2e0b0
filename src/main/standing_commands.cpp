/*
 * The set-up and removal commands. Setting up the program or the machine yields report lines,
 * which become both a JSON "setup" array and escaped text with one line each. Uninstall removes
 * the program while the caller's home lock is held. Its answer differs when paths are left in
 * place.
 */
#include "installer/install_build.hpp"
#include "main/answers.hpp"
#include "main/commands.hpp"
#include "main/text_layout.hpp"
#include "setup/machine_setup.hpp"
#include "setup/removal.hpp"

namespace vantry::cli {
namespace {

Answer report_answer(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // Line feeds go only between lines, with one after the last, so an empty report prints a
        // single line feed.
        if (!text.empty()) text += "\n";
        // Escaping keeps a line feed inside a report line from splitting it; the JSON gets the raw
        // lines.
        text += escape_value(line);
    }
    return {Json::object({{"setup", lines}}), text + "\n"};
}

}  // namespace

Outcome setup_command(Installation& installation, bool json_output) {
    // With JSON output the set-up's notices go to standard error, so standard output carries only
    // the JSON answer.
    auto lines = ensure_set_up(installation.paths, system_platform(),
                               json_output ? print_notice_to_stderr : print_notice);
    if (!lines) return CliError(lines.error());
    return report_answer(*lines);
}

Outcome setup_machine_command(const Paths& paths) {
    auto lines = setup_machine(paths);
    if (!lines) return CliError(lines.error());
    return report_answer(*lines);
}

Outcome uninstall_command(Installation& installation, HomeLock& lock) {
    auto removed = remove_program(installation, lock);
    if (!removed) return CliError(removed.error());
    // Stopped by paths left in place: the removals, then the error, as every command answers.
    if (!left_in_place_outcome(*removed))
        return with_left_in_place(
            {Json::object({{"done", changes_json(*removed)}, {"uninstalled", false}}),
             change_report(*removed)},
            *removed);
    // With nothing removed, the text is only the closing sentence.
    std::string text = removed->empty() ? std::string() : change_report(*removed);
    text += "QEL Vantry is removed\n";
    return Answer{Json::object({{"done", changes_json(*removed)}, {"uninstalled", true}}),
                  std::move(text)};
}

}  // namespace vantry::cli
