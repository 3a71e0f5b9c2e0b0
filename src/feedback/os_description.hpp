#pragma once

// The description of the running system that feedback messages carry.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantry {

// Windows: "Windows 11 23H2 (build 22631)" from the registry's CurrentVersion key, "Windows"
// when the build cannot be read. Other systems: "Linux" with the distribution's name.
std::string os_description();

// A REG_SZ value below HKEY_LOCAL_MACHINE\key (at most 512 bytes), or none. None off Windows.
std::optional<std::string> read_machine_text(const std::string& key, const std::string& value);

// The Windows description from a reader of the CurrentVersion key's values ("CurrentBuild",
// "DisplayVersion"); os_description() passes read_machine_text.
std::string windows_description(
    const std::function<std::optional<std::string>(std::string_view value)>& read_value);

// The Linux description from the text of os-release: "Linux (PRETTY_NAME)", or "Linux".
std::string linux_description(std::optional<std::string_view> os_release);

// UTF-16 code units as UTF-8, unpaired surrogates as U+FFFD, trailing NULs removed.
std::string registry_text(std::span<const char16_t> units);

}  // namespace vantry
