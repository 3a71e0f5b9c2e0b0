/*
 * Windows forms of three desktop helpers: the program file name gets ".exe", a plain file excludes
 * folders and reparse points, and folders open in explorer.
 */
#include "platform/desktop.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace vantry::platform {

std::string program_file_name(std::string_view stem) {
    return std::string(stem) + ".exe";
}

bool is_plain_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // False for a missing path, a folder, or any link or other reparse point.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

Command folder_opener(const std::filesystem::path& folder) {
    Command command;
    command.program = "explorer";
    command.arguments = {win32::narrow(folder.wstring())};
    return command;
}

}  // namespace vantry::platform
