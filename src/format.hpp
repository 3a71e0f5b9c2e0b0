#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// A plug-in format. The order of the values is the sort order: clap before vst3.
enum class Format { clap, vst3 };

// "clap" or "vst3": the word stored in state.json and used by the command line.
std::string_view format_word(Format f);
// "CLAP" or "VST3": the label shown in texts.
std::string_view format_label(Format f);
// The format a word names exactly (case matters), if any.
std::optional<Format> format_from_word(std::string_view word);

// The command line's reading of a format choice: tokens separated by blanks, commas and plus
// signs, case-insensitive, "vst" for vst3 and "both"/"all" for both. None when no format is
// named or any token is not a format.
std::optional<std::vector<Format>> parse_formats(std::string_view text);

// The label of each element, in order, duplicates kept.
std::vector<std::string> format_labels(const std::vector<Format>& formats);

}  // namespace vantry
