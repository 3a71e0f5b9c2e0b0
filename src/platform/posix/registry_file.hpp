#pragma once

// The POSIX stand-in of the Windows registry: the few keys this program keeps, in one small JSON
// file below the user's local data folder, written atomically. Keys are named in reg.exe's form
// ("HKCU\Software\...").

#include <filesystem>
#include <optional>
#include <string>

#include "platform/io_error.hpp"

namespace vantry::platform::posix {

// The user's local data folder of the stand-ins: LocalAppData ($XDG_DATA_HOME), else
// ~/.local/share.
std::filesystem::path local_data_folder();

// The registry file: qel-vantry/registry.json in the local data folder.
std::filesystem::path registry_file();

std::optional<std::string> registry_value(const std::string& key, const std::string& name);
IoResult<void> set_registry_value(const std::string& key, const std::string& name,
                                  const std::string& data);
// Deletes the key with its values; false when there was no such key.
IoResult<bool> delete_registry_key(const std::string& key);

}  // namespace vantry::platform::posix
