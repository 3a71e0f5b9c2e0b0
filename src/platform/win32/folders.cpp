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

std::optional<std::filesystem::path> env_path(const char* name) {
    const wchar_t* value = _wgetenv(win32::widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(std::wstring(value));
}

std::optional<std::string> env_text(const char* name) {
    const wchar_t* value = _wgetenv(win32::widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return win32::narrow(value);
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
