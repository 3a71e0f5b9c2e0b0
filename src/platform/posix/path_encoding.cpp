/*
 * Converts between paths and UTF-8 text on POSIX, where a path's bytes are taken as they are, and
 * gives the calling thread a UTF-8 character locale for as long as a Utf8Text lives.
 */
#include "platform/path_encoding.hpp"

#include <locale.h>

#include <clocale>
#include <cstdint>

#include "utf8.hpp"

namespace vantry::platform {

const bool narrow_names_use_code_page = false;

std::string path_to_utf8(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// C.UTF-8 is built into the C library (glibc 2.35 on); without it the C locale stays.
Utf8Text::Utf8Text() {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) return;
    own_ = utf8;
    // uselocale changes only this thread's locale; the destructor restores the previous one and
    // frees the created one.
    previous_ = uselocale(utf8);
}

Utf8Text::~Utf8Text() {
    if (!own_) return;
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(own_));
}

std::optional<std::string> utf8_from_wide(std::wstring_view text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        // Values past U+10FFFF or between D800 and DFFF have no UTF-8 form, so the whole text is
        // refused.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        append_utf8(out, c);
    }
    return out;
}

}  // namespace vantry::platform
