#include "platform/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantry::platform {
namespace {
IoError last_error() {
    return IoError::from_code(static_cast<int>(GetLastError()));
}
HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
}  // namespace

namespace {

// Backup and sync tools leave files read-only; Windows then refuses to delete or replace them.
// Whatever the program deletes or replaces loses that attribute first, as installers do.
// Whether it had it.
bool clear_read_only(const std::filesystem::path& path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    return SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

bool clear_read_only(const std::filesystem::path& path) {
    return clear_read_only(path, GetFileAttributesW(path.c_str()));
}

}  // namespace

IoResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED && clear_read_only(to) &&
        MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    return std::unexpected(IoError::from_code(static_cast<int>(code)));
}

// CopyFileW rather than std::filesystem::copy_file: mingw's library refuses to overwrite.
IoResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return std::unexpected(last_error());
    return {};
}

IoResult<void> flush_file(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    if (!FlushFileBuffers(h)) {
        auto error = last_error();
        CloseHandle(h);
        return std::unexpected(std::move(error));
    }
    CloseHandle(h);
    return {};
}

IoResult<bool> exists(const std::filesystem::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    return std::unexpected(IoError::from_code(static_cast<int>(code)));
}

namespace {

// The final path of what an existing path names, as GetFinalPathNameByHandleW gives it without
// its "\\?\" prefix; none when it can't be opened. `entry_itself` opens a link or junction at the
// path rather than what it points at.
std::optional<std::wstring> opened_final_path(const std::wstring& path, bool entry_itself) {
    HANDLE h = CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (entry_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    std::wstring text(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(h, text.data(), static_cast<DWORD>(text.size()), flags);
    if (size >= text.size()) {  // too small: the size wanted, its terminating zero included
        text.resize(size);
        size = GetFinalPathNameByHandleW(h, text.data(), static_cast<DWORD>(text.size()), flags);
    }
    CloseHandle(h);
    if (size == 0 || size >= text.size()) return std::nullopt;
    text.resize(size);
    if (text.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + text.substr(8);
    if (text.starts_with(L"\\\\?\\")) return text.substr(4);
    return text;
}

}  // namespace

// Windows' own reading rather than std::filesystem's: mingw's library takes "\\?\C:\x" for a
// relative path and puts the current drive before it, so the file system could not find it.
std::filesystem::path full_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty()) return path;
    std::wstring full(MAX_PATH, L'\0');
    DWORD size =
        GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size >= full.size()) {  // too small: the size wanted, its terminating zero included
        full.resize(size);
        size =
            GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (size == 0 || size >= full.size()) return path;
    full.resize(size);
    return std::filesystem::path(std::move(full));
}

std::filesystem::path final_path(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path absolute = full_path(path);  // ".." resolved by name, as Windows opens it
    if (auto found = opened_final_path(absolute.native(), true)) return fs::path(*found);
    std::vector<fs::path> missing{absolute.filename()};  // innermost first
    for (fs::path folder = absolute.parent_path();; folder = folder.parent_path()) {
        if (auto found = opened_final_path(folder.native(), false)) {
            fs::path out(*found);
            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                if (!it->empty()) out /= *it;
            return out;
        }
        if (folder == folder.parent_path()) break;  // the root: nothing of the path exists
        missing.push_back(folder.filename());
    }
    return absolute;
}

namespace {

// The pattern that lists every entry of a folder. Past the old length limit the runtime's own
// listing builds its pattern in a buffer too short for it and lists the current folder instead,
// and Windows refuses such a pattern unless the program opted into long paths: a long one is
// written in the form that takes any length ("\\?\" before the full path, which Windows then
// reads as it stands, so it is made absolute and normal first).
std::wstring listing_pattern(const std::filesystem::path& folder) {
    std::wstring pattern = folder.native();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    if (pattern.size() < MAX_PATH || pattern.starts_with(LR"(\\?\)")) return pattern;
    std::wstring text = full_path(folder).native();
    if (!text.empty() && text.back() != L'\\') text += L'\\';
    text += L'*';
    if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
    if (text.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
    return LR"(\\?\)" + text;
}

// A symbolic link or junction: a name-surrogate reparse point. A reparse point without a tag is
// one too: Windows never reports one so, Wine reports its host's symbolic links so.
bool is_link(const WIN32_FIND_DATAW& found) {
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0));
}

}  // namespace

