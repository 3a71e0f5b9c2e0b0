#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "format.hpp"

namespace vantry {

// The plug-ins that a format change still has to install again so that the formats it added
// arrive. Written beside state.json before the new choice is stored, so that a change that
// failed or was stopped part-way is finished by choosing the same formats again; state.json
// itself keeps its layout.
struct PendingReinstalls {
    std::vector<Format> formats;   // the added formats these products may still lack
    std::vector<std::string> ids;  // installed product ids not yet installed again
    bool operator==(const PendingReinstalls&) const = default;
};

// "<home>/reinstalls.json".
std::filesystem::path pending_reinstalls_path(const std::filesystem::path& home);

// What is pending; none when nothing is. A save stopped between its two renames leaves only the
// ".previous" copy, which is then read: it lists at least what is still pending.
std::optional<PendingReinstalls> load_pending_reinstalls(const std::filesystem::path& home);

Status save_pending_reinstalls(const std::filesystem::path& home, const PendingReinstalls& pending);

// Takes a product installed with the stored choice off the list: it lacks no format any more.
// Nothing is written when it is not listed.
Status drop_pending_reinstall(const std::filesystem::path& home, std::string_view id);

// Deletes the record with its companions, the ".previous" copy first so that a stop part-way
// never brings back an older list.
Status clear_pending_reinstalls(const std::filesystem::path& home);

}  // namespace vantry
