/*
 * POSIX answers for desktop helpers: program names carry no extension, a plain file is judged
 * without following links, and a folder is opened through xdg-open with no input, output or error
 * text.
 */
#include "platform/desktop.hpp"

#include <system_error>

namespace vantry::platform {

std::string program_file_name(std::string_view stem) {
    return std::string(stem);
}

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

Command folder_opener(const std::filesystem::path& folder) {
    Command command;
    command.program = "xdg-open";
    command.arguments = {folder.string()};
    command.output = Output::discard;
    command.discard_errors = true;
    command.empty_input = true;
    return command;
}

}  // namespace vantry::platform
