#include "gui/widgets/blank_wrap.hpp"

#include "gui/widgets/layout.hpp"

namespace vantry::gui {
namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t next_character(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && is_continuation(text[at])) ++at;
    return at;
}

// Whether [begin, end) holds more than blanks, and its width without the blanks at its end.
std::string_view without_trailing_blanks(std::string_view text, std::size_t begin,
                                         std::size_t end) {
    while (end > begin && text[end - 1] == ' ') --end;
    return text.substr(begin, end - begin);
}

// The lines of one hard line [begin, end) (no '\n' inside).
void wrap_segment(std::string_view text, std::size_t begin, std::size_t end, float width,
                  const Measure& measure, bool split_long_words, std::vector<WrappedLine>& lines) {
    std::size_t at = begin;
    for (;;) {
        if (measure(without_trailing_blanks(text, at, end)) <= width) {
            lines.push_back({at, end});
            return;
        }
        // The furthest blank before which the line fits; a blank that ends a run only, so the
        // next line never starts with blanks, and only after something other than blanks.
        std::size_t last_fit = std::string_view::npos;
        std::size_t first_blank = std::string_view::npos;
        for (std::size_t i = at + 1; i < end; ++i) {
            if (text[i] != ' ' || (i + 1 < end && text[i + 1] == ' ')) continue;
            const std::string_view before = without_trailing_blanks(text, at, i);
            if (before.empty()) continue;
            if (first_blank == std::string_view::npos) first_blank = i;
            if (measure(before) > width) break;
            last_fit = i;
        }
        if (last_fit != std::string_view::npos) {
            lines.push_back({at, last_fit});
            at = last_fit + 1;
            continue;
        }
        // Not even the first word fits.
        if (!split_long_words) {
            if (first_blank == std::string_view::npos) {
                lines.push_back({at, end});
                return;
            }
            lines.push_back({at, first_blank});
            at = first_blank + 1;
            continue;
        }
        // As many characters as fit, at least one.
        std::size_t cut = next_character(text, at);
        for (std::size_t next = next_character(text, cut); cut < end;
             next = next_character(text, cut)) {
            if (next > end || measure(text.substr(at, next - at)) > width) break;
            cut = next;
        }
        if (cut >= end) {
            lines.push_back({at, end});
            return;
        }
        lines.push_back({at, cut});
        at = cut;
    }
}

}  // namespace

std::vector<WrappedLine> wrap_lines(std::string_view text, float width, const Measure& measure,
                                    bool split_long_words) {
    std::vector<WrappedLine> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        wrap_segment(text, begin, end, width, measure, split_long_words, lines);
        if (end == text.size()) return lines;
        begin = end + 1;
    }
}

std::vector<std::size_t> blank_breaks(std::string_view text, float width, const Measure& measure) {
    std::vector<std::size_t> breaks;
    for (const WrappedLine& line : wrap_lines(text, width, measure, false)) {
        if (line.end < text.size() && text[line.end] == ' ') breaks.push_back(line.end);
    }
    return breaks;
}

std::string wrapped_text(std::string_view text, float width, const Measure& measure) {
    std::string out;
    out.reserve(text.size());
    bool first = true;
    for (const WrappedLine& line : wrap_lines(text, width, measure, true)) {
        if (!first) out += '\n';
        first = false;
        // Only a break the wrapping makes drops the blanks before it: a line that ends the text
        // or a hard line keeps them ("QEL " before the name drawn next to it).
        const bool broken_at_blank = line.end < text.size() && text[line.end] == ' ';
        out += broken_at_blank ? without_trailing_blanks(text, line.begin, line.end)
                               : text.substr(line.begin, line.end - line.begin);
    }
    return out;
}

Measure measure_in(Typography type) {
    return [type](std::string_view text) { return text_size(text, type).x; };
}

}  // namespace vantry::gui
