#pragma once

// What the tests ask of the operating system beyond the program's own platform layer: their
// environment, a private folder, and starting a program with files for its standard streams.
// One implementation per system (support/posix/, support/win32/).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantry::testing {

// What the file system does here: case in names, executable bits. Whether symbolic links can be
// made here: not on Windows, where mingw's library does not create them and Wine 8's
// CreateSymbolicLinkW reports success and creates nothing. And whether a program holding a file
// open can tell that it was deleted: not under Wine 8, which reports no pending deletion and keeps
// the file by its name until its last handle closes.
#ifdef _WIN32
inline constexpr bool windows_program = true;
inline constexpr bool symlinks_work = false;
inline constexpr bool case_insensitive_names = true;
inline constexpr bool executable_bits = false;
inline constexpr bool deletion_seen_while_open = false;
#else
inline constexpr bool windows_program = false;
inline constexpr bool symlinks_work = true;
inline constexpr bool case_insensitive_names = false;
inline constexpr bool executable_bits = true;
inline constexpr bool deletion_seen_while_open = true;
#endif
#define VANTRY_SKIP_WITHOUT_SYMLINKS()                                                       \
    if (!::vantry::testing::symlinks_work)                                                   \
    GTEST_SKIP() << "symbolic links: mingw's library makes none and Wine 8 reports success " \
                    "for CreateSymbolicLinkW while creating nothing"

// Whether a file without read permission cannot be read here: not for the administrator, and not
// on Windows, where the permission bits only set the read-only attribute.
bool permissions_restrict_reading();

// Makes a file or folder read-only as tools leave them: the read-only attribute on Windows; here
// the write permission taken away (which keeps a folder's entries from being deleted).
void make_read_only(const std::filesystem::path& path);

// Sets or removes a variable of this process's environment (and so of the programs it starts).
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// This process's whole environment.
std::map<std::string, std::string> environment();

// Other spellings Windows reads as the same existing path: its name on the drive Z: that Wine
// gives its host's root, and its short (8.3) name. None where the system has none (here; Windows
// itself for the first).
std::optional<std::filesystem::path> wine_host_spelling(const std::filesystem::path& path);
std::optional<std::filesystem::path> short_spelling(const std::filesystem::path& path);

// A new folder of a unique name below `parent`.
std::filesystem::path make_unique_folder(const std::filesystem::path& parent,
                                         const std::string& prefix);

// A program to start and wait for: its standard input is empty, its standard error goes to
// `err_file`, its standard output to `out_file`, or, with `output_closed`, to a pipe whose reader
// is gone before the start. With `no_streams` it is given no standard stream and no console, as
// Windows starts a program's uninstall entry.
struct ChildRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::filesystem::path out_file;
    std::filesystem::path err_file;
    bool output_closed = false;
    bool no_streams = false;
};

// A started program: a process id, or a process handle on Windows; -1 when it could not start.
using ChildId = long long;
ChildId start_child(const ChildRun& run);
// Waits for the program: its exit code, or -1 when it did not exit by itself.
int wait_child(ChildId child);
// Whether the program has ended, without waiting; its exit code (as above) is then in `code`.
bool child_ended(ChildId child, int& code);
// Ends the program at once (SIGKILL, TerminateProcess); true when it was still running.
bool kill_child(ChildId child);

// Starts the program and waits for it.
inline int run_child(const ChildRun& run) {
    return wait_child(start_child(run));
}

}  // namespace vantry::testing
