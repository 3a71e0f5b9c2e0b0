#include "platform/folders.hpp"

#include <cstdlib>

namespace vantry::platform {

// The stand-in maps the Windows folders to their freedesktop counterparts: the profile is $HOME,
// the roaming folder $XDG_CONFIG_HOME, the local one $XDG_DATA_HOME. An unset variable means the
// folder cannot be had, so the callers' own fall-backs apply.
std::optional<std::filesystem::path> known_folder(KnownFolder which) {
    const char* name = "HOME";
    if (which == KnownFolder::RoamingAppData) name = "XDG_CONFIG_HOME";
    if (which == KnownFolder::LocalAppData) name = "XDG_DATA_HOME";
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::filesystem::path temp_folder() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : p;
}

}  // namespace vantry::platform

namespace vantry::platform {

std::filesystem::path default_plugin_root(std::string_view format_folder,
                                          const std::filesystem::path& profile) {
    return profile / (format_folder == "CLAP" ? ".clap" : ".vst3");
}

}  // namespace vantry::platform
