#include "platform/file_lock.hpp"

#include <windows.h>

#include <algorithm>

namespace vantry::platform {
namespace {

HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

std::optional<FileIdentity> identity_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

IoError last_error() {
    return IoError::from_code(static_cast<int>(GetLastError()));
}

}  // namespace

// The file is shared for reading, writing and deleting so that only the byte-range lock decides;
// LockFileEx locks belong to the handle, so a second opening in the same process is refused too.
IoResult<FileLock> FileLock::open(const std::filesystem::path& path, Opening opening) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           opening == Opening::create ? OPEN_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return FileLock(reinterpret_cast<std::intptr_t>(h));
    const DWORD code = GetLastError();
    // Another program (a backup tool, a scanner) holding the file open without sharing it keeps
    // it as a second qel-vantry would: the caller waits.
    if (code == ERROR_SHARING_VIOLATION) return FileLock(-1);
    return std::unexpected(IoError::from_code(static_cast<int>(code)));
}

IoResult<bool> FileLock::try_lock() {
    if (locked_) return true;
    if (handle_ == -1) return false;
    OVERLAPPED at{};
    if (LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at))
        return locked_ = true;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION) return false;
    return std::unexpected(IoError::from_code(static_cast<int>(code)));
}

std::optional<FileIdentity> FileLock::identity() const {
    if (handle_ == -1) return std::nullopt;
    return identity_of(as_handle(handle_));
}

// A file marked for deletion keeps its name until its last handle closes (before Windows 10's
// POSIX deletion semantics, and under Wine), yet locks nothing that a later opening sees.
bool FileLock::is_named_by(const std::filesystem::path& path) const {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(as_handle(handle_), FileStandardInfo, &standard,
                                      sizeof standard) ||
        standard.DeletePending)
        return false;
    const auto held = identity();
    // Attributes only: no sharing mode can refuse this opening.
    HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    const auto there = identity_of(named);
    CloseHandle(named);
    return held && there && *held == *there;
}

IoResult<std::string> FileLock::read() const {
    HANDLE h = as_handle(handle_);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return std::unexpected(last_error());
    std::string text;
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) return std::unexpected(last_error());
        if (n == 0) return text;
        text.append(buffer, n);
    }
}

IoResult<void> FileLock::write(std::string_view text) const {
    HANDLE h = as_handle(handle_);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return std::unexpected(last_error());
    for (std::size_t done = 0; done < text.size();) {
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(h, text.data() + done, chunk, &n, nullptr))
            return std::unexpected(last_error());
        done += n;
    }
    if (!FlushFileBuffers(h)) return std::unexpected(last_error());
    return {};
}

void FileLock::release() {
    if (handle_ == -1) return;
    OVERLAPPED at{};
    if (locked_) UnlockFileEx(as_handle(handle_), 0, 1, 0, &at);
    CloseHandle(as_handle(handle_));
    handle_ = -1;
    locked_ = false;
}

}  // namespace vantry::platform
