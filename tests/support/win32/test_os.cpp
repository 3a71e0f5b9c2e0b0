#include "support/test_os.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "platform/command_line.hpp"
#include "platform/win32/wide.hpp"

namespace vantry::testing {
namespace fs = std::filesystem;
using platform::win32::narrow;
using platform::win32::widen;

bool permissions_restrict_reading() {
    return false;
}

std::optional<fs::path> wine_host_spelling(const fs::path& path) {
    // Wine's own export; Windows has none.
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return std::nullopt;
    char* name = unix_name(fs::absolute(path).c_str());
    if (!name) return std::nullopt;
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    std::replace(text.begin(), text.end(), '/', '\\');
    return fs::path(widen("Z:" + text));
}

std::optional<fs::path> short_spelling(const fs::path& path) {
    wchar_t text[MAX_PATH];
    DWORD size = GetShortPathNameW(path.c_str(), text, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return std::nullopt;
    fs::path spelled(std::wstring(text, size));
    if (spelled.filename() == path.filename()) return std::nullopt;  // no short name of its own
    return spelled;
}

void make_read_only(const fs::path& path) {
    SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY);
}

void set_env(const std::string& name, const std::string& value) {
    // Both the C runtime's copy (getenv) and the process's own (GetEnvironmentVariableW, which
    // the program reads and child processes inherit).
    ::_wputenv_s(widen(name).c_str(), widen(value).c_str());
    ::SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

void unset_env(const std::string& name) {
    ::_wputenv_s(widen(name).c_str(), L"");
    ::SetEnvironmentVariableW(widen(name).c_str(), nullptr);
}

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> vars;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
        const std::string entry = narrow(e);
        const auto eq = entry.find('=', 1);  // "=C:=C:\..." entries start with '='
        if (eq != std::string::npos && entry[0] != '=')
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    if (block != nullptr) ::FreeEnvironmentStringsW(block);
    return vars;
}

fs::path make_unique_folder(const fs::path& parent, const std::string& prefix) {
    static std::mt19937_64 rng{std::random_device{}()};
    for (int i = 0; i < 100; ++i) {
        const fs::path candidate = parent / (prefix + std::to_string(rng() % 1000000000));
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
    }
    return {};
}

namespace {

HANDLE open_for_child(const fs::path& file, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace {
// Wine now and then refuses to start a process while the machine is loaded (its new process does
// not check in in time): a start is tried again a few times before the run counts as not started.
template <class Start>
bool create_process(Start start) {
    for (int attempt = 0;; ++attempt) {
        if (start()) return true;
        if (attempt == 3) return false;
        ::Sleep(500);
    }
}
}  // namespace

ChildId start_child(const ChildRun& run) {
    // The environment block: sorted "name=value" entries, each ended by a NUL, then one more NUL.
    std::wstring block;
    for (const auto& [name, value] : run.environment) block += widen(name + "=" + value) + L'\0';
    block += L'\0';
    std::wstring line = widen(platform::windows_command_line(run.program.string(), run.arguments));

    if (run.no_streams) {
        // No handle given, and a start as Explorer's from a process without a console (as this
        // test runs): a console program gets a console of its own, only without its window; a GUI
        // program gets none.
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION process{};
        if (!create_process([&] {
                return ::CreateProcessW(run.program.c_str(), line.data(), nullptr, nullptr, FALSE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                        nullptr, &startup, &process);
            }))
            return -1;
        ::CloseHandle(process.hThread);
        return reinterpret_cast<ChildId>(process.hProcess);
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = INVALID_HANDLE_VALUE;
    if (run.output_closed) {
        HANDLE reader = nullptr;
        if (!::CreatePipe(&reader, &out, &inherit, 0)) return -1;
        ::CloseHandle(reader);
    } else {
        out = open_for_child(run.out_file, true);
    }
    HANDLE err = open_for_child(run.err_file, true);
    HANDLE in = open_for_child(L"NUL", false);
    ChildId child = -1;
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        if (create_process([&] {
                return ::CreateProcessW(run.program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup,
                                        &process);
            })) {
            ::CloseHandle(process.hThread);
            child = reinterpret_cast<ChildId>(process.hProcess);
        }
    }
    for (HANDLE h : {out, err, in})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return child;
}

namespace {
HANDLE process_of(ChildId child) {
    return reinterpret_cast<HANDLE>(child);
}

int take_exit_code(ChildId child) {
    DWORD exit_code = 0;
    const int code = ::GetExitCodeProcess(process_of(child), &exit_code) ? int(exit_code) : -1;
    ::CloseHandle(process_of(child));
    return code;
}
}  // namespace

int wait_child(ChildId child) {
    if (child == -1) return -1;
    ::WaitForSingleObject(process_of(child), INFINITE);
    return take_exit_code(child);
}

bool child_ended(ChildId child, int& code) {
    if (child == -1 || ::WaitForSingleObject(process_of(child), 0) != WAIT_OBJECT_0) return false;
    code = take_exit_code(child);
    return true;
}

bool kill_child(ChildId child) {
    return child != -1 && ::TerminateProcess(process_of(child), 1) != 0;
}

}  // namespace vantry::testing