bool is_link(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return is_link(found);
}

namespace {

// A folder is entered only when it is a real one: a symbolic link or a junction (a name-surrogate
// reparse point) is removed itself, so what it points to is never touched.
IoResult<void> remove_found(const std::filesystem::path& path, const WIN32_FIND_DATAW& found) {
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = is_link(found);
    if (folder && !link) {
        WIN32_FIND_DATAW child;
        HANDLE h = FindFirstFileW(listing_pattern(path).c_str(), &child);
        if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
        IoResult<void> removed;
        DWORD code = ERROR_NO_MORE_FILES;
        for (;;) {
            std::wstring_view name = child.cFileName;
            if (name != L"." && name != L"..")
                removed = remove_found(path / child.cFileName, child);
            if (!removed) break;
            if (!FindNextFileW(h, &child)) {
                code = GetLastError();
                break;
            }
        }
        FindClose(h);
        if (!removed) return removed;
        if (code != ERROR_NO_MORE_FILES)
            return std::unexpected(IoError::from_code(static_cast<int>(code)));
    }
    clear_read_only(path, found.dwFileAttributes);
    if (folder ? !RemoveDirectoryW(path.c_str()) : !DeleteFileW(path.c_str()))
        return std::unexpected(last_error());
    return {};
}

}  // namespace

IoResult<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(listing_pattern(folder).c_str(), FindExInfoBasic, &found,
                                FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A drive's root lists no "." and "..": an empty one is found empty, not missing.
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (code == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return entries;
        return std::unexpected(IoError::from_code(static_cast<int>(code)));
    }
    DWORD code = ERROR_NO_MORE_FILES;
    for (;;) {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back(folder / found.cFileName);
        if (!FindNextFileW(h, &found)) {
            code = GetLastError();
            break;
        }
    }
    FindClose(h);
    if (code != ERROR_NO_MORE_FILES)
        return std::unexpected(IoError::from_code(static_cast<int>(code)));
    return entries;
}

IoResult<void> remove_tree(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        // What cannot be looked at is deleted as a file.
        clear_read_only(path);
        if (!DeleteFileW(path.c_str())) return std::unexpected(last_error());
        return {};
    }
    FindClose(h);
    return remove_found(path, found);
}

IoResult<int> open_read_descriptor(const std::filesystem::path& path, AfterReading) {
    int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    // IoError takes the system's code, which _wopen leaves in _doserrno (errno is the C one).
    if (fd < 0) return std::unexpected(IoError::from_code(_doserrno));
    return fd;
}

void close_descriptor(int descriptor) {
    ::_close(descriptor);
}

std::optional<std::uint64_t> read_position(int descriptor) {
    __int64 at = ::_telli64(descriptor);
    if (at < 0) return std::nullopt;
    return static_cast<std::uint64_t>(at);
}

// NTFS frees a range only in a file marked sparse, and the gain was measured on Linux alone: the
// bytes stay until the file is deleted.
void discard_read_part(int, std::uint64_t, std::uint64_t) {}

void mark_executable(const std::filesystem::path&) {}

IoResult<InputFile> InputFile::open(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return InputFile(reinterpret_cast<std::intptr_t>(h));
}

InputFile::~InputFile() {
    close();
}

IoResult<std::size_t> InputFile::read(std::span<std::byte> out) {
    DWORD chunk = out.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(out.size());
    DWORD got = 0;
    if (ReadFile(as_handle(handle_), out.data(), chunk, &got, nullptr)) return got;
    DWORD code = GetLastError();
    // A writer that went away ends the input.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == WSAESHUTDOWN) return 0;
    return std::unexpected(IoError::from_code(static_cast<int>(code)));
}

void InputFile::close() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
    handle_ = -1;
}

IoResult<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return OutputFile(reinterpret_cast<std::intptr_t>(h));
}

OutputFile::~OutputFile() {
    close();
}

IoResult<void> OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr))
            return std::unexpected(last_error());
        bytes.remove_prefix(written);
    }
    return {};
}

IoResult<void> OutputFile::flush_to_disk() {
    if (!FlushFileBuffers(as_handle(handle_))) return std::unexpected(last_error());
    return {};
}

void OutputFile::close() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
    handle_ = -1;
}

}  // namespace vantry::platform
