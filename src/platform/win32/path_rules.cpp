#include "platform/path_rules.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/name_case.hpp"
#include "platform/win32/wide.hpp"

// The system's own upper-case table (ntdll), the one its file systems fold names with and
// CompareStringOrdinal ignores case by; a language's casing (LCMapStringEx) may differ from it.
extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR unit);

namespace vantry::platform {

namespace {

char16_t upcase_unit(char16_t unit) {
    return static_cast<char16_t>(RtlUpcaseUnicodeChar(static_cast<WCHAR>(unit)));
}

std::u16string key_of(std::wstring_view name) {
    return windows_name_key({reinterpret_cast<const char16_t*>(name.data()), name.size()},
                            upcase_unit);
}

}  // namespace

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return key_of(a.native()) == key_of(b.native());
}

std::string name_key(std::string_view name) {
    const std::u16string key = key_of(win32::widen(name));
    return win32::narrow(std::wstring(key.begin(), key.end()));
}

namespace {

// The device names Windows keeps for itself, with or without an extension ("NUL.txt" is NUL too).
bool device_name(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::string upper;
    for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 6> devices = {"CON", "PRN",    "AUX",
                                                                "NUL", "CONIN$", "CONOUT$"};
    if (std::find(devices.begin(), devices.end(), upper) != devices.end()) return true;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")))
        return upper[3] >= '0' && upper[3] <= '9';
    // COM¹ to COM³ and LPT¹ to LPT³ (superscript digits, U+00B9, U+00B2, U+00B3 in UTF-8).
    if (upper.size() == 5 && (upper.starts_with("COM") || upper.starts_with("LPT")))
        return upper[3] == '\xc2' &&
               (upper[4] == '\xb9' || upper[4] == '\xb2' || upper[4] == '\xb3');
    return false;
}

}  // namespace

std::optional<std::string> refused_name(std::string_view name) {
    if (device_name(name)) return std::string(name) + " is a name Windows reserves";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return std::string(name) + " holds a control character, which Windows refuses in names";
        if (std::string_view(R"(<>:"/\|?*)").find(c) != std::string_view::npos)
            return std::string(name) + " holds " + c + ", which Windows refuses in names";
    }
    // Windows drops them when it opens the name, so "a." would be the entry "a" (another one's).
    if (name != "." && name != ".." && (name.ends_with('.') || name.ends_with(' ')))
        return "\"" + std::string(name) + "\" ends in a " +
               (name.ends_with('.') ? "dot" : "space") + ", which Windows drops from names";
    return std::nullopt;
}

// Without the long-path opt-in, Windows takes paths of fewer than MAX_PATH characters; a longer
// one fails with a text that names no path ("The system cannot find the path specified").
std::optional<std::string> refused_path(const std::filesystem::path& path) {
    if (path.native().size() < MAX_PATH) return std::nullopt;
    return "the path is longer than the " + std::to_string(MAX_PATH - 1) +
           " characters Windows accepts";
}

// The destination of a path that the program moves in and out under a longer name must leave room
// for it below the limit: the user is told the length of their own path that fits.
std::optional<std::string> too_long_to_place(const std::filesystem::path& path, std::size_t room) {
    if (path.native().size() + room < MAX_PATH) return std::nullopt;
    const std::size_t fits = MAX_PATH - 1 > room ? MAX_PATH - 1 - room : 0;
    return "is longer than the " + std::to_string(fits) +
           " characters QEL Vantry can place on Windows";
}

}  // namespace vantry::platform
