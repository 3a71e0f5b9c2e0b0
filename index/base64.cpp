/*
 * Decodes padded standard base64 and trims Unicode white space from text. A 256-entry table built
 * at compile time maps each alphabet byte to its 6-bit value and every other byte, '=' included,
 * to invalid. decode_base64 runs every complete quad but the last through a bit accumulator. It
 * then checks the last quad, or the partial group, for padding, length and zero leftover bits
 * before emitting its one to three bytes.
 */
#include "index/base64.hpp"

#include <fmt/format.h>

#include <array>

namespace vantry {

namespace {

constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(invalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto table = make_table();

std::string invalid_symbol(std::size_t offset, unsigned char byte) {
    return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

// White space beyond ASCII, in UTF-8.
constexpr std::string_view wide_white_space[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                                 "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                 "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                                 "\u2029", "\u202f", "\u205f", "\u3000"};

// Length of the white-space character that ends before `end`, or 0.
std::size_t white_space_before(std::string_view t, std::size_t end) {
    // Needs end >= 1. ASCII white space here is space plus tab, line feed, vertical tab, form feed
    // and carriage return (0x09..0x0D); the wider characters are matched as whole UTF-8 sequences
    // ending at end.
    char c = t[end - 1];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (std::string_view w : wide_white_space)
        if (t.substr(0, end).ends_with(w)) return w.size();
    return 0;
}

// Length of the white-space character that starts at `at`, or 0.
std::size_t white_space_at(std::string_view t, std::size_t at) {
    char c = t[at];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (std::string_view w : wide_white_space)
        if (t.substr(at).starts_with(w)) return w.size();
    return 0;
}

}  // namespace

// Leading characters go first, then trailing ones; each loop stops at the first character that is
// not white space, and an all-white-space text ends up empty.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty())
        if (auto n = white_space_at(text, 0))
            text.remove_prefix(n);
        else
            break;
    while (!text.empty())
        if (auto n = white_space_before(text, text.size()))
            text.remove_suffix(n);
        else
            break;
    return text;
}

std::size_t white_space_prefix(std::string_view text) {
    return text.empty() ? 0 : white_space_at(text, 0);
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view s) {
    const std::size_t n = s.size();
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // A lone last symbol can never be completed: a stray last character is named first.
    if (n % 4 == 1 && s[n - 1] != '=' && table[byte(n - 1)] == invalid)
        return std::unexpected(invalid_symbol(n - 1, byte(n - 1)));

    // Every quad but the last holds four symbols; the last may be partial or padded.
    const std::size_t tail = n % 4 != 0 ? n - n % 4 : (n >= 4 ? n - 4 : 0);
    std::vector<std::uint8_t> out;
    out.reserve(n / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int held = 0;
    // tail is a multiple of 4 (n = 10 gives 8, n = 8 gives 4), so each quad here yields exactly
    // three bytes and held returns to 0; '=' is invalid in the table, so padding inside these
    // quads is refused as a symbol.
    for (std::size_t i = 0; i < tail; ++i) {
        std::uint8_t v = table[byte(i)];
        if (v == invalid) return std::unexpected(invalid_symbol(i, byte(i)));
        bits = (bits << 6) | v;
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }

    std::size_t morsels = 0, padding = 0, first_padding = 0;
    unsigned char last_symbol = 0;
    std::uint32_t leftover = 0;
    for (std::size_t j = 0; tail + j < n; ++j) {
        unsigned char b = byte(tail + j);
        if (b == '=') {
            // '=' may only stand third or fourth in its quad; a misplaced one is reported at the
            // first '=' already seen, if there is one.
            if (j % 4 < 2)
                return std::unexpected(invalid_symbol(tail + (padding > 0 ? first_padding : j), b));
            if (padding == 0) first_padding = j;
            ++padding;
            continue;
        }
        // A symbol after padding, as in "AB=C", is reported at the first '='.
        if (padding > 0) return std::unexpected(invalid_symbol(tail + first_padding, '='));
        std::uint8_t v = table[b];
        if (v == invalid) return std::unexpected(invalid_symbol(tail + j, b));
        last_symbol = b;
        leftover = (leftover << 6) | v;
        ++morsels;
    }
    // Fewer than two symbols in the last group carry no whole byte: "AAAAA" gives tail 4 and one
    // morsel, and is reported as length 5.
    if (n > 0 && morsels < 2)
        return std::unexpected(fmt::format("Invalid input length: {}", tail + morsels));
    // Padding is required: "AB" and "AB=" leave a count that is not a multiple of 4.
    if ((padding + morsels) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

    // 2, 3 or 4 symbols carry 1, 2 or 3 bytes; the bits left over must be zero.
    std::size_t bytes = morsels * 6 / 8;
    std::size_t spare = morsels * 6 - bytes * 8;
    // Example "AQ==": leftover is 16, and two morsels give one byte with 4 spare bits; 16 & 15 is
    // 0, so the byte is 16 >> 4 = 1, while "AR==" leaves 1 in the spare bits and is refused. With
    // four morsels spare is 0 and the mask is 0.
    if (morsels > 0 && (leftover & ((1u << spare) - 1)) != 0)
        return std::unexpected(
            fmt::format("Invalid last symbol {}, offset {}.", last_symbol, tail + morsels - 1));
    for (std::size_t k = 0; k < bytes; ++k)
        out.push_back(static_cast<std::uint8_t>(leftover >> (spare + 8 * (bytes - 1 - k))));
    return out;
}

}  // namespace vantry
