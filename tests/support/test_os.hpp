#pragma once

// What the tests ask of the operating system beyond the program's own platform layer: their
// environment, a private folder, and starting a program with files for its standard streams.
// One implementation per system (support/posix/, support/win32/).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vantry::testing {

// Sets or removes a variable of this process's environment (and so of the programs it starts).
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// This process's whole environment.
std::map<std::string, std::string> environment();

// A new folder of a unique name below `parent`.
std::filesystem::path make_unique_folder(const std::filesystem::path& parent,
                                         const std::string& prefix);

// A program to start and wait for: its standard input is empty, its standard error goes to
// `err_file`, its standard output to `out_file`, or, with `output_closed`, to a pipe whose reader
// is gone before the start.
struct ChildRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::filesystem::path out_file;
    std::filesystem::path err_file;
    bool output_closed = false;
};

// The exit code, or -1 when the program could not be started or did not exit by itself.
int run_child(const ChildRun& run);

}  // namespace vantry::testing
