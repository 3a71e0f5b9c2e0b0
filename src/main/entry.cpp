/*
 * Reads the process's arguments before dispatch. Flags are removed, the service base address is
 * chosen from the option, the environment variable or the built-in value, and the remaining words
 * decide which face runs. is_utf8 gates the environment value.
 */
#include "main/entry.hpp"

#include <algorithm>

namespace vantry::cli {

std::optional<std::string> take_option(std::vector<std::string>& arguments, std::string_view name) {
    auto it = std::find(arguments.begin(), arguments.end(), name);
    if (it == arguments.end()) return std::nullopt;
    // erase returns the element after the name, which is its value. When the name was last, it
    // stays removed and none is returned.
    it = arguments.erase(it);
    if (it == arguments.end()) return std::nullopt;
    std::string value = std::move(*it);
    arguments.erase(it);
    return value;
}

EntryArguments read_arguments(std::vector<std::string> arguments,
                              const std::optional<std::string>& service_variable,
                              std::string_view built_in) {
    EntryArguments out;
    // Every "--json" is removed before "--service" is taken. So for ["--service", "--json",
    // "list"], the service value becomes "list".
    auto json_end = std::remove(arguments.begin(), arguments.end(), "--json");
    out.json = json_end != arguments.end();
    arguments.erase(json_end, arguments.end());
    // A "--service" value is used as given, without the UTF-8 check that the variable gets.
    if (auto given = take_option(arguments, "--service")) {
        out.base = std::move(*given);
    } else if (service_variable && is_utf8(*service_variable)) {
        out.base = *service_variable;
    } else {
        out.base = std::string(built_in);
    }
    out.rest = std::move(arguments);
    return out;
}

Face choose_face(const EntryArguments& arguments, bool console_present) {
    // "--json" alone leaves `rest` empty, yet it runs as a command rather than the window.
    if (arguments.rest.empty() && !arguments.json) return Face::window;
    if (arguments.rest.size() == 1 && arguments.rest[0] == "uninstall" && !console_present)
        return Face::removal_window;
    return Face::command;
}

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // lo and hi bound only the second byte; every later byte must lie in 0x80..0xBF.
        unsigned char lo = 0x80, hi = 0xBF;
        // Lead bytes C0 and C1 (overlong two-byte forms), F5 and above (beyond U+10FFFF), and the
        // continuation bytes 80..BF all reach the final else and fail.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // E0 needs a second byte of at least A0 to rule out overlong forms, so E0 80 80 fails.
            // F0 needs at least 90, and F4 allows at most 8F to stay within U+10FFFF.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace vantry::cli
