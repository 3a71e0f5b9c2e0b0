#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantry::platform {

// A path's native name as UTF-8 text. On Windows the UTF-16 name is converted, a name that is not
// valid Unicode (a lone surrogate) getting U+FFFD rather than a conversion that throws; elsewhere
// the bytes are kept as they are.
std::string path_to_utf8(const std::filesystem::path& path);

// The path a UTF-8 text names (the inverse of path_to_utf8).
std::filesystem::path path_from_utf8(const std::string& text);

// Whether narrow (char) names pass through the system's code page, which holds few of the
// world's characters (Windows' ANSI code page); elsewhere they are the name's bytes as they are.
extern const bool narrow_names_use_code_page;

// While it lives, the C library of the calling thread reads multibyte text as UTF-8 (a thread
// locale on POSIX, where a program starts in the C locale, whose multibyte text is ASCII alone);
// nothing on Windows, whose names are wide.
class Utf8Text {
  public:
    Utf8Text();
    ~Utf8Text();
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

  private:
    void* previous_ = nullptr;
    void* own_ = nullptr;
};

// A wide text (UTF-16 on Windows, UTF-32 elsewhere) as UTF-8; none when it is not well-formed
// (a lone surrogate, a value past U+10FFFF), so that no name is ever read as another.
std::optional<std::string> utf8_from_wide(std::wstring_view text);

}  // namespace vantry::platform
