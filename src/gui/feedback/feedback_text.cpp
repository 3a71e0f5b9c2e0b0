/*
 * Derives the feedback window's texts from data alone: an e-mail plausibility check, a one-line
 * preview of a thread, and the status line's entry label. The e-mail check and the preview walk
 * the text one UTF-8 character at a time, sized by its lead byte, so a cut or a check lands on a
 * character's start.
 */
#include "gui/feedback/feedback_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

#include "index/base64.hpp"

namespace vantry::gui {

namespace {

constexpr std::size_t preview_characters = 40;

// Bytes of the UTF-8 character starting at `at`; a byte that starts no sequence counts as one.
std::size_t character_size(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Lead bytes C0 to DF start two-byte sequences, E0 to EF three-byte, F0 to F7 four-byte;
    // ASCII, stray continuation bytes and F8 upward count as one.
    const std::size_t size = lead < 0xC0   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF8 ? 4
                                           : 1;
    // Clamped so a sequence cut short at the end of the text never steps past it.
    return std::min(size, text.size() - at);
}

// U+0000 to U+001F and U+007F to U+009F (the latter two bytes long in UTF-8: C2 80 to C2 9F).
bool control_at(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return true;
    // A C2 as the very last byte is not counted as a control.
    return c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

bool is_plausible_email(std::string_view text) {
    text = trim_white_space(text);
    if (text.size() > 254) return false;
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == text.size() ||
        text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += character_size(text, i)) {
        // Trimming removed only outer white space, so any white space left inside rejects the
        // address.
        if (control_at(text, i) || white_space_prefix(text.substr(i)) != 0) return false;
    }
    return true;
}

std::string thread_preview(const TesterThread& thread) {
    if (thread.messages.empty()) return {};
    std::string_view line = thread.messages.front().text;
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    std::size_t end = 0;
    // Counts characters, not bytes: forty two-byte characters take 80 bytes before the cut.
    for (std::size_t count = 0; end < line.size() && count < preview_characters; ++count) {
        end += character_size(line, end);
    }
    // A line of exactly 40 characters comes back whole, without the ellipsis.
    if (end == line.size()) return std::string(line);
    return std::string(line.substr(0, end)) + "\u2026";
}

std::string feedback_entry_text(std::size_t unread) {
    if (unread == 0) return "Feedback";
    if (unread == 1) return "Feedback \u00b7 a new reply";
    // Two or more replies show the count, e.g. 3 gives "Feedback · 3 new replies".
    return fmt::format("Feedback \u00b7 {} new replies", unread);
}

}  // namespace vantry::gui
