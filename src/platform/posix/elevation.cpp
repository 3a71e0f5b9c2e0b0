#include "platform/elevation.hpp"

#include "platform/process.hpp"

namespace vantry::platform {

// Per-user folders need no administrator on POSIX: the program runs as this user. Its output is
// nobody's to read, as with the elevated copy's own window on Windows, and must not mix into this
// process's answer.
ElevatedRun run_elevated(const std::filesystem::path& program, const std::string& parameters) {
    Command command;
    command.program = program;
    command.arguments = {parameters};
    command.output = Output::discard;
    command.discard_errors = true;
    auto finished = run_process(command);
    if (!finished) return {ElevatedRun::Outcome::failed, 0, finished.error()};
    return {ElevatedRun::Outcome::finished, finished->exit_code, {}};
}

}  // namespace vantry::platform
