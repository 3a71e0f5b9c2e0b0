#include "platform/file_lock.hpp"

#include <windows.h>

namespace vantry::platform {
namespace {
HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
}  // namespace

// The file is shared for reading, writing and deleting so that only the byte-range lock decides;
// LockFileEx locks belong to the handle, so a second opening in the same process is refused too.
IoResult<std::optional<FileLock>> FileLock::try_lock(const std::filesystem::path& path,
                                                     Opening opening) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           opening == Opening::create ? OPEN_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Another program (a backup tool, a scanner) holding the file open without sharing it
        // keeps it as a second qel-vantry would: the caller waits.
        if (code == ERROR_SHARING_VIOLATION) return std::optional<FileLock>();
        return std::unexpected(IoError::from_code(static_cast<int>(code)));
    }
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // A lock file marked for deletion (the home folder being removed) locks nothing that a
        // later opening sees: the caller tries again.
        FILE_STANDARD_INFO info{};
        if (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) ||
            !info.DeletePending)
            return FileLock(reinterpret_cast<std::intptr_t>(h));
        UnlockFileEx(h, 0, 1, 0, &at);
        CloseHandle(h);
        return std::optional<FileLock>();
    }
    const DWORD code = GetLastError();
    CloseHandle(h);
    if (code == ERROR_LOCK_VIOLATION) return std::optional<FileLock>();
    return std::unexpected(IoError::from_code(static_cast<int>(code)));
}

void FileLock::release() {
    if (handle_ == -1) return;
    OVERLAPPED at{};
    UnlockFileEx(as_handle(handle_), 0, 1, 0, &at);
    CloseHandle(as_handle(handle_));
    handle_ = -1;
}

}  // namespace vantry::platform
