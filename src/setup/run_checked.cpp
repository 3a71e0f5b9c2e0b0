/*
 * Builds commands for Windows' console tools and runs them: windows_tool sets the program, the
 * arguments and, without a console, the no-window flag, and run_checked adds discarded output,
 * runs the command through the Platform and turns how it ended into a Status.
 */
#include "setup/run_checked.hpp"

#include <fmt/format.h>

#include "setup/windows_commands.hpp"

namespace vantry {

platform::Command windows_tool(const std::string& program, std::vector<std::string> arguments,
                               Platform& platform) {
    platform::Command command;
    command.program = program;
    command.arguments = std::move(arguments);
    if (!platform.has_console()) command.creation_flags = platform::create_no_window;
    return command;
}

Status run_checked(const std::string& program, const std::vector<std::string>& arguments,
                   Platform& platform) {
    auto command = windows_tool(program, arguments, platform);
    command.output = platform::Output::discard;
    auto finished = platform.run(command);
    // A failure to start and a non-zero exit are told apart: only the second names the arguments
    // and the exit status text.
    if (!finished) return fail(Error::io(finished.error(), program));
    if (finished->exit_code == 0) return {};
    return fail(
        Error::set_up(fmt::format("{} {} stopped with {}", program, fmt::join(arguments, " "),
                                  setup::exit_status_text(finished->exit_code))));
}

}  // namespace vantry
