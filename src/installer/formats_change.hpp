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

// Stores a new format choice, then deletes every recorded file of a format left out and, when a
// format was added, installs every installed plug-in again at its installed version. The plug-ins
// still to install again are kept beside state.json until they are, so that choosing the same
// formats again after a failure (or a stop) installs the ones that were not.
Result<std::vector<Change>> change_formats(Installation& installation, std::vector<Format> formats,
                                           std::string_view platform = platform::platform_word());

// The folders of the formats in `old_formats` and not in `new_formats` (clap, then vst3).
std::vector<std::filesystem::path> dropped_format_folders(const Installation& installation,
                                                          const std::vector<Format>& old_formats,
                                                          const std::vector<Format>& new_formats);

// The formats some installed plug-ins lack once `formats` is chosen: those it adds to the stored
// choice, and those an earlier change added without bringing them to every plug-in. When there are
// any, the change installs plug-ins again and needs the index.
std::vector<Format> formats_to_bring(const Installation& installation,
                                     const std::vector<Format>& formats);

// The installed record of a product id, if any.
const Installed* installed_record(const Installation& installation, std::string_view id);

// The installed plug-ins of the index, in index order, each with its record.
std::vector<std::pair<const Product*, Installed>> plugins_to_reinstall(
    const Installation& installation);

}  // namespace vantry
