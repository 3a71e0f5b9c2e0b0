#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"
#include "format.hpp"
#include "installer/releases.hpp"
#include "paths.hpp"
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

// What finishing an earlier format addition did: the plug-ins installed again, and the failure
// naming each one that could not be, with what the user can do about it; those stay listed.
struct PendingOutcome {
    std::vector<Change> changes;
    std::optional<Error> failure;
};

// Installs again the plug-ins that an earlier format change left without a format it added (it
// failed or was stopped part-way), except those `done` installed already; nothing when none is
// pending. A plug-in that can't be installed again (no longer offered, refused) is passed over
// and named in the failure, so that it never blocks the others, nor what the run did before.
// `update` and the window's update-all run it after their own installs, so that the files follow
// the stored choice.
PendingOutcome complete_pending_reinstalls(Installation& installation,
                                           const std::vector<Change>& done,
                                           std::string_view platform = platform::platform_word());

// The format a recorded path was placed for: judged by the deepest managed folder it lies below,
// and by its ending (.clap and .control-map.json, .vst3) when that folder serves two purposes or
// the path lies outside every managed folder now. None for any other path.
std::optional<Format> format_of_recorded_path(const Paths& paths,
                                              const std::filesystem::path& path);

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
