/*
 * Converts plug-in formats to and from their stored words and shown labels, and reads the command
 * line's free-form format choice. parse_formats splits the text into tokens, lower-cases each one
 * and maps aliases, then returns the formats sorted and without duplicates.
 */
#include "format.hpp"

#include <algorithm>

namespace vantry {

std::string_view format_word(Format f) { return f == Format::clap ? "clap" : "vst3"; }

std::string_view format_label(Format f) { return f == Format::clap ? "CLAP" : "VST3"; }

std::optional<Format> format_from_word(std::string_view word) {
    if (word == "clap") return Format::clap;
    if (word == "vst3") return Format::vst3;
    return std::nullopt;
}

// For example, "VST+clap, vst3" gives clap then vst3; "" or ", +" gives none, and "clap x" gives
// none because of "x".
std::optional<std::vector<Format>> parse_formats(std::string_view text) {
    std::vector<Format> found;
    size_t i = 0;
    while (i < text.size()) {
        auto is_separator = [](char c) { return c == ' ' || c == ',' || c == '+'; };
        if (is_separator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string token(text.substr(i, end - i));
        i = end;
        // Only the ASCII letters A to Z are lowered, so other bytes must match the words exactly.
        for (char& c : token)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (token == "clap") {
            found.push_back(Format::clap);
        } else if (token == "vst3" || token == "vst") {
            found.push_back(Format::vst3);
        } else if (token == "both" || token == "all") {
            found.push_back(Format::clap);
            found.push_back(Format::vst3);
        } else {
            return std::nullopt;
        }
    }
    if (found.empty()) return std::nullopt;
    // Sorting first puts equal formats side by side, since unique only drops adjacent repeats;
    // "both clap" thus keeps a single clap.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::string> format_labels(const std::vector<Format>& formats) {
    std::vector<std::string> labels;
    labels.reserve(formats.size());
    for (Format f : formats) labels.emplace_back(format_label(f));
    return labels;
}

}  // namespace vantry
