#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantry::platform {

// The process's arguments as UTF-8 texts, without the program's path. On Windows they are read
// from the wide command line, since the narrow argv is in the ANSI code page.
std::vector<std::string> process_arguments(int argc, char** argv);

// Sets up standard output and standard error once the console is found and before anything is
// printed, by whoever prints it. A write to a reader that went away fails instead of ending the
// process by a signal, so the exit code holds. On a POSIX system a standard stream the process
// was started without is opened on /dev/null, so that no file opened later takes its number and
// receives what is printed. On Windows the C runtime's streams are binary, so that whatever still
// writes through them gives a file or a pipe each line feed as it is.
void prepare_standard_streams();

enum class StandardStream { output, error };

// Writes UTF-8 text to standard output or standard error, at once. A Windows console is written
// in UTF-16 so that the text shows as Unicode whatever its code page; files and pipes get the
// bytes as they are. A stream that cannot be written (none, or a closed pipe) loses the text.
void write_standard(StandardStream stream, std::string_view text);

// Whether standard output has a handle: a console, or output redirected to a file or a pipe.
// On Windows this is GetStdHandle(STD_OUTPUT_HANDLE) returning a handle other than null; on a
// POSIX system, file descriptor 1 being open.
bool has_standard_output();

// Attaches the process to the console of the process that started it, so that what is printed
// afterwards reaches that console (AttachConsole(ATTACH_PARENT_PROCESS) on Windows, with standard
// output and standard error bound to it). True when the process then has that console. A POSIX
// process keeps the streams it was started with, so there is no parent console to attach to:
// false.
bool attach_parent_console();

// Whether the process is attached to a console now. The console programs it starts share that
// console; without one, Windows opens a console window of their own for them unless they are
// started with CREATE_NO_WINDOW. A POSIX program's children never get a window of their own:
// always true there.
bool has_console();

// The program entry's console rule: a console counts as present when standard output has a
// handle; otherwise the parent's console is attached, and it counts as present when that
// succeeded or JSON output was asked for.
inline bool find_console(bool json_output) {
    if (has_standard_output()) return true;
    return attach_parent_console() || json_output;
}

}  // namespace vantry::platform
