#include "installer/formats_change.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "installation.hpp"
#include "installer/install_build.hpp"
#include "installer/journal.hpp"
#include "installer/pending_reinstalls.hpp"
#include "installer/place.hpp"
#include "platform/path_rules.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {
bool contains(const std::vector<Format>& formats, Format f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// Whether the product's record holds the path.
bool owns_path(const State& state, const std::string& id, const fs::path& path) {
    auto it = state.installed.find(id);
    return it != state.installed.end() &&
           std::any_of(it->second.paths.begin(), it->second.paths.end(),
                       [&](const fs::path& p) { return platform::same_path(p, path); });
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

namespace {

// The formats of `formats` that the stored choice lacks or that the pending reinstalls still
// have to bring.
std::vector<Format> missing_formats(const std::vector<Format>& old_formats,
                                    const std::optional<PendingReinstalls>& pending,
                                    const std::vector<Format>& formats) {
    std::vector<Format> missing;
    for (auto f : formats)
        if (!contains(old_formats, f) && !contains(missing, f)) missing.push_back(f);
    if (pending) {
        for (auto f : pending->formats)
            if (contains(formats, f) && !contains(missing, f)) missing.push_back(f);
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

}  // namespace

std::vector<Format> formats_to_bring(const Installation& installation,
                                     const std::vector<Format>& formats) {
    return missing_formats(chosen_formats(installation.state),
                           load_pending_reinstalls(installation.paths.home), formats);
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
    const auto& home = installation.paths.home;
    const auto old_formats = chosen_formats(state);
    // Every folder of a format left out is cleared, whatever the stored choice said: a change that
    // failed part-way may have placed files of a format that is no longer chosen.
    auto dropped = dropped_format_folders(installation, {Format::clap, Format::vst3}, formats);

    const bool added = std::any_of(formats.begin(), formats.end(),
                                   [&](Format f) { return !contains(old_formats, f); });
    const auto pending = load_pending_reinstalls(home);
    const auto missing = missing_formats(old_formats, pending, formats);
    std::optional<PendingReinstalls> todo;
    if (added) {
        todo = PendingReinstalls{missing, {}};
        for (const auto& [id, record] : state.installed) todo->ids.push_back(id);
    } else if (!missing.empty()) {
        todo = PendingReinstalls{missing, pending->ids};
    }
    // Written before the choice is stored, so that a run stopped after storing it still knows
    // which plug-ins lack the added formats.
    if (todo) {
        if (auto saved = save_pending_reinstalls(home, *todo); !saved) return fail(saved.error());
    }

    // The records lose the dropped formats' paths and take the new choice first; the files go
    // once that is saved.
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
        journal.records.push_back({id, record, before.installed.at(id)});
        auto removable = paths_to_remove(installation, id, removed);
        journal.removals.insert(journal.removals.end(), removable.begin(), removable.end());
    }
    state.formats = formats;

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
    // A path left in place is named with the product that keeps it recorded.
    auto left = left_paths(kept_outside, not_deleted);
    std::vector<Change> changes;
    for (const auto& [id, version] : cut) {
        Change change{id, short_id(id), version, version};
        for (const auto& l : left)
            if (owns_path(state, id, l.path)) change.left.push_back(l);
        changes.push_back(std::move(change));
    }
    if (!todo) {
        // Nothing the new choice holds is missing any more. Should the record stay, the next
        // change only installs some plug-ins once more.
        (void)clear_pending_reinstalls(home);
        return changes;
    }
    if (!installation.index) return fail(Error::no_index());

    std::vector<Change> reinstalled;
    for (const auto& [product, record] : plugins_to_reinstall(installation)) {
        if (std::find(todo->ids.begin(), todo->ids.end(), product->id) == todo->ids.end()) continue;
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
        // The product's change gathered so far gives way to its reinstall, with what it left.
        std::vector<LeftPath> left_before;
        for (const auto& c : changes)
            if (c.id == product->id)
                left_before.insert(left_before.end(), c.left.begin(), c.left.end());
        std::erase_if(changes, [&](const Change& c) { return c.id == product->id; });
        auto change = install_build(installation, *product, *release->version, *release->build,
                                    record.kept, formats);
        if (!change) return fail(change.error());
        change->left.insert(change->left.begin(), left_before.begin(), left_before.end());
        reinstalled.push_back(*change);
        // A plug-in still listed when this save fails is only installed once more later.
        std::erase(todo->ids, product->id);
        (void)save_pending_reinstalls(home, *todo);
    }
    // What is left is not an installed plug-in of the index: there is nothing to install again.
    (void)clear_pending_reinstalls(home);
    changes.insert(changes.end(), reinstalled.begin(), reinstalled.end());
    return changes;
}

}  // namespace vantry
