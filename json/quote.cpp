#include "json/quote.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

namespace vantry::json {

namespace {

using Range = std::pair<char32_t, char32_t>;

// Code points written as \u{X}: controls, format characters, separators other than U+0020,
// combining marks (which would extend the character before them), private use, noncharacters
// and the larger unassigned blocks. Sorted, non-overlapping.
constexpr std::array<Range, 66> escaped_ranges{{
    {0x0000, 0x001F},   {0x007F, 0x00A0},    {0x00AD, 0x00AD},   {0x0300, 0x036F},
    {0x0378, 0x0379},   {0x0380, 0x0383},    {0x0483, 0x0489},   {0x0591, 0x05BD},
    {0x05BF, 0x05BF},   {0x05C1, 0x05C2},    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},
    {0x0600, 0x0605},   {0x0610, 0x061A},    {0x061C, 0x061C},   {0x064B, 0x065F},
    {0x0670, 0x0670},   {0x06D6, 0x06DD},    {0x06DF, 0x06E4},   {0x06E7, 0x06E8},
    {0x06EA, 0x06ED},   {0x070F, 0x070F},    {0x0711, 0x0711},   {0x0730, 0x074A},
    {0x0900, 0x0903},   {0x093A, 0x093C},    {0x093E, 0x094F},   {0x0951, 0x0957},
    {0x0962, 0x0963},   {0x0E31, 0x0E31},    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
    {0x1680, 0x1680},   {0x180B, 0x180F},    {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x2000, 0x200F},   {0x2028, 0x202F},    {0x205F, 0x206F},   {0x20D0, 0x20FF},
    {0x2CEF, 0x2CF1},   {0x2DE0, 0x2DFF},    {0x3000, 0x3000},   {0x302A, 0x302F},
    {0x3099, 0x309A},   {0xA66F, 0xA672},    {0xA674, 0xA67D},   {0xA69E, 0xA69F},
    {0xA6F0, 0xA6F1},   {0xD800, 0xF8FF},    {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},    {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0x1D165, 0x1D169}, {0x1D16D, 0x1D182},  {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
    {0x1F3FB, 0x1F3FF}, {0x2FFFE, 0x2FFFF},  {0x3FFFE, 0x3FFFF}, {0xE0000, 0xE0FFF},
    {0xEFFFE, 0xEFFFF}, {0xF0000, 0x10FFFF},
}};

bool escaped(char32_t cp) {
    // Finds the first range starting above cp; the range before it is the only one that can hold
    // cp, so only its end needs checking. This relies on the table being sorted and
    // non-overlapping. For cp 0x20, upper_bound lands on the range starting at 0x7F, and the one
    // before ends at 0x1F, so the blank is not escaped.
    auto it = std::upper_bound(escaped_ranges.begin(), escaped_ranges.end(), cp,
                               [](char32_t c, const Range& r) { return c < r.first; });
    return it != escaped_ranges.begin() && cp <= std::prev(it)->second;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and its length, or U+FFFD and 1.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return {c, 1};
    // The lead byte decides the length; bytes 0x80 to 0xC1 are continuation bytes or would start
    // only overlong two-byte forms, so they get 0 and are rejected.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // Also rejects leads above 0xF4 and a sequence cut off by the end of the text.
    if (n == 0 || c > 0xF4 || i + n > text.size()) return {0xFFFD, 1};
    // Keeps only the payload bits of the lead byte: for n = 3 the mask is 0xFF >> 4, the low four
    // bits.
    char32_t cp = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest code point each length may carry; a smaller value is an overlong form and is
    // rejected, as are surrogates.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, n};
}

}  // namespace

std::string quoted_form(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, n] = decode(text, i);
        // The fixed escapes are matched before escaped() is consulted, so NUL, tab, line feed and
        // carriage return get their short forms although the first range covers them.
        switch (cp) {
            case 0:
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                // Length 1 with a lead byte at or above 0x80 marks an invalid byte; a genuine
                // U+FFFD in the text decodes with length 3 and is copied as it stands.
                if (cp == 0xFFFD && n == 1 && static_cast<unsigned char>(text[i]) >= 0x80)
                    out += "\\u{fffd}";
                else if (escaped(cp))
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                else
                    out.append(text.substr(i, n));
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string quoted_option(const std::optional<std::string>& text) {
    return text ? "Some(" + quoted_form(*text) + ")" : "None";
}

}  // namespace vantry::json
