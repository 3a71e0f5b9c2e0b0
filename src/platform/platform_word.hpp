#pragma once

#include <string_view>

namespace vantry::platform {

// The word naming the system this program was built for, as the product index's builds use it.
constexpr std::string_view platform_word() {
#if defined(_WIN32)
    return "windows-x64";
#elif defined(__aarch64__)
    return "linux-arm64";
#else
    return "linux-x64";
#endif
}

// Whether this program was built for Windows.
constexpr bool built_for_windows() {
#if defined(_WIN32)
    return true;
#else
    return false;
#endif
}

}  // namespace vantry::platform
