/*
 * Starts child processes with chosen standard handles and reports what they did. create resolves a
 * few system programs to the system folder and builds the command line. It sets up input, output
 * and error as a copy of this process's own handle, the NUL device, or a pipe whose read end stays
 * with the parent, and lets the child inherit only those through an attribute list. run_process
 * reads captured output until the pipe ends, then waits for the exit code; start_detached turns
 * capture into discard and returns once the child exists. The file also gives this executable's
 * path and process id, and tells whether another id is alive.
 */
#include "platform/process.hpp"

#include <windows.h>

#include <vector>

#include "platform/command_line.hpp"
#include "platform/win32/wide.hpp"

namespace vantry::platform {
namespace {

IoError last_error() {
    return IoError::from_code(static_cast<int>(GetLastError()));
}

// Owns a handle and closes it.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    // INVALID_HANDLE_VALUE is stored as null, so reset and the nullptr checks treat both failure
    // values alike.
    explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    // Moving empties the source, so only one owner closes the handle.
    Handle(Handle&& other) noexcept : h(other.h) { other.h = nullptr; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (h != nullptr) CloseHandle(h);
        h = nullptr;
    }
};

// An inheritable duplicate of one of this process's handles (none stays none).
HANDLE inheritable_copy(HANDLE source) {
    if (source == nullptr || source == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    // The copy has the same access but is marked inheritable, leaving the original untouched; on
    // failure the child gets no handle for that stream.
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

HANDLE open_nul(bool write) {
    // bInheritHandle TRUE makes the NUL handle inheritable, so it can go in the child's handle
    // list.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE h = CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Windows' own programs the set-up runs by name are taken from the system folder, never found by
// the usual search: that search looks first in this program's folder and the current folder, both
// writable without administrator rights, and the set-up runs these programs elevated.
std::filesystem::path resolve(const std::filesystem::path& program) {
    // A program given with any folder is used as it stands; only the three bare names below are
    // redirected.
    if (program.has_parent_path()) return program;
    const wchar_t* relative = nullptr;
    if (program == L"reg") relative = L"reg.exe";
    if (program == L"icacls") relative = L"icacls.exe";
    if (program == L"powershell") relative = L"WindowsPowerShell\\v1.0\\powershell.exe";
    if (relative == nullptr) return program;
    wchar_t system[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(system, MAX_PATH + 1);
    // A result above MAX_PATH is the size the buffer would need, so both that and 0 fall back to
    // the bare name.
    if (n == 0 || n > MAX_PATH) return program;
    return std::filesystem::path(std::wstring(system, n)) / relative;
}

struct Child {
    Handle process;
    Handle output;  // the reading end of the captured output
};

// Creates the process with exactly its three standard handles inherited and nothing else.
IoResult<Child> create(const Command& command) {
    auto program = resolve(command.program);
    std::wstring line =
        win32::widen(windows_command_line(win32::narrow(program.wstring()), command.arguments));

    // These Handle objects close the parent's copies when create returns; the child keeps its own
    // inherited ones.
    Handle in(command.empty_input ? open_nul(false)
                                  : inheritable_copy(GetStdHandle(STD_INPUT_HANDLE)));
    Handle err(command.discard_errors ? open_nul(true)
                                      : inheritable_copy(GetStdHandle(STD_ERROR_HANDLE)));
    Handle out;
    Child child;
    if (command.output == Output::capture) {
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &sa, 0)) return std::unexpected(last_error());
        // The parent's write end is closed with `out` when create returns, leaving the child as
        // the only writer, so reading ends once the child and anything holding its handle exit.
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        child.output.h = read_end;
        out.h = write_end;
    } else if (command.output == Output::discard) {
        out.h = open_nul(true);
    } else {
        out.h = inheritable_copy(GetStdHandle(STD_OUTPUT_HANDLE));
    }

    std::vector<HANDLE> inherited;
    // Null handles are left out; with none left, no list is set and inheritance is turned off
    // entirely.
    for (HANDLE h : {in.h, out.h, err.h})
        if (h != nullptr) inherited.push_back(h);

    SIZE_T size = 0;
    // This first call only reports how many bytes a list of one attribute needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return std::unexpected(last_error());
    bool with_list = !inherited.empty();
    // The handle list limits inheritance to these handles, even though bInheritHandles is TRUE, so
    // no other inheritable handle of this process reaches the child.
    if (with_list && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                inherited.data(), inherited.size() * sizeof(HANDLE),
                                                nullptr, nullptr)) {
        DeleteProcThreadAttributeList(attributes);
        return std::unexpected(last_error());
    }

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof(info);
    // With STARTF_USESTDHANDLES a null member gives the child no handle for that stream.
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = in.h;
    info.StartupInfo.hStdOutput = out.h;
    info.StartupInfo.hStdError = err.h;
    info.lpAttributeList = attributes;

    std::wstring folder = command.working_folder ? command.working_folder->wstring() : L"";
    PROCESS_INFORMATION process{};
    std::wstring application = program.wstring();
    // The application name is passed only for a path with a folder; otherwise CreateProcessW takes
    // the program from the first token of the command line.
    BOOL made = CreateProcessW(
        program.has_parent_path() ? application.c_str() : nullptr, line.data(), nullptr, nullptr,
        with_list ? TRUE : FALSE, command.creation_flags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
        command.working_folder ? folder.c_str() : nullptr, &info.StartupInfo, &process);
    // Read before DeleteProcThreadAttributeList, which could change the last error.
    DWORD code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!made) return std::unexpected(IoError::from_code(static_cast<int>(code)));
    CloseHandle(process.hThread);
    child.process.h = process.hProcess;
    return child;
}

}  // namespace

IoResult<Finished> run_process(const Command& command) {
    auto child = create(command);
    if (!child) return std::unexpected(child.error());
    Finished done;
    if (child->output.h != nullptr) {
        char buffer[4096];
        DWORD n = 0;
        // Output is drained before waiting, so a child that fills the pipe buffer is not left
        // blocked while the parent waits for it to end.
        while (ReadFile(child->output.h, buffer, sizeof buffer, &n, nullptr) && n > 0)
            done.output.append(buffer, n);
    }
    WaitForSingleObject(child->process.h, INFINITE);
    // 1 stands as the exit code when it cannot be read.
    DWORD code = 1;
    if (!GetExitCodeProcess(child->process.h, &code)) code = 1;
    done.exit_code = code;
    return done;
}

IoResult<void> start_detached(const Command& command) {
    Command detached = command;
    // Nobody would read a captured pipe here, and a full one would block the child.
    if (detached.output == Output::capture) detached.output = Output::discard;
    auto child = create(detached);
    if (!child) return std::unexpected(child.error());
    return {};  // the handles close with `child`
}

std::optional<std::filesystem::path> own_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // n equal to the buffer size means the path was cut short; the size doubles and the call
        // repeats.
        if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
        // Sizes tried run 260, 520, and so on up to 33280 units, then the path counts as unknown.
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t current_process_id() {
    return GetCurrentProcessId();
}

bool process_running(std::uint32_t id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    // Access denied means the process exists but cannot be queried, so it counts as running; any
    // other failure counts as not running.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace vantry::platform
