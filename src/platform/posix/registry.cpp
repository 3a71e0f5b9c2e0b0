/*
 * Reads and writes per-user registry values on POSIX through the JSON registry file, prefixing
 * each subkey with HKCU; machine-wide values are never found here.
 */
#include "platform/registry.hpp"

#include "platform/posix/registry_file.hpp"

namespace vantry::platform {

std::optional<std::string> user_registry_text(const std::string& subkey, const std::string& name,
                                              std::size_t buffer_bytes) {
    auto value = posix::registry_value("HKCU\\" + subkey, name);
    if (!value) return std::nullopt;
    // The same limit as the Windows buffer: UTF-16 code units and the terminating null.
    std::size_t units = 1;
    // Example: "aé😀" has lead bytes a, C3 and F0, so 1 + 1 + 2 units plus 1 for the null gives 5
    // units, 10 bytes; continuation bytes (10xxxxxx) are skipped and a four-byte sequence counts
    // as a surrogate pair.
    for (unsigned char c : *value) {
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    // A value that would not fit the caller's buffer reads as absent.
    if (units * 2 > buffer_bytes) return std::nullopt;
    while (!value->empty() && value->back() == '\0') value->pop_back();
    return value;
}

IoResult<void> set_user_registry_text(const std::string& subkey, const std::string& name,
                                      const std::string& data) {
    return posix::set_registry_value("HKCU\\" + subkey, name, data);
}

std::optional<std::u16string> machine_registry_units(const std::string&, const std::string&,
                                                     std::size_t) {
    return std::nullopt;
}

}  // namespace vantry::platform
