#include "installer/formats_change.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "installation.hpp"
#include "installer/install_build.hpp"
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

    auto old_formats = chosen_formats(installation.state);
    installation.state.formats = formats;
    auto dropped = dropped_format_folders(installation, old_formats, formats);

    std::vector<std::pair<std::string, std::vector<fs::path>>> cut;
    for (auto& [id, record] : installation.state.installed) {
        std::vector<fs::path> kept, removed;
        for (auto& path : record.paths) {
            bool below = std::any_of(dropped.begin(), dropped.end(),
                                     [&](const fs::path& f) { return path_is_below(path, f); });
            (below ? removed : kept).push_back(path);
        }
        if (removed.empty()) continue;
        record.paths = std::move(kept);
        cut.emplace_back(id, std::move(removed));
    }
    for (const auto& [id, paths] : cut)
        for (const auto& path : paths) remove_recorded_path(installation.paths.content, path);

    if (auto saved = save_state(installation); !saved) return fail(saved.error());

    std::vector<Change> changes;
    for (const auto& [id, paths] : cut) {
        const auto& version = installation.state.installed.at(id).version;
        changes.push_back({id, short_id(id), version, version});
    }

    bool added = std::any_of(formats.begin(), formats.end(),
                             [&](Format f) { return !contains(old_formats, f); });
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
        auto change =
            install_build(installation, *product, *release->version, *release->build, record.kept);
        if (!change) return fail(change.error());
        reinstalled.push_back(*change);
    }
    changes.insert(changes.end(), reinstalled.begin(), reinstalled.end());
    return changes;
}

}  // namespace vantry
