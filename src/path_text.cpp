#include "path_text.hpp"

#ifdef _WIN32
#include "platform/win32/wide.hpp"
#endif

namespace vantry {

// On Windows a name may hold UTF-16 that is not valid Unicode (a lone surrogate); it becomes
// U+FFFD rather than a conversion that throws.
std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return platform::win32::narrow(path.native());
#else
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#endif
}

std::filesystem::path path_from_text(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(platform::win32::widen(text));
#else
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#endif
}

}  // namespace vantry
