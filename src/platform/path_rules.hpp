#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantry::platform {

// Whether two names (single path components) name the same entry as the system reads them: on
// Windows ordinal, without regard to letter case and without trailing dots and spaces (which
// Windows drops); byte for byte elsewhere.
bool same_name(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two paths name the same place, compared component by component with same_name after
// "." and ".." are resolved lexically. No file system access.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the path lies strictly below the folder, compared as same_path does.
bool path_is_below(const std::filesystem::path& path, const std::filesystem::path& folder);

// Where the path really leads: the longest part of it that exists, with every symbolic link and
// junction in it resolved, followed by the rest unchanged. The path itself when nothing of it can
// be resolved.
std::filesystem::path real_location(const std::filesystem::path& path);

// The real location of an entry that exists, with every symbolic link and junction in it (its
// last component too) resolved; none when it cannot be had.
std::optional<std::filesystem::path> resolved_location(const std::filesystem::path& existing);

// Why the system refuses the name as the name of a file or folder, or would read it as another
// one (on Windows: a device name it reserves, a character it refuses, a trailing dot or space it
// drops); none when it takes it as it is.
std::optional<std::string> refused_name(std::string_view name);

// Why the system refuses the path as a whole (on Windows: longer than its paths may be); none
// when it takes it.
std::optional<std::string> refused_path(const std::filesystem::path& path);

}  // namespace vantry::platform
