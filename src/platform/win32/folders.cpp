#include "platform/folders.hpp"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/win32/wide.hpp"

namespace vantry::platform {

std::optional<std::filesystem::path> known_folder(KnownFolder which) {
    const KNOWNFOLDERID* id = &FOLDERID_Profile;
    if (which == KnownFolder::RoamingAppData) id = &FOLDERID_RoamingAppData;
    if (which == KnownFolder::LocalAppData) id = &FOLDERID_LocalAppData;
    PWSTR text = nullptr;
    HRESULT hr = SHGetKnownFolderPath(*id, 0, nullptr, &text);
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(hr) && text != nullptr) result = std::filesystem::path(std::wstring(text));
    CoTaskMemFree(text);  // released whether or not the call succeeded
    return result;
}

namespace {

// The process's own environment block, as wide text: any value, also one that is not valid
// Unicode or does not fit the ANSI code page, and an empty one; none when the variable is unset.
std::optional<std::wstring> env_wide(const char* name) {
    const std::wstring wide_name = win32::widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                          static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);  // too small: n is the size needed, with the final null
    }
}

}  // namespace

std::optional<std::filesystem::path> env_path(const char* name) {
    auto value = env_wide(name);
    if (!value) return std::nullopt;
    return std::filesystem::path(std::move(*value));
}

std::optional<std::string> env_text(const char* name) {
    auto value = env_wide(name);
    if (!value) return std::nullopt;
    // A lone surrogate is no Unicode text: converting it would hide the fault behind U+FFFD.
    const std::wstring_view text = *value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return win32::narrow(text);
}

std::filesystem::path temp_folder() {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0) return std::filesystem::path(L".");
    return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace vantry::platform

namespace vantry::platform {

std::filesystem::path default_plugin_root(std::string_view format_folder,
                                          const std::filesystem::path&) {
    return std::filesystem::path(L"C:\\Program Files\\Common Files") / std::string(format_folder);
}

}  // namespace vantry::platform
