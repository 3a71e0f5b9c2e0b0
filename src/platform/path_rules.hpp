#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantry::platform {

// Whether two names (single path components) name the same entry as the system reads them: on
// Windows their keys of windows_name_key (name_case.hpp) are equal: ordinal, without regard to the
// case of letters of the Basic Multilingual Plane and without trailing dots and spaces (which
// Windows drops); byte for byte elsewhere.
bool same_name(const std::filesystem::path& a, const std::filesystem::path& b);

// The form in which the system finds a name (a single path component, UTF-8): two names with one
// key are one entry, as same_name compares them. On Windows the key of windows_name_key, in UTF-8;
// elsewhere the name itself.
std::string name_key(std::string_view name);

// Whether two paths name the same place, compared component by component with same_name after
// "." and ".." are resolved lexically. No file system access.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the path lies strictly below the folder, compared as same_path does.
bool path_is_below(const std::filesystem::path& path, const std::filesystem::path& folder);

// Why the system refuses the name as the name of a file or folder, or would read it as another
// one (on Windows: a device name it reserves, a character it refuses, a trailing dot or space it
// drops); none when it takes it as it is.
std::optional<std::string> refused_name(std::string_view name);

// Why the system refuses the path as a whole (on Windows: longer than its paths may be); none
// when it takes it.
std::optional<std::string> refused_path(const std::filesystem::path& path);

// Why the system refuses a path that the program places with `room` characters more beside it
// (the names it moves an entry through on its way in and out), as the clause that follows the
// path ("is longer than the ..."); none when it takes it.
std::optional<std::string> too_long_to_place(const std::filesystem::path& path, std::size_t room);

}  // namespace vantry::platform
