#pragma once

#include <filesystem>
#include <optional>

namespace vantry {

// The program's folders. Each may be replaced by a QEL_VANTRY_* environment variable.
struct Paths {
    std::filesystem::path home;     // state.json, feedback.json, downloads, staging
    std::filesystem::path clap;     // CLAP plug-ins
    std::filesystem::path vst3;     // VST3 plug-ins
    std::filesystem::path presets;  // plug-in presets
    std::filesystem::path apps;     // apps and tools
    std::filesystem::path content;  // sound content
    std::optional<std::filesystem::path> menu;  // menu entries of apps; none: no menu entries
};

// Computes the folders from the known folders and the environment. Creates nothing.
Paths resolve_paths();

}  // namespace vantry
