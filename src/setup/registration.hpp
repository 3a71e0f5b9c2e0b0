#pragma once

#include <filesystem>
#include <optional>

#include "error.hpp"
#include "paths.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry {

// The running program's own file; `Io` with the context "this program" when it can't be had.
Result<std::filesystem::path> own_program(Platform& platform = system_platform());

// The program's installed copy for this user: LocalAppData, "Programs", "QEL Vantry" and the
// program file. None when the known folder cannot be had.
std::optional<std::filesystem::path> install_target(Platform& platform = system_platform());

// Whether the running program is the installed copy; also true when either the target or the
// running program's own path cannot be had.
bool is_installed_copy(Platform& platform = system_platform());

// The install target when the running program is that copy, else none.
std::optional<std::filesystem::path> installed_target(Platform& platform = system_platform());

// Whether two paths name the same existing file (both canonicalised through the file system).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Copies the running program to the install target (unless it is that copy), makes the
// Start-menu shortcut and writes the uninstall entry. Returns where the registered program is:
// the target, or the program's own path when there is no target (then nothing is done).
Result<std::filesystem::path> install_for_user(Platform& platform = system_platform());

// Housekeeping of every start: deletes the write probes and the temporary program copies that
// stopped runs left (putting back the installed copy a stopped registration had moved aside);
// then, in the installed copy only, starts the deletion of the copy a self-update left behind and
// corrects the version shown in the list of installed programs. Never fails and reports nothing.
void startup_housekeeping(const Paths& paths, Platform& platform = system_platform());

// Deletes the leftover copy: at most 20 attempts, 500 ms apart, ending once the file is gone.
void delete_leftover_copy(const std::filesystem::path& path,
                          Platform& platform = system_platform());

// Writes the program's version to the uninstall entry's DisplayVersion when it holds another
// one; nothing when the value cannot be read.
void refresh_display_version(Platform& platform = system_platform());

}  // namespace vantry
