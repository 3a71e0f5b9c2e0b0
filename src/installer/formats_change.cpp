#include "installer/formats_change.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "installation.hpp"
#include "installer/install_build.hpp"
#include "installer/journal.hpp"
#include "installer/pending_reinstalls.hpp"
#include "installer/place.hpp"
#include "path_text.hpp"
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

namespace {

// The format a name's ending tells, as plug-in entries are placed.
std::optional<Format> format_of_ending(const fs::path& path) {
    const auto name = path_text(path.filename());
    if (name.ends_with(".clap") || name.ends_with(".control-map.json")) return Format::clap;
    if (name.ends_with(".vst3")) return Format::vst3;
    return std::nullopt;
}

}  // namespace

std::optional<Format> format_of_recorded_path(const Paths& paths, const fs::path& path) {
    std::vector<fs::path> others = {paths.presets, paths.apps, paths.content};
    if (paths.menu) others.push_back(*paths.menu);
    std::vector<const fs::path*> folders = {&paths.clap, &paths.vst3};
    for (const auto& f : others) folders.push_back(&f);
    // The deepest managed folder the path lies below is the one it was placed into: a VST3
    // folder inside the CLAP folder holds VST3 files only.
    const fs::path* deepest = nullptr;
    for (const auto* folder : folders)
        if (!folder->empty() && path_is_below(path, *folder) &&
            (!deepest || path_is_below(*folder, *deepest)))
            deepest = folder;
    // Outside every folder managed now (one that moved), the ending alone tells.
    if (!deepest) return format_of_ending(path);
    int meeting = 0;
    for (const auto* folder : folders) meeting += platform::same_path(*folder, *deepest) ? 1 : 0;
    if (meeting > 1) return format_of_ending(path);  // one folder chosen for two purposes
    if (deepest == &paths.clap) return Format::clap;
    if (deepest == &paths.vst3) return Format::vst3;
    return std::nullopt;
}

