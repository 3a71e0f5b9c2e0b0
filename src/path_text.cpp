/*
 * Converts between filesystem paths and UTF-8 text and checks whether bytes are well-formed UTF-8.
 * On Windows the conversion goes through the wide-string helpers; elsewhere the bytes are
 * reinterpreted as char8_t and back. The check is independent of the conversions.
 */
#include "path_text.hpp"

#include <cstdint>

#ifdef _WIN32
#include "platform/win32/wide.hpp"
#endif

namespace vantry {

// On Windows a name may hold UTF-16 that is not valid Unicode (a lone surrogate); it becomes
// U+FFFD rather than a conversion that throws.
std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return platform::win32::narrow(path.native());
#else
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#endif
}

std::filesystem::path path_from_text(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(platform::win32::widen(text));
#else
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#endif
}

bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and up matches none of these
        // masks and fails.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        // The sequence's last byte is at i + extra, and it must lie inside the text; a lone 0xC3
        // at the end fails here.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms fail on the minimum value for their length: C0 80 decodes to 0 with one
        // extra byte and is rejected. Surrogates fail here too, as do values past U+10FFFF, which
        // leads F4 to F7 can reach.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace vantry
