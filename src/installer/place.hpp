#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "error.hpp"
#include "platform/io_error.hpp"
#include "platform/path_rules.hpp"

namespace vantry {

// The backup path of a path: ".qel-old" appended to its last component.
std::filesystem::path leftover_name(const std::filesystem::path& path);

// The name a copy is written under beside its destination before it is renamed into place:
// ".qel-new" appended to the last component.
std::filesystem::path incoming_name(const std::filesystem::path& path);

// The steps of a change to the installed files, in the order they happen: the plug-ins a format
// change has yet to install again written down, the program's new copy flushed to disk (its
// self-update), the journal written, then for each destination the
// new entry moved (or copied) beside it, the old one moved aside and the new one moved in; then the
// record saved and the change finished, which deletes each path the change dropped (`remove`).
// Tests hook them to make one fail, or to stop the change there as a killed process would.
enum class ChangeStep {
    pending,
    flush,
    journal,
    move_beside,
    copy,
    move_aside,
    move_in,
    record,
    finish,
    remove
};
using ChangeStepHook = std::function<Status(ChangeStep, const std::filesystem::path&)>;
// Installs a hook for this thread (an empty one removes it); returns the one it replaced.
ChangeStepHook set_change_step_hook(ChangeStepHook hook);
// Runs the hook of this thread, if any, before a step.
Status before_step(ChangeStep step, const std::filesystem::path& path);

// Deletes a backup left by an earlier run at the destination's leftover_name. Fails when one
// stays (a file still in use): it would be in the way of the next backup.
Status clear_backup(const std::filesystem::path& destination);

// Moves a staged file or folder to the destination. The source is first moved beside the
// destination under its incoming_name, or copied there when it cannot be moved (across volumes),
// so that no half-copied file ever stands under the real name; then what stands at the
// destination is moved aside under its leftover_name (which must be free) and kept, for the
// caller to delete once the change is final, and the new entry is renamed in. A failure puts
// back what was replaced.
Status move_into_place(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

// Moves what stands at the destination aside under its leftover_name (which must be free) and
// keeps it there, as move_into_place does with what it replaces, so that put_back can undo it.
Status move_aside(const std::filesystem::path& destination);

// Undoes move_into_place (or move_aside) for one destination: when its backup exists, the backup
// takes its place again; otherwise what stands there is kept only when `replaced` (it is the
// original, never moved aside) and removed when not. A copy left under the incoming name is
// removed.
void put_back(const std::filesystem::path& destination, bool replaced);

// Moves a staged file or folder to the destination, replacing what is there; the replaced
// entry's backup is deleted once the new one is in place, and a backup that cannot be deleted
// (in use) stays for the next sweep of leftovers.
Status put_in_place(const std::filesystem::path& source, const std::filesystem::path& destination);

// Whether anything, a dangling link included, stands at the path.
bool something_at(const std::filesystem::path& path);

// Copies a file, or a folder with everything below it, replacing existing files.
IoResult<void> copy_tree(const std::filesystem::path& source,
                         const std::filesystem::path& destination);

// Deletes a folder with everything below it, or a file. A link is removed itself, never what it
// points at. Failures are ignored.
void remove_path(const std::filesystem::path& path);

// Appends every file below the folder, at any depth, in listing order. Folders are not appended.
IoResult<void> collect_files(const std::filesystem::path& folder,
                             std::vector<std::filesystem::path>& files);

// The folder's only entry when that is a folder; the folder itself in every other case.
std::filesystem::path single_root(const std::filesystem::path& folder);

// Whether the path lies strictly below the folder, compared by path components as the system
// compares names.
using platform::path_is_below;

// The folder's entries sorted by name, so that placing and recording do not depend on the order
// in which the file system happens to list them.
IoResult<std::vector<std::filesystem::path>> sorted_listing(const std::filesystem::path& folder);

// The Io error whose context is the path's text.
Error io_error_at(const std::filesystem::path& path, IoError error);

// An IoError from a std::error_code of the file-system library.
IoError io_error_of(const std::error_code& code);

}  // namespace vantry
