#include "platform/path_encoding.hpp"

#include "platform/win32/wide.hpp"

namespace vantry::platform {

std::string path_to_utf8(const std::filesystem::path& path) {
    return win32::narrow(path.native());
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(win32::widen(text));
}

}  // namespace vantry::platform
