#include "installer/formats_change.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "installation.hpp"
#include "installer/install_build.hpp"
#include "installer/journal.hpp"
#include "installer/place.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {
bool contains(const std::vector<Format>& formats, Format f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}
}  // namespace

std::vector<fs::path> dropped_format_folders(const Installation& installation,
                                             const std::vector<Format>& old_formats,
                                             const std::vector<Format>& new_formats) {
    std::vector<fs::path> folders;
    for (auto f : {Format::clap, Format::vst3}) {
        if (contains(old_formats, f) && !contains(new_formats, f))
            folders.push_back(f == Format::clap ? installation.paths.clap
                                                : installation.paths.vst3);
    }
    return folders;
}

const Installed* installed_record(const Installation& installation, std::string_view id) {
    auto it = installation.state.installed.find(std::string(id));
    return it == installation.state.installed.end() ? nullptr : &it->second;
}

std::vector<std::pair<const Product*, Installed>> plugins_to_reinstall(
    const Installation& installation) {
    std::vector<std::pair<const Product*, Installed>> plugins;
    if (!installation.index) return plugins;
    for (const auto& product : installation.index->products) {
        if (product.kind != Kind::plugin) continue;
        if (const auto* record = installed_record(installation, product.id))
            plugins.emplace_back(&product, *record);
    }
    return plugins;
}

Result<std::vector<Change>> change_formats(Installation& installation, std::vector<Format> formats,
                                           std::string_view platform) {
    std::sort(formats.begin(), formats.end());
    formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
    if (formats.empty()) return fail(Error::no_formats());

    auto& state = installation.state;
    auto old_formats = chosen_formats(state);
    auto dropped = dropped_format_folders(installation, old_formats, formats);
    bool added = std::any_of(formats.begin(), formats.end(),
                             [&](Format f) { return !contains(old_formats, f); });

    // The records lose the dropped formats' paths first; the files go once that is saved.
    const State before = state;
    Journal journal;
    std::vector<std::pair<std::string, std::string>> cut;  // id, version
    std::vector<fs::path> kept_outside;                    // left in place, still recorded
    for (auto& [id, record] : state.installed) {
        std::vector<fs::path> kept, removed;
        for (auto& path : record.paths) {
            bool below = std::any_of(dropped.begin(), dropped.end(),
                                     [&](const fs::path& f) { return path_is_below(path, f); });
            (below ? removed : kept).push_back(path);
        }
        if (removed.empty()) continue;
        auto outside = paths_kept_outside(installation, id, removed);
        kept.insert(kept.end(), outside.begin(), outside.end());
        kept_outside.insert(kept_outside.end(), outside.begin(), outside.end());
        record.paths = std::move(kept);
        cut.emplace_back(id, record.version);
        journal.records.push_back({id, record});
        auto removable = paths_to_remove(installation, id, removed);
        journal.removals.insert(journal.removals.end(), removable.begin(), removable.end());
    }
    // A choice that adds a format is stored only once every plug-in has it: until then the same
    // command, run again, installs them again.
    if (!added) state.formats = formats;

    Status recorded = begin_change(installation.paths, journal);
    if (recorded) {
        recorded = record_change(installation);
        if (!recorded) (void)end_change(installation.paths);
    }
    if (!recorded) {
        state = before;
        return fail(recorded.error());
    }
    auto not_deleted = close_change(installation, journal);
    // What could not be deleted goes back into the record of the product that held it.
    for (const auto& record : journal.records) {
        const auto& held = before.installed.at(record.id).paths;
        std::vector<LeftInPlace> own;
        for (const auto& left : not_deleted)
            if (std::find(held.begin(), held.end(), left.path) != held.end()) own.push_back(left);
        if (own.empty()) continue;
        if (auto settled = settle_dropped(installation, record.id, *record.installed, {}, own);
            !settled)
            return fail(settled.error());
    }
    if (!kept_outside.empty()) return fail(left_outside(kept_outside.front()));

    std::vector<Change> changes;
    for (const auto& [id, version] : cut) changes.push_back({id, short_id(id), version, version});
    if (!added) return changes;
    if (!installation.index) return fail(Error::no_index());

    std::vector<Change> reinstalled;
    for (const auto& [product, record] : plugins_to_reinstall(installation)) {
        std::optional<OfferedRelease> release;
        for (const auto& offered : eligible_releases(*product, platform)) {
            if (offered.version->version == record.version) {
                release = offered;
                break;
            }
        }
        if (!release)
            return fail(
                Error::custom(fmt::format("{} {} is no longer offered, so it can't be "
                                          "installed again",
                                          product->name, record.version)));
        std::erase_if(changes, [&](const Change& c) { return c.id == product->id; });
        auto change = install_build(installation, *product, *release->version, *release->build,
                                    record.kept, formats);
        if (!change) return fail(change.error());
        reinstalled.push_back(*change);
    }
    state.formats = formats;
    if (auto saved = save_state(installation); !saved) return fail(saved.error());
    changes.insert(changes.end(), reinstalled.begin(), reinstalled.end());
    return changes;
}

}  // namespace vantry
