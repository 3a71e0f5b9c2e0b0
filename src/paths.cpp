#include "paths.hpp"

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

    Paths p;
    p.home = env_path("QEL_VANTRY_HOME").value_or(roaming_base / "qel" / "vantry");
    p.clap = env_path("QEL_VANTRY_CLAP").value_or(plugin_default("CLAP"));
    p.vst3 = env_path("QEL_VANTRY_VST3").value_or(plugin_default("VST3"));
    p.presets = env_path("QEL_VANTRY_PRESETS").value_or(local_base / "qel");
    p.apps = env_path("QEL_VANTRY_APPS").value_or(local_base / "Programs");
    p.content = env_path("QEL_VANTRY_CONTENT").value_or(local_base / "qel");
    p.menu = env_path("QEL_VANTRY_MENU");
    return p;
}

}  // namespace vantry
