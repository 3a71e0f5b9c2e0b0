/*
 * Converts between native wide paths and UTF-8 text through the win32 widen and narrow helpers,
 * and turns wide text into UTF-8 with a strict check that yields none when the system conversion
 * rejects the text.
 */
#include "platform/path_encoding.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace vantry::platform {

const bool narrow_names_use_code_page = true;

std::string path_to_utf8(const std::filesystem::path& path) {
    return win32::narrow(path.native());
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(win32::widen(text));
}

Utf8Text::Utf8Text() = default;
Utf8Text::~Utf8Text() = default;

std::optional<std::string> utf8_from_wide(std::wstring_view text) {
    // Empty input returns at once, since WideCharToMultiByte reports 0 for zero units, which would
    // read as a failure below.
    if (text.empty()) return std::string();
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0,
                                nullptr, nullptr);
    // WC_ERR_INVALID_CHARS makes a lone surrogate give 0 here, so such text yields none, not
    // U+FFFD.
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace vantry::platform
