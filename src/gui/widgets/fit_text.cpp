#include "gui/widgets/fit_text.hpp"

#include "gui/widgets/layout.hpp"

namespace vantry::gui {
namespace {

constexpr std::string_view ellipsis = "\u2026";

bool fits(std::string_view text, Typography type, float width) {
    return text_size(text, type).x <= width;
}

// The start of a UTF-8 character at or before `at`.
std::size_t character_start(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Without the blanks and separating dots a cut leaves at its end.
std::string_view trim_end(std::string_view text) {
    for (;;) {
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with("\u00b7")) {
            text.remove_suffix(std::string_view("\u00b7").size());
        } else {
            return text;
        }
    }
}

}  // namespace

std::string fit_text(std::string_view text, Typography type, float width) {
    if (fits(text, type, width)) return std::string(text);
    if (!fits(ellipsis, type, width)) return {};
    // The longest start that fits with the ellipsis, found by halving.
    std::size_t low = 0, high = text.size();
    while (low < high) {
        const std::size_t mid = character_start(text, (low + high + 1) / 2);
        if (mid <= low) break;
        if (fits(std::string(text.substr(0, mid)) + std::string(ellipsis), type, width))
            low = mid;
        else
            high = mid - 1;
    }
    std::string_view kept = text.substr(0, character_start(text, low));
    // After a whole word, where the kept start holds one.
    if (const std::size_t blank = kept.rfind(' ');
        blank != std::string_view::npos && low < text.size() && text[low] != ' ') {
        if (std::string_view words = trim_end(kept.substr(0, blank)); !words.empty()) kept = words;
    }
    return std::string(trim_end(kept)) + std::string(ellipsis);
}

std::string fit_parts(const std::vector<std::string>& parts, std::string_view separator,
                      Typography type, float width) {
    std::string line;
    for (const std::string& part : parts) {
        std::string longer = line.empty() ? part : line + std::string(separator) + part;
        if (!fits(longer, type, width)) break;
        line = std::move(longer);
    }
    if (line.empty() && !parts.empty()) return fit_text(parts.front(), type, width);
    return line;
}

}  // namespace vantry::gui
