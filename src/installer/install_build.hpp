#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "format.hpp"
#include "index/records.hpp"
#include "installer/download.hpp"
#include "installer/releases.hpp"
#include "state.hpp"

namespace vantry {

struct Installation;

// The stored format choice, or clap and vst3 when none is stored.
std::vector<Format> chosen_formats(const State& state);

// The words of the formats, in order ("clap", "vst3").
std::vector<std::string> format_words(const std::vector<Format>& formats);

// Whether an install for the format words fetches the part: it belongs to every format (no
// format) or to one of the words.
bool part_is_fetched(const Part& part, const std::vector<std::string>& format_words);

// The archives of a build: its own file when it has no parts, otherwise every part that belongs
// to every format or to one of the format words given, in order (possibly none).
std::vector<ArchiveRef> archives_of_build(const Build& build,
                                          const std::vector<std::string>& format_words);

// A desktop entry with every "Exec=" line pointing at the program; LF line ends throughout.
std::string rewrite_exec_line(std::string_view text, const std::filesystem::path& program);

// Deletes one recorded path and, below the content folder, the folders above it that it left
// empty (never the content folder itself). Failures are ignored.
void remove_recorded_path(const std::filesystem::path& content, const std::filesystem::path& path);

// Fetches, unpacks and places one build of a product, then records it in state.json. The
// product's previous record stays as it was until the new one is saved; the old record's paths
// that the new install did not place again are deleted only after that save.
Result<Change> install_build(Installation& installation, const Product& product,
                             const Version& version, const Build& build, bool kept);

}  // namespace vantry
