#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The small text rules the command line's answers are made of.
namespace vantry::cli {

// One line of a change report, the name and versions escaped; empty when neither version is
// given.
std::string change_line(std::string_view name, const std::optional<std::string>& from,
                        const std::optional<std::string>& to);

// One row of the `list` table: name in 24, installed and newest in 10, size right-aligned in 10,
// then two blanks and the state. The name and versions are escaped first and padded as printed;
// widths count Unicode scalar values, and longer values push on.
std::string list_line(std::string_view name, const std::optional<std::string>& installed,
                      const std::optional<std::string>& newest, std::optional<std::uint64_t> disk,
                      std::string_view state_text);

// The UTC calendar date of Unix seconds, "YYYY-MM-DD".
std::string utc_date(std::int64_t seconds);

// The lines of a message's text: cut at line feeds (a carriage return before one goes with it),
// no empty line for a final line feed, none at all for an empty text.
std::vector<std::string> text_lines(std::string_view text);

// The text with every control character but the line feed and the tab written as \u and four
// lowercase hexadecimal digits, as JSON writes it: the other C0 controls (ESC and the carriage
// return too), DEL, the C1 controls U+0080 to U+009F, the bidirectional controls (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators
// (U+2028, U+2029). Names and messages from the index, the service or the file system then cannot
// move the cursor, recolour or retitle the terminal the answer is printed on, turn the rest of a
// line around nor break it. Run over a whole answer, it keeps the answer's own line feeds and tabs
// and its backslashes (those of its values are escaped already).
std::string escape_controls(std::string_view text);

// A value put into a line of an answer (a name, version, id, path, message or reply that comes
// from the index, the service or a file): escaped as by escape_controls and the line feed and the
// tab with them, so that it stays on its own line and in its own column, and with each backslash
// written \\, so that the escaped text reads one way (a name holding "\u000a" is not one holding
// a line feed).
std::string escape_value(std::string_view text);

// Trimmed; empty and "vantry" stay; a text beginning "zz." stays; anything else gets "zz.qel.".
std::string normalize_product_id(std::string_view text);

// A thread number: leading "#"s removed, then a signed 64-bit decimal with an optional sign.
std::optional<std::int64_t> parse_thread_number(std::string_view text);

}  // namespace vantry::cli
