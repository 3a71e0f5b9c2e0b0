#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace vantry::platform {

// Creation flags of Windows' process creation. No console window of its own, and a process group
// of its own so that the console's Ctrl+C does not reach it.
inline constexpr std::uint32_t create_no_window = 0x08000000;
inline constexpr std::uint32_t create_new_process_group = 0x00000200;

// What becomes of a started program's standard output.
enum class Output { inherit, discard, capture };

// A program to start. `program` is a name found by the system's usual search ("reg") or a path;
// each argument reaches it as one argument (on Windows through the standard quoting).
struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    Output output = Output::inherit;
    bool discard_errors = false;  // standard error to nothing instead of this process's
    bool empty_input = false;     // standard input empty instead of this process's
    std::uint32_t creation_flags = 0;
    std::optional<std::filesystem::path> working_folder;  // none: this process's
};

// How a waited-for program ended.
struct Finished {
    std::uint32_t exit_code = 0;
    std::string output;  // standard output, when it was captured
};

// Starts the program and waits until it ends. An error when it cannot be started.
IoResult<Finished> run_process(const Command& command);

// Starts the program without waiting for it; its handles are closed at once.
IoResult<void> start_detached(const Command& command);

// The running program's own file, or none when the system cannot tell.
std::optional<std::filesystem::path> own_executable();

// The id of the running process.
std::uint32_t current_process_id();

// Whether a process with this id runs now (a process id can be reused: a yes may be another
// program's).
bool process_running(std::uint32_t id);

}  // namespace vantry::platform
