#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"
#include "format.hpp"
#include "installer/releases.hpp"
#include "platform/platform_word.hpp"
#include "state.hpp"

namespace vantry {

struct Installation;

// Stores a new format choice: deletes the installed files of a dropped format and, when a format
// was added, installs every installed plug-in again at its installed version.
Result<std::vector<Change>> change_formats(Installation& installation, std::vector<Format> formats,
                                           std::string_view platform = platform::platform_word());

// The folders of the formats in `old_formats` and not in `new_formats` (clap, then vst3).
std::vector<std::filesystem::path> dropped_format_folders(const Installation& installation,
                                                          const std::vector<Format>& old_formats,
                                                          const std::vector<Format>& new_formats);

// The installed record of a product id, if any.
const Installed* installed_record(const Installation& installation, std::string_view id);

// The installed plug-ins of the index, in index order, each with its record.
std::vector<std::pair<const Product*, Installed>> plugins_to_reinstall(
    const Installation& installation);

}  // namespace vantry
