/*
 * Describes the running system for feedback messages. On Windows it reads CurrentBuild and
 * DisplayVersion from the registry's CurrentVersion key, converts the UTF-16 units to UTF-8, and
 * names the release from the build number. Elsewhere it reads the first os-release file found and
 * takes its PRETTY_NAME. Each failure falls back to the bare word "Windows" or "Linux".
 */
#include "feedback/os_description.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <sstream>

#include "index/base64.hpp"
#include "platform/files.hpp"
#include "platform/platform_word.hpp"
#include "platform/registry.hpp"
#include "utf8.hpp"

namespace vantry {
namespace {

const char* const current_version = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// An unsigned 32-bit decimal number with an optional leading "+".
std::optional<std::uint32_t> parse_build(std::string_view text) {
    // std::from_chars accepts no '+' sign, so it is dropped first. A lone "+" then leaves nothing,
    // and parsing fails.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Partial parses are refused: "22631a" stops before 'a' and gives none, as does any value
    // above the u32 range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One os-release value: quotes removed and backslash escapes resolved.
std::string unquote(std::string_view value) {
    // Only a matching pair of outer quotes is removed. A value that opens with one quote kind and
    // closes with the other keeps both.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

std::optional<std::string> read_text_file(const char* path) {
    auto text = platform::read_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::string registry_text(std::span<const char16_t> units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one combines into one code point. For example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

std::string windows_description(
    const std::function<std::optional<std::string>(std::string_view value)>& read_value) {
    auto build_text = read_value("CurrentBuild");
    // When the build is missing or unparsable, the result is just "Windows" and DisplayVersion is
    // never read.
    if (!build_text) return "Windows";
    auto build = parse_build(trim_white_space(*build_text));
    if (!build) return "Windows";
    // Builds from 22000 up are named Windows 11. A build of 19045, for example, gives "Windows 10
    // (build 19045)".
    const char* name = *build >= 22000 ? "Windows 11" : "Windows 10";
    if (auto display = read_value("DisplayVersion")) {
        std::string_view trimmed = trim_white_space(*display);
        // A blank DisplayVersion is treated as absent, giving "Windows 11 (build 22631)".
        if (!trimmed.empty()) return fmt::format("{} {} (build {})", name, trimmed, *build);
    }
    return fmt::format("{} (build {})", name, *build);
}

std::string linux_description(std::optional<std::string_view> os_release) {
    if (os_release) {
        std::istringstream lines{std::string(*os_release)};
        std::string line;
        while (std::getline(lines, line)) {
            // rfind from position 0 matches only at the start of the line, and substr(12) then
            // skips the 12 characters of "PRETTY_NAME=".
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            std::string name = unquote(trim_white_space(std::string_view(line).substr(12)));
            // An empty name, such as PRETTY_NAME="", keeps the scan going. PRETTY_NAME="Example
            // OS" gives "Linux (Example OS)".
            if (!name.empty()) return "Linux (" + name + ")";
        }
    }
    return "Linux";
}

std::optional<std::string> read_machine_text(const std::string& key, const std::string& value) {
    // At most 512 bytes are requested. A missing value or a failed read gives none.
    auto units = platform::machine_registry_units(key, value, 512);
    if (!units) return std::nullopt;
    return registry_text(*units);
}

std::string os_description() {
    if (platform::built_for_windows()) {
        return windows_description([](std::string_view value) {
            return read_machine_text(current_version, std::string(value));
        });
    }
    // /etc/os-release is tried first, then /usr/lib/os-release. If neither can be read, the result
    // is "Linux".
    auto text = read_text_file("/etc/os-release");
    if (!text) text = read_text_file("/usr/lib/os-release");
    return linux_description(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

}  // namespace vantry
