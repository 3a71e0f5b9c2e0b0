#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantry::platform {

enum class KnownFolder { Profile, RoamingAppData, LocalAppData };

// The user's known folder, or none when the system cannot give it.
std::optional<std::filesystem::path> known_folder(KnownFolder which);

// An environment variable as a path, whatever its value holds (an empty value is an empty path);
// none when the variable is not set.
std::optional<std::filesystem::path> env_path(const char* name);

// An environment variable as UTF-8 text; none when not set.
std::optional<std::string> env_text(const char* name);

// The system's folder for temporary files.
std::filesystem::path temp_folder();

}  // namespace vantry::platform
