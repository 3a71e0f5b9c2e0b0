#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::platform {

// One argument in the standard quoting of Windows command lines, the form that
// CommandLineToArgvW and the C runtime read back as the same argument: an argument that is empty
// or holds a blank, a tab, a line end or a double quote is enclosed in double quotes, with each
// double quote and the backslashes before it escaped by backslashes (and the backslashes before
// the closing quote doubled). Any other argument is passed as it is.
std::string quote_windows_argument(std::string_view argument);

// The length in UTF-8 of the single quote that begins `text`, or 0: the apostrophe or one of the
// typographic single quotes U+2018 to U+201B, which PowerShell reads alike inside a single-quoted
// string. Writing and reading such strings both go by this rule.
std::size_t powershell_single_quote_length(std::string_view text);

// The whole command line: the program, then each argument quoted, separated by single blanks.
// The program is enclosed in double quotes when it holds a blank or a tab (it never holds a
// double quote: Windows' names cannot).
std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments);

}  // namespace vantry::platform
