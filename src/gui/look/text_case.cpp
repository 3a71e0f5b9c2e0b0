/*
 * Upper- and lower-cases UTF-8 one code point at a time. convert decodes each sequence and the
 * mapping appends one or two encoded code points; invalid bytes are copied through unchanged, one
 * at a time.
 */
#include "gui/look/text_case.hpp"

#include <cstdint>

#include "utf8.hpp"

namespace vantry::gui {
namespace {

// Decodes one UTF-8 sequence at `i`; returns false (and leaves i) when it is not valid.
bool decode(std::string_view s, std::size_t& i, char32_t& out) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. Anything else, such as a stray continuation byte, gives 0 and is invalid.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        // Each continuation byte must be 10xxxxxx and adds 6 bits: 0xC3 0xA9 gives (0x03 << 6) |
        // 0x29 = 0xE9.
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += n;
    out = c;
    return true;
}

void encode(char32_t c, std::string& out) {
    append_utf8(out, static_cast<std::uint32_t>(c));
}

// Latin Extended-A alternates upper and lower case in pairs; which of the pair comes first
// changes at U+0139 and again at U+014A.
bool latin_a_pair_upper_first(char32_t c) {
    return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}
bool latin_a_pair_lower_first(char32_t c) {
    return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
}

void upper(char32_t c, std::string& out) {
    if (c >= 'a' && c <= 'z') return encode(c - 32, out);
    // This changes the length: one code point becomes two ASCII letters.
    if (c == 0xDF) return (void)out.append("SS");
    if (c == 0xB5) return encode(0x39C, out);
    if (c == 0xFF) return encode(0x178, out);
    // 0xF7 is left out here just as 0xD7 is left out in lower, so neither is mapped to the other.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return encode(c - 32, out);
    if (c == 0x131) return encode('I', out);
    if (c == 0x17F) return encode('S', out);
    if (c == 0x149) return encode(0x2BC, out), encode('N', out);
    // Parity picks the member of the pair; in this range the odd code point is the lower one, so
    // 0x101 becomes 0x100.
    if (latin_a_pair_upper_first(c) && (c & 1) == 1) return encode(c - 1, out);
    if (latin_a_pair_lower_first(c) && (c & 1) == 0) return encode(c - 1, out);
    // This must come before the range below, which would map 0x3C2 to 0x3A2, a value that lower
    // excludes.
    if (c == 0x3C2) return encode(0x3A3, out);
    if (c >= 0x3B1 && c <= 0x3C9) return encode(c - 32, out);
    if (c >= 0x430 && c <= 0x44F) return encode(c - 32, out);
    // The code points 0x450–0x45F lie 80 above their upper forms 0x400–0x40F, unlike the 32 of the
    // range above.
    if (c >= 0x450 && c <= 0x45F) return encode(c - 80, out);
    encode(c, out);
}

void lower(char32_t c, std::string& out) {
    if (c >= 'A' && c <= 'Z') return encode(c + 32, out);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return encode(c + 32, out);
    if (c == 0x178) return encode(0xFF, out);
    if (c == 0x130) return encode('i', out), encode(0x307, out);
    if (latin_a_pair_upper_first(c) && (c & 1) == 0) return encode(c + 1, out);
    if (latin_a_pair_lower_first(c) && (c & 1) == 1) return encode(c + 1, out);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return encode(c + 32, out);
    if (c >= 0x410 && c <= 0x42F) return encode(c + 32, out);
    if (c >= 0x400 && c <= 0x40F) return encode(c + 80, out);
    encode(c, out);
}

template <typename Map>
std::string convert(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        if (decode(text, i, c)) {
            map(c, out);
        } else {
            // An invalid byte is copied and skipped on its own, so decoding resumes at the next
            // byte and a bad sequence never swallows the valid text after it.
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string upper_case(std::string_view text) {
    return convert(text, upper);
}
std::string lower_case(std::string_view text) {
    return convert(text, lower);
}

}  // namespace vantry::gui
