#pragma once

#include <cstdio>
#include <string_view>

namespace vantry::cli {

// Writes UTF-8 text to standard output or standard error. A Windows console is written in UTF-16
// so that the text shows as Unicode whatever its code page; files and pipes get the bytes as
// they are. A stream that cannot be written (a closed pipe) loses the text.
void write_text(std::FILE* stream, std::string_view text);

// Sets up standard output and standard error before anything is printed, by whoever prints it
// (the set-up's notice too). A write to a reader that went away fails instead of ending the
// process by a signal, so the exit code holds. On Windows both streams are binary, so that a file
// or a pipe gets each line feed as it is rather than a carriage return before it.
void prepare_output_streams();

}  // namespace vantry::cli

#include <optional>
#include <string>
#include <vector>

namespace vantry::cli {

// The process's arguments as UTF-8 texts, without the program's path. On Windows they are read
// from the wide command line, since the narrow argv is in the ANSI code page.
std::vector<std::string> process_arguments(int argc, char** argv);

// An environment variable's value as UTF-8, none when unset. On Windows a value that is not valid
// UTF-16 (a lone surrogate) is none as well: converting it would hide the fault behind U+FFFD.
// Elsewhere the bytes come as they are, for the caller to judge.
std::optional<std::string> environment_text(const char* name);

}  // namespace vantry::cli
