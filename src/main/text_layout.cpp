#include "main/text_layout.hpp"

#include <fmt/format.h>

#include <charconv>

#include "index/base64.hpp"

namespace vantry::cli {
namespace {

// Scalar values in a UTF-8 text; a byte that starts no sequence counts as one.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The text padded with blanks to `width` scalar values, on the right or on the left.
std::string pad_right(std::string_view text, std::size_t width) {
    std::string out(text);
    for (std::size_t n = scalar_count(text); n < width; ++n) out += ' ';
    return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
    std::string out;
    for (std::size_t n = scalar_count(text); n < width; ++n) out += ' ';
    out += text;
    return out;
}

// The control character that begins at `at` and the length of its sequence, or none.
struct Control {
    unsigned code = 0;
    std::size_t length = 0;
};

std::optional<Control> control_at(std::string_view text, std::size_t at, bool keep_layout) {
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned c = byte(0);
    if (c < 0x20 || c == 0x7f) {
        if (keep_layout && (c == '\n' || c == '\t')) return std::nullopt;
        return Control{c, 1};
    }
    if (c == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9f) return Control{byte(1), 2};
    if (c == 0xD8 && byte(1) == 0x9C) return Control{0x061C, 2};
    if (c == 0xE2 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
        const unsigned code = 0x2000 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        // Bidirectional controls, and the line and paragraph separators that some terminals and
        // viewers break lines at.
        if (code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
            (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
            return Control{code, 3};
    }
    return std::nullopt;
}

std::string escaped(std::string_view text, bool keep_layout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const auto control = control_at(text, i, keep_layout)) {
            out += fmt::format("\\u{:04x}", control->code);
            i += control->length;
        } else if (text[i] == '\\' && !keep_layout) {
            // A value's own backslash is doubled, so that its text "\u000a" never reads as an
            // escaped line feed. A whole answer holds only escaped values and the program's texts.
            out += "\\\\";
            ++i;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

std::string change_line(std::string_view name, const std::optional<std::string>& from,
                        const std::optional<std::string>& to) {
    if (!from && !to) return {};
    const std::string n = escape_value(name);
    if (!from) return fmt::format("{} {}: installed\n", n, escape_value(*to));
    if (!to) return fmt::format("{} {}: removed\n", n, escape_value(*from));
    if (*from == *to) return fmt::format("{} {}: installed again\n", n, escape_value(*to));
    return fmt::format("{} {} \u2192 {}\n", n, escape_value(*from), escape_value(*to));
}

std::string list_line(std::string_view name, const std::optional<std::string>& installed,
                      const std::optional<std::string>& newest, std::optional<std::uint64_t> disk,
                      std::string_view state_text) {
    const std::string size =
        disk ? fmt::format("{:.1f} MB", static_cast<double>(*disk) / 1'000'000.0) : "-";
    // Padded as printed: an escaped control is six characters wide.
    return fmt::format("{} {} {} {}  {}\n", pad_right(escape_value(name), 24),
                       pad_right(escape_value(installed.value_or("-")), 10),
                       pad_right(escape_value(newest.value_or("-")), 10), pad_left(size, 10),
                       state_text);
}

std::string utc_date(std::int64_t seconds) {
    // Days to civil date (proleptic Gregorian), valid for the whole 64-bit range of days used.
    std::int64_t days = seconds / 86400;
    if (seconds % 86400 < 0) --days;
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string escape_controls(std::string_view text) {
    return escaped(text, true);
}

std::string escape_value(std::string_view text) {
    return escaped(text, false);
}

std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string normalize_product_id(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty() || trimmed == "vantry" || trimmed.starts_with("zz."))
        return std::string(trimmed);
    return "zz.qel." + std::string(trimmed);
}

std::optional<std::int64_t> parse_thread_number(std::string_view text) {
    while (text.starts_with('#')) text.remove_prefix(1);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace vantry::cli
