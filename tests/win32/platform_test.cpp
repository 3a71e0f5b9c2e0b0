// Checks of the Windows side of the platform layer, run under Wine: the command-line quoting
// against Windows' own reading of it, process creation with captured output, detached starts,
// registry values below HKEY_CURRENT_USER, the known folders, the file lock, environment values,
// and the file rules (names compared without regard to case, read-only files deleted and replaced).

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/path_rules.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/signature.hpp"
#include "platform/win32/wide.hpp"

using namespace vantry::platform;

namespace {

// Count of failed checks across all groups. main turns any nonzero count into exit code 1, so one
// failure fails the run without stopping the later checks.
int failures = 0;

// Prints every result, passed or not, and only counts failures, so each group goes on after a
// failed check and the log shows every outcome.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// The arguments as Windows reads them back from a command line.
std::vector<std::wstring> read_back(const std::wstring& line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    // Starts at index 1 because the line built by windows_command_line begins with the program
    // name, which CommandLineToArgvW returns as argv[0]. The rest must match the arguments one for
    // one.
    for (int i = 1; i < count; ++i) out.emplace_back(argv[i]);
    // CommandLineToArgvW allocates the array and its strings as one block, so a single LocalFree
    // releases both.
    LocalFree(argv);
    return out;
}

// Each set is used twice: quoted and read back in this process, then passed to a real child
// through run_process. The second set gathers the hard cases of Windows quoting: an empty
// argument, a space, a tab, a lone quote, and backslash runs before a quote and at an argument's
// end.
const std::vector<std::vector<std::string>> argument_sets = {
    {"add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEL Vantry", "/v",
     "UninstallString", "/t", "REG_SZ", "/d",
     "\"C:\\Users\\O'Neil\\AppData\\Local\\Programs\\QEL Vantry\\qel-vantry.exe\" uninstall", "/f"},
    {"", "a b", "tab\there", "\"", "\\", "a\\\\b", "a\\\"b", "trailing\\", "space trailing\\\\"},
    {"C:\\Program Files\\Common Files\\CLAP\\QEL", "*S-1-5-32-545:(OI)(CI)M", "/T", "/Q"},
    {"$s = (New-Object -ComObject WScript.Shell).CreateShortcut(\"$env:APPDATA\\Microsoft\\Windows"
     "\\Start Menu\\Programs\\QEL Vantry.lnk\"); $s.TargetPath = 'C:\\O''Neil\\x.exe'; $s.Save()"},
    {"\xc3\xbcnic\xc3\xb8"
     "de",
     "\\\\server\\share\\x y\\", "\"quoted\"", "a\"\"b"},
};

void quoting_round_trip() {
    for (const auto& args : argument_sets) {
        auto line = win32::widen(windows_command_line("program", args));
        auto back = read_back(line);
        // A count mismatch already fails the set, and the loop stops at the first differing
        // argument once same turns false.
        bool same = back.size() == args.size();
        for (std::size_t i = 0; same && i < args.size(); ++i)
            same = back[i] == win32::widen(args[i]);
        check(same, "CommandLineToArgvW reads back " + windows_command_line("program", args));
    }
}

void child_processes(const std::filesystem::path& self) {
    for (const auto& args : argument_sets) {
        Command command;
        command.program = self;
        // The child is this same executable. main sees "--echo" first, prints each later argument
        // on its own line and exits with 7. So the expected output is every argument plus "\n",
        // and an empty argument gives an empty line.
        command.arguments = {"--echo"};
        command.arguments.insert(command.arguments.end(), args.begin(), args.end());
        command.output = Output::capture;
        command.empty_input = true;
        auto finished = run_process(command);
        std::string expected;
        for (const auto& a : args) expected += a + "\n";
        // Exit code 7 rather than 0 shows the code came from the child's own return.
        check(finished && finished->exit_code == 7 && finished->output == expected,
              "a started program receives every argument unchanged and its exit code comes back");
    }
    // How the set-up starts Windows' tools when it has no console: no console window, and still
    // the output captured and standard error discarded.
    Command windowless;
    windowless.program = self;
    windowless.arguments = {"--echo", "no window"};
    windowless.output = Output::capture;
    windowless.discard_errors = true;
    windowless.empty_input = true;
    windowless.creation_flags = create_no_window;
    auto finished = run_process(windowless);
    check(finished && finished->exit_code == 7 && finished->output == "no window\n",
          "a program started without a console window is read as any other");

    Command missing;
    // A bare name that matches no file: run_process must give an empty optional, not a result with
    // some exit code.
    missing.program = "qel-vantry-no-such-program";
    check(!run_process(missing).has_value(), "a program that does not exist fails to start");

    auto marker = temp_folder() / "qel-vantry-detached-marker";
    // Removed first so a marker left by an earlier run can't make the detached check pass.
    std::filesystem::remove(marker);
    Command detached;
    detached.program = self;
    // The marker path goes out as UTF-8 and comes back through the child's own command line, so a
    // temp folder with non-ASCII characters is exercised too.
    detached.arguments = {"--touch", win32::narrow(marker.wstring())};
    detached.working_folder = temp_folder();
    detached.creation_flags = create_no_window | create_new_process_group;
    check(start_detached(detached).has_value(), "a detached program starts");
    bool appeared = false;
    // start_detached returns without waiting, so this polls at most 200 times 50 ms, about ten
    // seconds, for the child's file.
    for (int i = 0; i < 200 && !appeared; ++i) {
        appeared = std::filesystem::exists(marker);
        if (!appeared) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    check(appeared, "the detached program ran");
    std::filesystem::remove(marker);

    // A held program can be neither changed nor moved away, and still be started.
    auto copy = temp_folder() / "qel-vantry-held-program.exe";
    // A copy is held, not the running executable, so the hold is checked on a file this test owns
    // and removes afterwards.
    std::filesystem::copy_file(self, copy, std::filesystem::copy_options::overwrite_existing);
    {
        // The hold lives to the end of this block, which is why the copy is removed only after the
        // block.
        auto hold = hold_unchanged(copy);
        check(hold.has_value(), "a downloaded program is held");
        // Full read and write sharing is asked for, so a refusal here comes from the hold and not
        // from this request's own share mode.
        HANDLE writer = CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        check(writer == INVALID_HANDLE_VALUE, "a held program can't be opened for writing");
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        auto moved = temp_folder() / "qel-vantry-held-program-moved.exe";
        // With MOVEFILE_REPLACE_EXISTING a leftover target can't cause the failure; only the held
        // source can.
        check(!MoveFileExW(copy.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING),
              "a held program can't be renamed");
        Command held;
        held.program = copy;
        held.arguments = {"--echo", "held"};
        held.output = Output::capture;
        auto finished = run_process(held);
        check(finished && finished->exit_code == 7 && finished->output == "held\n",
              "a held program still starts");
    }
    std::filesystem::remove(copy);
}

void registry() {
    const std::string key = "Software\\QEL Vantry Platform Test";
    // Read before any write: a missing key or value must yield an empty optional rather than an
    // empty text.
    check(!user_registry_text(key, "DisplayVersion", 128), "a missing value reads as none");
    check(set_user_registry_text(key, "DisplayVersion", "0.1.7 \xc3\xbc").has_value(),
          "a value is written, its key created");
    auto read = user_registry_text(key, "DisplayVersion", 128);
    check(read && *read == "0.1.7 \xc3\xbc", "the value reads back as written");
    // The third argument of user_registry_text is a byte limit, as the checks' wording puts it. 63
    // characters take 126 bytes in UTF-16 plus 2 for the null, exactly 128. 64 take 130, so that
    // value must read as none instead of being cut short.
    std::string fits(63, 'x');
    std::string too_long(64, 'x');
    // Results ignored: the two checks below depend only on what reads back.
    set_user_registry_text(key, "Fits", fits);
    set_user_registry_text(key, "TooLong", too_long);
    auto fits_read = user_registry_text(key, "Fits", 128);
    check(fits_read && *fits_read == fits, "63 characters and the null fill 128 bytes");
    check(!user_registry_text(key, "TooLong", 128), "64 characters do not fit 128 bytes");

    // reg.exe, taken from the system folder, writes a value the registry functions read back.
    Command reg;
    reg.program = "reg";
    // The data holds both quotes and an apostrophe, as an uninstall command does. It passes
    // through the quoting to reg.exe, so this also tests the quoting against a real Windows tool.
    reg.arguments = {"add", "HKCU\\" + key, "/v", "Via Reg",
                     "/t",  "REG_SZ",       "/d", "\"C:\\O'Neil\\qel-vantry.exe\" uninstall",
                     "/f"};
    reg.output = Output::discard;
    auto added = run_process(reg);
    check(added && added->exit_code == 0, "reg add ends with exit code 0");
    auto via_reg = user_registry_text(key, "Via Reg", 1024);
    check(via_reg && *via_reg == "\"C:\\O'Neil\\qel-vantry.exe\" uninstall",
          "the value reg.exe wrote reads back unchanged");
    // Deletes the whole test key with its values, so the next run again starts from a missing
    // value.
    RegDeleteTreeW(HKEY_CURRENT_USER, win32::widen(key).c_str());
}

void folders(const std::filesystem::path& self) {
    for (auto which :
         {KnownFolder::Profile, KnownFolder::RoamingAppData, KnownFolder::LocalAppData}) {
        auto folder = known_folder(which);
        check(folder && folder->is_absolute() && std::filesystem::is_directory(*folder),
              "a known folder is an existing absolute folder: " +
                  (folder ? win32::narrow(folder->wstring()) : std::string("none")));
    }
    check(self.filename() == "platform_test.exe", "the own executable is this program");
    check(current_process_id() == GetCurrentProcessId(), "the process id is this process's");
}

// Two openings of the lock file exclude each other, in one process too; releasing frees it.
// Environment values as UTF-8 text: one that is no valid UTF-16 is none, not a guess.
void environment_text() {
    const wchar_t* name = L"QEL_VANTRY_PLATFORM_TEST";
    // A null value removes the variable, giving the unset case. The empty string below sets it,
    // which must read as "" and not as none.
    SetEnvironmentVariableW(name, nullptr);
    check(!env_text("QEL_VANTRY_PLATFORM_TEST"), "an unset variable is none");
    SetEnvironmentVariableW(name, L"");
    check(env_text("QEL_VANTRY_PLATFORM_TEST") == "", "an empty value is an empty text");
    // The last character lies beyond U+FFFF and is a surrogate pair in UTF-16. The check shows the
    // pair becomes one UTF-8 sequence.
    SetEnvironmentVariableW(name, L"http://h\u00fc/\U0001F3B9");
    check(env_text("QEL_VANTRY_PLATFORM_TEST") == "http://h\xc3\xbc/\xf0\x9f\x8e\xb9",
          "a value is read as UTF-8, beyond the ANSI code page too");
    // The literal is split because a \x escape takes every following hex digit, and b is one.
    // Written together, the escape would swallow it. Split, an unpaired high surrogate sits
    // between a and b.
    SetEnvironmentVariableW(name,
                            L"a\xD800"
                            L"b");
    check(!env_text("QEL_VANTRY_PLATFORM_TEST"), "a value with a lone surrogate is none");
    SetEnvironmentVariableW(name, nullptr);
}

void file_lock() {
    auto path = std::filesystem::temp_directory_path() / L"qel-vantry-lock-check.lock";
    auto first = FileLock::open(path);
    check(first && first->try_lock() == true, "the free lock is taken");
    // Opening::existing succeeds here only because the first opening created the file.
    auto second = FileLock::open(path, FileLock::Opening::existing);
    check(second && second->try_lock() == false, "a held lock is refused without waiting");
    // The identity must be non-empty as well as equal, so two empty identities can't pass as the
    // same file.
    check(first && second && first->identity() && first->identity() == second->identity(),
          "both openings tell the same file");
    check(first && first->is_named_by(path), "the held file is named");
    if (first) first->release();
    // The same opening that was refused now succeeds without reopening, so the refusal left no
    // lasting state.
    check(second && second->try_lock() == true && second->is_locked(),
          "the opening that found it held takes it, on the same file, once let go");
    if (second) {
        check(second->write("word").has_value() && second->read() == "word",
              "the holder reads what it wrote");
        second->release();
    }
    // Another program holding the file open without sharing it (os error 32) holds it too.
    HANDLE unshared = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    auto shut_out = FileLock::open(path);
    // FileLock::open still yields an object, just not open. The lock must then report held (false)
    // instead of failing as an error.
    check(unshared != INVALID_HANDLE_VALUE && shut_out && !shut_out->is_open() &&
              shut_out->try_lock() == false,
          "a file held open without sharing is refused as held, not as an error");
    CloseHandle(unshared);
    std::error_code ec;
    // The error_code overload keeps a missing or busy file from throwing at the end.
    std::filesystem::remove(path, ec);
}

// Names compare as Windows compares them; a read-only file is still deleted and replaced.
void path_rules() {
    check(same_path(L"C:\\Plugins\\CLAP\\Echo.clap", L"c:\\plugins\\clap\\ECHO.CLAP"),
          "paths differing in case are the same path");
    check(path_is_below(L"C:\\Programs\\TOOL\\tool.exe", L"C:\\programs\\Tool"),
          "below a folder spelt in another case");
    check(!same_path(L"C:\\a\\Echo.clap", L"C:\\a\\Echo.vst3"), "other names differ");

    auto folder = std::filesystem::temp_directory_path() / L"qel-vantry-read-only-check";
    std::error_code ec;
    // Cleared first so files left read-only by an earlier failed run can't break the set-up.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder / L"Echo.vst3");
    for (auto name : {L"Echo.vst3\\x", L"Echo.clap", L"new"})
        std::ofstream(folder / name) << "data";
    // The read-only mark goes on a file inside the bundle folder, on the folder itself and on the
    // replace target.
    for (auto name : {L"Echo.vst3\\x", L"Echo.vst3", L"Echo.clap"})
        SetFileAttributesW((folder / name).c_str(), FILE_ATTRIBUTE_READONLY);
    check(rename_replace(folder / L"new", folder / L"Echo.clap").has_value(),
          "a read-only file is replaced");
    check(remove_tree(folder / L"Echo.vst3").has_value() &&
              !std::filesystem::exists(folder / L"Echo.vst3"),
          "a folder holding a read-only file is deleted");
    // Echo.clap is now the former "new", which was never marked, so it is marked read-only again
    // before the delete checks.
    SetFileAttributesW((folder / L"Echo.clap").c_str(), FILE_ATTRIBUTE_READONLY);
    // Shows the mark really blocks a plain delete, so the next check proves remove_tree does more
    // than DeleteFileW.
    check(!DeleteFileW((folder / L"Echo.clap").c_str()) && GetLastError() == ERROR_ACCESS_DENIED,
          "the system itself refuses to delete a read-only file");
    check(remove_tree(folder / L"Echo.clap").has_value() &&
              !std::filesystem::exists(folder / L"Echo.clap"),
          "a read-only file is deleted");
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

int main() {
    // The children: "--echo" prints each argument on a line and ends with 7; "--touch" makes a
    // file.
    int count = 0;
    // One executable serves as both test and child. The child modes are checked before any test
    // runs, so a child never runs the tests.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count >= 2 && std::wstring(argv[1]) == L"--echo") {
        std::string out;
        for (int i = 2; i < count; ++i) out += win32::narrow(argv[i]) + "\n";
        DWORD written = 0;
        // WriteFile puts the bytes on the handle as built, with no text-mode newline change, so
        // the parent can compare them exactly.
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()),
                  &written, nullptr);
        return 7;
    }
    // Exactly three words: the program, --touch and the marker path.
    if (count == 3 && std::wstring(argv[1]) == L"--touch") {
        std::ofstream(std::filesystem::path(argv[2])) << "ran";
        return 0;
    }
    LocalFree(argv);

    // Every child start needs this path, so child_processes and folders are skipped without it.
    // That case is already counted as a failure just below.
    auto self = own_executable();
    check(self.has_value(), "the own executable's path can be had");
    quoting_round_trip();
    if (self) child_processes(*self);
    registry();
    if (self) folders(*self);
    file_lock();
    environment_text();
    path_rules();
    std::printf("%s\n", failures == 0 ? "windows platform checks passed"
                                      : "windows platform checks FAILED");
    return failures == 0 ? 0 : 1;
}
