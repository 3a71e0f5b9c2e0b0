#include "platform/path_rules.hpp"

#include <system_error>

namespace vantry::platform {

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

std::string name_key(std::string_view name) {
    return std::string(name);
}

// Every name but "." and ".." (which no caller passes as a name) is a file name here.
std::optional<std::string> refused_name(std::string_view) {
    return std::nullopt;
}

// Longer paths than PATH_MAX fail with the system's own "File name too long".
std::optional<std::string> refused_path(const std::filesystem::path&) {
    return std::nullopt;
}

std::optional<std::string> too_long_to_place(const std::filesystem::path&, std::size_t) {
    return std::nullopt;
}

}  // namespace vantry::platform
