#pragma once

#include <filesystem>
#include <string>

namespace vantry::platform {

// A path's native name as UTF-8 text. On Windows the UTF-16 name is converted, a name that is not
// valid Unicode (a lone surrogate) getting U+FFFD rather than a conversion that throws; elsewhere
// the bytes are kept as they are.
std::string path_to_utf8(const std::filesystem::path& path);

// The path a UTF-8 text names (the inverse of path_to_utf8).
std::filesystem::path path_from_utf8(const std::string& text);

}  // namespace vantry::platform
