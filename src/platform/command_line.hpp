#pragma once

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

// The whole command line: the program, then each argument quoted, separated by single blanks.
// The program is enclosed in double quotes when it holds a blank or a tab (it never holds a
// double quote: Windows' names cannot).
std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments);

}  // namespace vantry::platform
