#pragma once

#include <vector>

#include "error.hpp"
#include "home_lock.hpp"
#include "installer/releases.hpp"
#include "paths.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry {

// Takes away the program's registration (the uninstall entry and the Start-menu shortcut) and
// hands the deletion of the program folder to a detached remover that waits until this process
// has ended. Every failure inside is passed over.
Status uninstall_self(Platform& platform = system_platform());

// The removal's steps after the products are gone: the CLAP and VST3 folders when empty, the
// home folder with everything in it (remove_home, which lets the lock go), then uninstall_self.
// Failures of the folder removals are ignored.
Status remove_program_files(const Paths& paths, HomeLock& lock,
                            Platform& platform = system_platform());

struct Installation;

// The whole removal of the program: every installed product (a failure ends the removal there),
// then remove_program_files. Returns the products removed. When a product left a path in place
// (the changes name it, see left_in_place_outcome) the program stays, with its home and the
// state that records that path.
Result<std::vector<Change>> remove_program(Installation& installation, HomeLock& lock,
                                           Platform& platform = system_platform());

}  // namespace vantry
