#pragma once

#include <cstdio>
#include <string_view>

namespace vantry::cli {

// Writes UTF-8 text to standard output or standard error. A Windows console is written in UTF-16
// so that the text shows as Unicode whatever its code page; files and pipes get the bytes as
// they are. A stream that cannot be written (a closed pipe) loses the text.
void write_text(std::FILE* stream, std::string_view text);

}  // namespace vantry::cli

#include <string>
#include <vector>

namespace vantry::cli {

// The process's arguments as UTF-8 texts, without the program's path. On Windows they are read
// from the wide command line, since the narrow argv is in the ANSI code page.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace vantry::cli
