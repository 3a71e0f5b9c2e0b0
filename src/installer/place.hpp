#pragma once

#include <filesystem>
#include <vector>

#include "error.hpp"
#include "platform/io_error.hpp"

namespace vantry {

// The backup path of a path: ".qel-old" appended to its last component.
std::filesystem::path leftover_name(const std::filesystem::path& path);

// Moves a staged file or folder to the destination, replacing what is there. The replaced entry is
// first moved aside under its leftover_name and deleted once the new one is in place; a backup
// that cannot be deleted (in use) stays for the next sweep of leftovers. When the move fails (for
// example across volumes) the source is copied and then deleted. Not atomic: between moving the
// old entry aside and moving the new one in, the destination is absent.
Status put_in_place(const std::filesystem::path& source, const std::filesystem::path& destination);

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

// Whether the path lies strictly below the folder, compared by path components.
bool path_is_below(const std::filesystem::path& path, const std::filesystem::path& folder);

// The folder's entries sorted by name, so that placing and recording do not depend on the order
// in which the file system happens to list them.
IoResult<std::vector<std::filesystem::path>> sorted_listing(const std::filesystem::path& folder);

// The Io error whose context is the path's text.
Error io_error_at(const std::filesystem::path& path, IoError error);

// An IoError from a std::error_code of the file-system library.
IoError io_error_of(const std::error_code& code);

}  // namespace vantry
