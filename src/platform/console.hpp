#pragma once

namespace vantry::platform {

// Whether standard output has a handle: a console, or output redirected to a file or a pipe.
// On Windows this is GetStdHandle(STD_OUTPUT_HANDLE) returning a handle other than null.
bool has_standard_output();

// Attaches the process to the console of the process that started it, so that what is printed
// afterwards reaches that console (AttachConsole(ATTACH_PARENT_PROCESS) on Windows, with the
// standard streams reopened onto it). True when the attachment succeeded. A POSIX process keeps
// the streams it was started with, so there is no parent console to attach to: false.
bool attach_parent_console();

// The program entry's console rule: a console counts as present when standard output has a
// handle; otherwise the parent's console is attached, and it counts as present when that
// succeeded or JSON output was asked for.
inline bool find_console(bool json_output) {
    if (has_standard_output()) return true;
    return attach_parent_console() || json_output;
}

}  // namespace vantry::platform