namespace {

// How a product another one's path stands in the way of is named in the ways out: as the index
// names it, so that `remove` finds it, else by its id.
std::string holder_name(const Installation& installation, const std::string& id) {
    if (installation.index)
        for (const auto& product : installation.index->products)
            if (product.id == id) return product.name;
    return short_id(id);
}

// What a plug-in that could not be installed again still lacks, and how the user gets out of
// waiting for it: only the ways that exist. Held back by another product's path, that product's
// removal, and another version only where one is offered; a product the index no longer lists
// (`product` null) has no other version to keep.
std::string not_reinstalled(const Installation& installation, std::string_view name,
                            const Product* product, const Installed& record,
                            const std::vector<Format>& formats, const Error& why,
                            std::string_view platform) {
    std::string labels;
    for (const auto& label : format_labels(formats))
        labels += (labels.empty() ? "" : " and ") + label;
    if (!product)
        return fmt::format("{}; {} still lacks {}: choose the formats without {}, or remove it",
                           why.message(), name, labels, labels);
    if (auto holder = holder_of_refusal(why, name, installation.state)) {
        const auto offered = eligible_releases(*product, platform);
        const bool another = std::any_of(offered.begin(), offered.end(), [&](const auto& r) {
            return r.version->version != record.version;
        });
        return fmt::format(
            "{}; {} still lacks {}: choose the formats without {}, remove {}, {}or "
            "remove {}",
            why.message(), name, labels, labels, holder_name(installation, *holder),
            another ? fmt::format("keep another version of {}, ", name) : "", name);
    }
    return fmt::format(
        "{}; {} still lacks {}: choose the formats without {}, keep another version of {}, or "
        "remove it",
        why.message(), name, labels, labels, name);
}

Error no_longer_offered(std::string_view name, const std::string& version) {
    return Error::custom(
        fmt::format("{} {} is no longer offered, so it can't be installed again", name, version));
}

// Installs the plug-in again at its installed version for the formats given.
Result<Change> reinstall_one(Installation& installation, const Product& product,
                             const Installed& record, const std::vector<Format>& formats,
                             std::string_view platform) {
    for (const auto& offered : eligible_releases(product, platform))
        if (offered.version->version == record.version)
            return install_build(installation, product, *offered.version, *offered.build,
                                 record.kept, formats);
    return fail(no_longer_offered(product.name, record.version));
}

bool in_index(const Installation& installation, std::string_view id) {
    return installation.index &&
           std::any_of(installation.index->products.begin(), installation.index->products.end(),
                       [&](const Product& p) { return p.id == id; });
}

// Whether an installed product the index no longer lists is a plug-in, judged by what its record
// holds: a plug-in file of either format or its factory presets, which only plug-ins place, or
// nothing at all, as a plug-in is left once a change drops every format it has.
bool recorded_as_plugin(const Paths& paths, const std::string& id, const Installed& record) {
    const auto presets = paths.presets / path_from_text(id);
    return record.paths.empty() ||
           std::any_of(record.paths.begin(), record.paths.end(), [&](const fs::path& path) {
               return format_of_recorded_path(paths, path) || path_is_below(path, presets);
           });
}

// Installs again, at its installed version and for the formats given, every installed plug-in of
// the index that `todo` lists, in index order; each one done leaves the list (and its record
// beside state.json). `changes` gathered before give way to a product's reinstall, passing it
// what they left in place. The first failure ends it, unless `failures` is given: then a plug-in
// that fails is passed over, stays listed, and its failure is added there. Listed plug-ins the
// index no longer lists stay listed and are named last, in that list or in the failure.
Result<std::vector<Change>> reinstall_listed(Installation& installation, PendingReinstalls& todo,
                                             const std::vector<Format>& formats,
                                             std::vector<Change>& changes,
                                             std::string_view platform,
                                             std::vector<std::string>* failures = nullptr) {
    const auto& home = installation.paths.home;
    std::vector<Change> reinstalled;
    std::vector<std::string> passed_over;
    for (const auto& [product, record] : plugins_to_reinstall(installation)) {
        if (std::find(todo.ids.begin(), todo.ids.end(), product->id) == todo.ids.end()) continue;
        // The product's change gathered so far gives way to its reinstall, with what it left.
        std::vector<LeftPath> left_before;
        for (const auto& c : changes)
            if (c.id == product->id)
                left_before.insert(left_before.end(), c.left.begin(), c.left.end());
        auto change = reinstall_one(installation, *product, record, formats, platform);
        if (!change) {
            if (!failures) return fail(change.error());
            failures->push_back(not_reinstalled(installation, product->name, product, record,
                                                todo.formats, change.error(), platform));
            passed_over.push_back(product->id);
            continue;
        }
        std::erase_if(changes, [&](const Change& c) { return c.id == product->id; });
        change->left.insert(change->left.begin(), left_before.begin(), left_before.end());
        reinstalled.push_back(*change);
        // A plug-in still listed when this save fails is only installed once more later.
        std::erase(todo.ids, product->id);
        (void)save_pending_reinstalls(home, todo);
    }
    // An installed plug-in the index no longer lists still lacks the formats: it stays listed
    // and is named, until an index offers it again or the user chooses otherwise.
    std::vector<std::string> unlisted;
    for (const auto& id : todo.ids) {
        const auto* record = installed_record(installation, id);
        if (!record || in_index(installation, id) ||
            !recorded_as_plugin(installation.paths, id, *record))
            continue;
        unlisted.push_back(
            not_reinstalled(installation, short_id(id), nullptr, *record, todo.formats,
                            no_longer_offered(short_id(id), record->version), platform));
        passed_over.push_back(id);
    }
    // What is left besides those passed over is not an installed plug-in: there is nothing to
    // install again.
    if (passed_over.empty()) {
        (void)clear_pending_reinstalls(home);
    } else if (passed_over != todo.ids) {
        todo.ids = std::move(passed_over);
        (void)save_pending_reinstalls(home, todo);
    }
    if (unlisted.empty()) return reinstalled;
    if (failures) {
        failures->insert(failures->end(), unlisted.begin(), unlisted.end());
        return reinstalled;
    }
    std::string text = unlisted.front();
    for (size_t i = 1; i < unlisted.size(); ++i) text += "; " + unlisted[i];
    return fail(Error::custom(std::move(text)));
}

}  // namespace

