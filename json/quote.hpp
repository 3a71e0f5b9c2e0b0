#pragma once

// The quoted form of a text, as messages show it:
//
//   quoted_form("a\"b\n")   // "\"a\\\"b\\n\""  i.e.  "a\"b\n" with the quotes
//
// A double quote, the text with NUL as \0, tab \t, carriage return \r, line feed \n, backslash
// \\ and double quote \" escaped, every non-printable character (controls, format characters,
// separators other than the blank, private-use and unassigned code points) and every combining
// mark as \u{X} (lowercase hex, no leading zeros), everything else unchanged; then a double quote.
// Bytes that are not valid UTF-8 are written as \u{fffd}.

#include <optional>
#include <string>
#include <string_view>

namespace vantry::json {

std::string quoted_form(std::string_view text);

// None, or Some( and the quoted form and ).
std::string quoted_option(const std::optional<std::string>& text);

}  // namespace vantry::json
