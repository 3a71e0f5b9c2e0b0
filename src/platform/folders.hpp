#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantry::platform {

enum class KnownFolder { Profile, RoamingAppData, LocalAppData };

// The user's known folder, or none when the system cannot give it.
std::optional<std::filesystem::path> known_folder(KnownFolder which);

// An environment variable as a path, whatever its value holds (an empty value is an empty path);
// none when the variable is not set.
std::optional<std::filesystem::path> env_path(const char* name);

// An environment variable as UTF-8 text; none when not set. On Windows a value that is not valid
// UTF-16 (a lone surrogate) is none as well; elsewhere the bytes come as they are, for the caller
// to judge.
std::optional<std::string> env_text(const char* name);

// The system's folder for temporary files.
std::filesystem::path temp_folder();

}  // namespace vantry::platform

namespace vantry::platform {

// Where plug-ins of one format ("CLAP" or "VST3") go when the Common Files folder is not given by
// the environment: below "C:\Program Files\Common Files" on Windows; on other systems the
// per-user folder hosts scan there (~/.clap, ~/.vst3). `profile` is the user's profile folder.
std::filesystem::path default_plugin_root(std::string_view format_folder,
                                          const std::filesystem::path& profile);

}  // namespace vantry::platform
