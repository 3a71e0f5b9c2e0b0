/*
 * Starts a program with the "runas" verb, so the system asks for administrator rights, then waits
 * for it and reports how it ended: declined prompt, failure to start, no process to wait on, or an
 * exit code.
 */
#include "platform/elevation.hpp"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/win32/wide.hpp"

namespace vantry::platform {

// The build stops on a target whose structure layout differs from this size.
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the 64-bit layout of SHELLEXECUTEINFOW");

ElevatedRun run_elevated(const std::filesystem::path& program, const std::string& parameters) {
    std::wstring file = program.wstring();
    std::wstring wide_parameters = win32::widen(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOCLOSEPROCESS returns the process handle the wait below needs; NOASYNC lets the call finish
    // its work before returning.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;  // 0x140
    info.hwnd = GetForegroundWindow();
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = wide_parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        DWORD code = GetLastError();
        // Declining the consent prompt is reported apart from other failures.
        if (code == ERROR_CANCELLED) return {ElevatedRun::Outcome::declined, 0, {}};
        return {ElevatedRun::Outcome::failed, 0, IoError::from_code(static_cast<int>(code))};
    }
    if (info.hProcess == nullptr) return {ElevatedRun::Outcome::no_process, 0, {}};
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    // An exit code that cannot be read is reported as 1.
    if (!GetExitCodeProcess(info.hProcess, &code)) code = 1;
    CloseHandle(info.hProcess);
    return {ElevatedRun::Outcome::finished, code, {}};
}

}  // namespace vantry::platform
