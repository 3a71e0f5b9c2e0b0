#include "paths.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace vantry {
namespace fs = std::filesystem;
using platform::env_path;
using platform::KnownFolder;

Paths resolve_paths() {
    const fs::path profile = platform::known_folder(KnownFolder::Profile).value_or(fs::path("."));
    const auto roaming = platform::known_folder(KnownFolder::RoamingAppData);
    const auto local = platform::known_folder(KnownFolder::LocalAppData);
    const fs::path roaming_base = roaming ? *roaming : profile / ".config";
    const fs::path local_base = local ? *local : profile / ".local/share";

    // A set Common Files variable counts whatever it holds, even when empty.
    const auto common = env_path("CommonProgramFiles");
    auto plugin_default = [&](const char* folder) {
        return (common ? *common / folder : platform::default_plugin_root(folder, profile)) / "QEL";
    };

    // A folder the user names is made whole once, as the system reads it where the program
    // starts, so that where files land, what the length rules judge and what the records hold
    // never depend on the folder a later step runs in. An empty value stays the empty path.
    auto folder = [](const char* variable) -> std::optional<fs::path> {
        auto value = env_path(variable);
        if (!value) return std::nullopt;
        return platform::full_path(*value);
    };

    Paths p;
    p.home = folder("QEL_VANTRY_HOME").value_or(roaming_base / "qel" / "vantry");
    p.clap = folder("QEL_VANTRY_CLAP").value_or(plugin_default("CLAP"));
    p.vst3 = folder("QEL_VANTRY_VST3").value_or(plugin_default("VST3"));
    p.presets = folder("QEL_VANTRY_PRESETS").value_or(local_base / "qel");
    p.apps = folder("QEL_VANTRY_APPS").value_or(local_base / "Programs");
    p.content = folder("QEL_VANTRY_CONTENT").value_or(local_base / "qel");
    p.menu = folder("QEL_VANTRY_MENU");
    return p;
}

}  // namespace vantry
