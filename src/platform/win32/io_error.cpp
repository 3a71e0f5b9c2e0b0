#include "platform/io_error.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/wide.hpp"

namespace vantry {

IoError IoError::from_code(int code) {
    return {code, {}};
}

namespace {

// The Windows code for an errno value the C runtime or the standard library's file system calls
// report in place of the system's own (making, renaming and deleting through std::filesystem):
// the code that the matching system call gives for the same fault.
std::optional<int> windows_code(std::errc code) {
    switch (code) {
        case std::errc::no_such_file_or_directory:
            return ERROR_FILE_NOT_FOUND;
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted:
        case std::errc::is_a_directory:
            return ERROR_ACCESS_DENIED;
        case std::errc::file_exists:
            return ERROR_ALREADY_EXISTS;
        case std::errc::not_a_directory:
            return ERROR_DIRECTORY;
        case std::errc::directory_not_empty:
            return ERROR_DIR_NOT_EMPTY;
        case std::errc::invalid_argument:
            return ERROR_INVALID_PARAMETER;
        case std::errc::no_space_on_device:
            return ERROR_DISK_FULL;
        case std::errc::read_only_file_system:
            return ERROR_WRITE_PROTECT;
        case std::errc::cross_device_link:
            return ERROR_NOT_SAME_DEVICE;
        case std::errc::filename_too_long:
            return ERROR_FILENAME_EXCED_RANGE;
        case std::errc::device_or_resource_busy:
            return ERROR_SHARING_VIOLATION;
        case std::errc::too_many_files_open:
            return ERROR_TOO_MANY_OPEN_FILES;
        case std::errc::not_enough_memory:
            return ERROR_NOT_ENOUGH_MEMORY;
        case std::errc::bad_file_descriptor:
            return ERROR_INVALID_HANDLE;
        default:
            return std::nullopt;
    }
}

}  // namespace

IoError IoError::from_error_code(const std::error_code& code) {
    if (code.category() == std::system_category()) return from_code(code.value());
    // Every I/O error on Windows reads as the system's message with its code.
    if (code.category() == std::generic_category()) {
        if (auto windows = windows_code(static_cast<std::errc>(code.value())))
            return from_code(*windows);
    }
    return other(code.message());
}

// The system's message for the code, in the user's language, without its trailing line end.
std::string IoError::text() const {
    if (!code) return description;
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(*code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer != nullptr ? buffer : L"", n);
    if (buffer != nullptr) LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'\t'))
        message.pop_back();
    return platform::win32::narrow(message) + " (os error " + std::to_string(*code) + ")";
}

}  // namespace vantry
