#pragma once

// Stand-ins for the Windows programs the set-up runs by name (reg, powershell, icacls), so that
// every step of the registration, the machine set-up and the removal has its real effect on a
// POSIX system: reg keeps its values in the registry file, the Start-menu shortcut is a
// freedesktop launcher, the folder grant makes the folder tree writable for the user, and the
// remover is a detached waiter that deletes the folder once the process has ended. Only the
// command lines this program builds are understood; anything else ends with exit code 1, as the
// Windows programs do for a call they cannot carry out.

#include <optional>

#include "platform/process.hpp"

namespace vantry::platform::posix {

// Whether the command names one of the stood-in programs (a bare name, no folder).
bool is_windows_tool(const Command& command);

// Carries out a stood-in program's command and tells how it ended.
IoResult<Finished> run_windows_tool(const Command& command);

// The same, not waited for (the remover).
IoResult<void> start_windows_tool(const Command& command);

// Where the desktop looks for applications: $XDG_DATA_HOME/applications (or
// ~/.local/share/applications), and the launcher that stands in for the Start-menu shortcut.
std::filesystem::path launcher_file();

}  // namespace vantry::platform::posix
