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

}  // namespace

std::string change_line(std::string_view name, const std::optional<std::string>& from,
                        const std::optional<std::string>& to) {
    if (!from && !to) return {};
    if (!from) return fmt::format("{} {}: installed\n", name, *to);
    if (!to) return fmt::format("{} {}: removed\n", name, *from);
    if (*from == *to) return fmt::format("{} {}: installed again\n", name, *to);
    return fmt::format("{} {} \u2192 {}\n", name, *from, *to);
}

std::string list_line(std::string_view name, const std::optional<std::string>& installed,
                      const std::optional<std::string>& newest, std::optional<std::uint64_t> disk,
                      std::string_view state_text) {
    const std::string size =
        disk ? fmt::format("{:.1f} MB", static_cast<double>(*disk) / 1'000'000.0) : "-";
    return fmt::format("{} {} {} {}  {}\n", pad_right(name, 24),
                       pad_right(installed.value_or("-"), 10), pad_right(newest.value_or("-"), 10),
                       pad_left(size, 10), state_text);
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
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = 0x100;  // none
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            code = c;
        } else if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                code = next;
                ++i;
            }
        }
        if (code == 0x100)
            out.push_back(text[i]);
        else
            out += fmt::format("\\u{:04x}", code);
    }
    return out;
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
