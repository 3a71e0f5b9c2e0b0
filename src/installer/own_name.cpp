#include "installer/own_name.hpp"

#include <fmt/format.h>

#include <string>

#include "path_text.hpp"
#include "platform/path_rules.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

// The longest name the program gives a place of its own: within what every system takes for one
// name (255 bytes here, 255 UTF-16 units on Windows, which never count more than the bytes).
constexpr std::size_t longest_own_name = 255;

}  // namespace

std::optional<std::string> not_one_name(std::string_view text) {
    if (text.empty()) return "the name is empty";
    if (text == "." || text == "..")
        return fmt::format("{} names a folder that is there already", text);
    for (char c : text) {
        if (c == '/' || c == '\\')
            return fmt::format("{} holds {}, which separates the folders of a path", text, c);
        if (c == ':')
            return fmt::format("{} holds :, which Windows reads as a drive or a stream", text);
        if (c == '\0') return fmt::format("{} holds a NUL character", text);
    }
    return std::nullopt;
}

fs::path own_place(const fs::path& folder, std::string_view text, std::string_view fallback,
                   std::initializer_list<std::string_view> endings) {
    auto plain = [&]() {
        if (!is_utf8(text) || not_one_name(text)) return false;
        for (auto ending : endings) {
            std::string name = std::string(text) + std::string(ending);
            if (name.size() > longest_own_name || platform::refused_name(name) ||
                platform::refused_path(folder / path_from_text(name)))
                return false;
        }
        return true;
    };
    return folder / path_from_text(std::string(plain() ? text : fallback));
}

}  // namespace vantry
