#pragma once

// What the window needs to open an installed app or its folder on the user's desktop.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace vantry::platform {

// The file name of an installed program from its stem: "stem.exe" on Windows, "stem" elsewhere.
std::string program_file_name(std::string_view stem);

// Whether the path names a regular file itself: not a folder, not a symbolic link or junction.
bool is_plain_file(const std::filesystem::path& path);

// The command that shows a folder in the desktop's file manager: Explorer on Windows, the
// desktop's opener (xdg-open) elsewhere. Started, not waited for.
Command folder_opener(const std::filesystem::path& folder);

}  // namespace vantry::platform
