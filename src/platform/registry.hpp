#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/io_error.hpp"

namespace vantry::platform {

// A text value (REG_SZ) of a key below HKEY_CURRENT_USER, read into a buffer of `buffer_bytes`
// (UTF-16, the terminating null included), as UTF-8 with its trailing nulls removed. None when
// the key or value is missing, the value has another type or does not fit.
// The POSIX stand-in keeps the values in a small registry file (see registry_file.hpp).
std::optional<std::string> user_registry_text(const std::string& subkey, const std::string& name,
                                              std::size_t buffer_bytes);

// Writes a text value (REG_SZ, with its terminating null) below HKEY_CURRENT_USER, creating the
// key when it is missing.
IoResult<void> set_user_registry_text(const std::string& subkey, const std::string& name,
                                      const std::string& data);

// A text value (REG_SZ) of a key below HKEY_LOCAL_MACHINE, read into a buffer of `buffer_bytes`,
// as the UTF-16 code units the system returned (trailing nulls included). None when the key or
// value is missing, the value has another type or does not fit, and always off Windows.
std::optional<std::u16string> machine_registry_units(const std::string& key,
                                                     const std::string& name,
                                                     std::size_t buffer_bytes);

}  // namespace vantry::platform
