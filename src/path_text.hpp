#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantry {

// A path as UTF-8 text, for messages and for the JSON files. On Windows the wide path is
// converted; elsewhere the bytes are kept as they are.
std::string path_text(const std::filesystem::path& path);

// The path a UTF-8 text names (the inverse of path_text).
std::filesystem::path path_from_text(const std::string& text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);

}  // namespace vantry
