#include "platform/io_error.hpp"

#include <windows.h>

#include <string>

#include "platform/win32/wide.hpp"

namespace vantry {

IoError IoError::from_code(int code) { return {code, {}}; }

IoError IoError::from_error_code(const std::error_code& code) {
    if (code.category() == std::system_category()) return from_code(code.value());
    return other(code.message());
}

// The system's message for the code, in the user's language, without its trailing line end.
std::string IoError::text() const {
    if (!code) return description;
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(*code), 0,
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer != nullptr ? buffer : L"", n);
    if (buffer != nullptr) LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'\t'))
        message.pop_back();
    return platform::win32::narrow(message) + " (os error " + std::to_string(*code) + ")";
}

}  // namespace vantry