Result<std::vector<Change>> change_formats(Installation& installation, std::vector<Format> formats,
                                           std::string_view platform) {
    std::sort(formats.begin(), formats.end());
    formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
    if (formats.empty()) return fail(Error::no_formats());

    auto& state = installation.state;
    const auto& home = installation.paths.home;
    const auto old_formats = chosen_formats(state);
    // Every format left out is cleared, whatever the stored choice said: a change that failed
    // part-way may have placed files of a format that is no longer chosen.
    std::vector<Format> dropped;
    for (auto f : {Format::clap, Format::vst3})
        if (!contains(formats, f)) dropped.push_back(f);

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
    // once that is saved. A path outside the folders managed now stays where it is, recorded.
    const State before = state;
    Journal journal;
    struct Cut {
        std::string id, version;
        size_t dropped = 0;  // paths split off, deleted or left
    };
    std::vector<Cut> cut;
    std::vector<fs::path> kept_outside;
    for (auto& [id, record] : state.installed) {
        std::vector<fs::path> removed;
        for (const auto& path : record.paths) {
            auto format = format_of_recorded_path(installation.paths, path);
            if (format && contains(dropped, *format)) removed.push_back(path);
        }
        if (removed.empty()) continue;
        auto outside = paths_kept_outside(installation, id, removed);
        auto held = [](const std::vector<fs::path>& list, const fs::path& path) {
            return std::any_of(list.begin(), list.end(),
                               [&](const fs::path& p) { return platform::same_path(p, path); });
        };
        std::erase_if(record.paths,
                      [&](const fs::path& p) { return held(removed, p) && !held(outside, p); });
        kept_outside.insert(kept_outside.end(), outside.begin(), outside.end());
        cut.push_back({id, record.version, removed.size()});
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
    // A path left in place is named with the product that keeps it recorded; a product that kept
    // every path it dropped is not reported as installed again.
    auto left = left_paths(kept_outside, not_deleted);
    std::vector<Change> changes;
    for (const auto& c : cut) {
        Change change{c.id, short_id(c.id), c.version, c.version};
        for (const auto& l : left)
            if (owns_path(state, c.id, l.path)) change.left.push_back(l);
        change.reported = change.left.size() < c.dropped;
        changes.push_back(std::move(change));
    }
    if (!todo) {
        // Nothing the new choice holds is missing any more. Should the record stay, the next
        // change only installs some plug-ins once more.
        (void)clear_pending_reinstalls(home);
        return changes;
    }
    if (!installation.index) return fail(Error::no_index());

    auto reinstalled = reinstall_listed(installation, *todo, formats, changes, platform);
    if (!reinstalled) return fail(reinstalled.error());
    changes.insert(changes.end(), reinstalled->begin(), reinstalled->end());
    return changes;
}

PendingOutcome complete_pending_reinstalls(Installation& installation,
                                           const std::vector<Change>& done,
                                           std::string_view platform) {
    auto pending = load_pending_reinstalls(installation.paths.home);
    if (!pending) return {};
    const auto formats = chosen_formats(installation.state);
    PendingReinstalls todo{missing_formats(formats, pending, formats), pending->ids};
    // A product installed in this run already has every chosen format.
    std::erase_if(todo.ids, [&](const std::string& id) {
        return std::any_of(done.begin(), done.end(),
                           [&](const Change& c) { return c.id == id && c.to; });
    });
    if (todo.formats.empty() || todo.ids.empty()) {
        (void)clear_pending_reinstalls(installation.paths.home);
        return {};
    }
    if (!installation.index) return {{}, Error::no_index()};
    std::vector<Change> none;
    std::vector<std::string> failures;
    auto reinstalled = reinstall_listed(installation, todo, formats, none, platform, &failures);
    PendingOutcome outcome;
    if (reinstalled) outcome.changes = std::move(*reinstalled);
    if (!failures.empty()) {
        std::string text = failures.front();
        for (size_t i = 1; i < failures.size(); ++i) text += "; " + failures[i];
        outcome.failure = Error::custom(std::move(text));
    }
    return outcome;
}

}  // namespace vantry
