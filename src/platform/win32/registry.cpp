/*
 * Reads and writes REG_SZ values in the registry, the user's as UTF-8 text and the machine's as
 * raw UTF-16 units. Both readers go through registry_units, which reads into a buffer of the
 * caller's size and yields none when the value is missing, is not a string, or does not fit.
 */
#include "platform/registry.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.hpp"

namespace vantry::platform {

namespace {

// A REG_SZ value's UTF-16 units as RegGetValueW returns them into a buffer of the given size,
// trailing NULs included.
std::optional<std::wstring> registry_units(HKEY root, const std::string& key,
                                           const std::string& name, std::size_t buffer_bytes) {
    // The byte size is rounded down to whole units: 513 bytes give a buffer of 256.
    std::wstring buffer(buffer_bytes / sizeof(wchar_t), L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    LSTATUS status = RegGetValueW(root, win32::widen(key).c_str(), win32::widen(name).c_str(),
                                  RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // bytes is what RegGetValueW wrote; min keeps the length within the buffer.
    buffer.resize(std::min<std::size_t>(bytes / sizeof(wchar_t), buffer.size()));
    return buffer;
}

}  // namespace

std::optional<std::string> user_registry_text(const std::string& subkey, const std::string& name,
                                              std::size_t buffer_bytes) {
    auto buffer = registry_units(HKEY_CURRENT_USER, subkey, name, buffer_bytes);
    if (!buffer) return std::nullopt;
    while (!buffer->empty() && buffer->back() == L'\0') buffer->pop_back();
    return win32::narrow(*buffer);
}

IoResult<void> set_user_registry_text(const std::string& subkey, const std::string& name,
                                      const std::string& data) {
    std::wstring text = win32::widen(data);
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, win32::widen(subkey).c_str(),
                                     win32::widen(name).c_str(), REG_SZ, text.c_str(),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        return std::unexpected(IoError::from_code(static_cast<int>(status)));
    return {};
}

std::optional<std::u16string> machine_registry_units(const std::string& key,
                                                     const std::string& name,
                                                     std::size_t buffer_bytes) {
    auto buffer = registry_units(HKEY_LOCAL_MACHINE, key, name, buffer_bytes);
    if (!buffer) return std::nullopt;
    // Unlike the user reader, this keeps trailing NULs for the caller to handle.
    return std::u16string(buffer->begin(), buffer->end());
}

}  // namespace vantry::platform
