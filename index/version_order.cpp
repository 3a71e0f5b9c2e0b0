/*
 * Parses and orders version strings made of dot-separated unsigned numbers with an optional '-'
 * and pre-release part. compare_versions compares the numbers, counting missing ones as 0, and
 * ranks a release above its pre-releases. It then compares pre-release identifiers piece by piece,
 * with numbers below words. Text that doesn't parse falls back to plain byte order.
 */
#include "index/version_order.hpp"

#include <algorithm>

namespace vantry {

namespace {

// An optional '+', then one or more digits, below 2^64.
std::optional<std::uint64_t> parse_number(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // value * 10 + digit stays within 2^64 - 1 exactly when value <= (max - digit) / 10, so
        // one past the maximum is refused. Leading zeros are accepted: "007" is 7.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Always returns at least one piece: "" gives {""} and "1." gives {"1", ""}, which parse_version
// then refuses.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    for (;;) {
        auto at = text.find(sep);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// string_view's compare is byte-wise with unsigned bytes (char_traits<char>).
std::strong_ordering bytewise(std::string_view a, std::string_view b) {
    return a <=> b;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    auto na = parse_number(a);
    auto nb = parse_number(b);
    if (na && nb) return *na <=> *nb;
    if (na) return std::strong_ordering::less;
    if (nb) return std::strong_ordering::greater;
    return bytewise(a, b);
}

}  // namespace

std::optional<ParsedVersion> parse_version(std::string_view text) {
    ParsedVersion parsed;
    std::string_view core = text;
    // Only the first '-' splits; the pre-release part may hold further '-' and is only required to
    // be non-empty.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        parsed.pre = text.substr(dash + 1);
        if (parsed.pre->empty()) return std::nullopt;
    }
    for (std::string_view piece : split(core, '.')) {
        auto n = parse_number(piece);
        if (!n) return std::nullopt;
        parsed.numbers.push_back(*n);
    }
    return parsed;
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    auto va = parse_version(a);
    auto vb = parse_version(b);
    if (!va || !vb) return bytewise(a, b);
    std::size_t n = std::max(va->numbers.size(), vb->numbers.size());
    for (std::size_t k = 0; k < n; ++k) {
        // Missing numbers count as 0, so "1.2" equals "1.2.0".
        std::uint64_t x = k < va->numbers.size() ? va->numbers[k] : 0;
        std::uint64_t y = k < vb->numbers.size() ? vb->numbers[k] : 0;
        if (x != y) return x <=> y;
    }
    if (!va->pre && !vb->pre) return std::strong_ordering::equal;
    if (!va->pre) return std::strong_ordering::greater;
    if (!vb->pre) return std::strong_ordering::less;
    auto ia = split(*va->pre, '.');
    auto ib = split(*vb->pre, '.');
    // Example: 1.0-2 < 1.0-10 < 1.0-alpha < 1.0-alpha.1 < 1.0-beta < 1.0. Numeric identifiers
    // compare by value and sort below words, and a shorter list sorts below a longer one that it
    // begins.
    for (std::size_t k = 0;; ++k) {
        if (k == ia.size())
            return k == ib.size() ? std::strong_ordering::equal : std::strong_ordering::less;
        if (k == ib.size()) return std::strong_ordering::greater;
        if (auto c = compare_identifiers(ia[k], ib[k]); c != 0) return c;
    }
}

}  // namespace vantry
