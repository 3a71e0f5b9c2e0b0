#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/io_error.hpp"

namespace vantry::platform {

// How a start with administrator rights went.
struct ElevatedRun {
    enum class Outcome {
        finished,    // the program ran; exit_code holds its code
        declined,    // the user answered No to Windows' question (ERROR_CANCELLED)
        failed,      // the start failed otherwise; error holds why
        no_process,  // the start succeeded but gave no process to wait for
    };
    Outcome outcome = Outcome::finished;
    std::uint32_t exit_code = 0;
    IoError error;
};

// Starts the program with administrator rights and one parameter text and waits for it without a
// time limit. On Windows: ShellExecuteExW with the verb "runas" and the foreground window as the
// owner of Windows' question; an exit code that cannot be read counts as 1. On POSIX the per-user
// folders need no elevation: the program is run as it is, waited for, and judged the same way.
ElevatedRun run_elevated(const std::filesystem::path& program, const std::string& parameters);

}  // namespace vantry::platform
