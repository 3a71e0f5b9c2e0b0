#include "installer/install_build.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "installation.hpp"
#include "installer/journal.hpp"
#include "installer/own_name.hpp"
#include "installer/pending_reinstalls.hpp"
#include "installer/place.hpp"
#include "installer/unpack.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"
#include "setup/registration.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<Format>& formats, Format f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// The file's text; none when it is absent, cannot be read (a folder included) or is not UTF-8.
std::optional<std::string> read_text(const fs::path& path) {
    auto text = platform::read_file(path);
    if (!text || !is_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::string joined_labels(const std::vector<Format>& formats) {
    std::string text;
    for (const auto& label : format_labels(formats)) {
        if (!text.empty()) text += " or ";
        text += label;
    }
    return text;
}

// One staged entry and where it goes.
struct Planned {
    fs::path source;
    fs::path destination;
};

// An app's folder is the user's, named as the index names the product: a name that can't be one
// folder there is refused, never changed. Other kinds place no folder of their name.
std::optional<Error> app_folder_refused(const Product& product) {
    if (product.kind == Kind::content || product.kind == Kind::plugin) return std::nullopt;
    auto why = not_one_name(product.name);
    if (!why) why = platform::refused_name(product.name);
    if (!why) return std::nullopt;
    return Error::custom(
        fmt::format("the product name {} can't be used as a folder name: {}", product.name, *why));
}

// The components of a path, "." and ".." resolved and the empty one of a trailing separator
// dropped.
std::vector<fs::path> components_of(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const auto& part : path.lexically_normal())
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// A path the system would refuse (too long) among those the entry makes at its destination: the
// destination itself and, for a folder placed whole (an app, a bundle), every unpacked entry
// below it. Each is judged as the longest name the program gives it there: the entry comes in
// under its incoming name and goes, when it is replaced one day, under its leftover name. The
// entries are those the archives named (relative to the staging folder), so nothing is listed
// and the judgement never depends on how far a listing reaches.
std::optional<Error> refused_at_destination(const Product& product, const Planned& planned,
                                            const fs::path& staging,
                                            const std::vector<fs::path>& unpacked) {
    const auto& destination = planned.destination;
    const std::size_t room = std::max(incoming_name(destination).native().size(),
                                      leftover_name(destination).native().size()) -
                             destination.native().size();
    auto refused = [&](const fs::path& path) -> std::optional<Error> {
        auto why = platform::too_long_to_place(path, room);
        if (!why) return std::nullopt;
        return Error::custom(
            fmt::format("{} can't be installed: {} {}", product.name, path_text(path), *why));
    };
    if (auto error = refused(destination)) return error;
    // A file has nothing below it (content places thousands of them one by one).
    std::error_code ec;
    if (!fs::is_directory(planned.source, ec)) return std::nullopt;
    const auto source = components_of(planned.source);
    for (const auto& entry : unpacked) {
        const auto at = staging / entry;
        if (!path_is_below(at, planned.source)) continue;
        auto path = destination;
        const auto parts = components_of(at);
        for (size_t i = source.size(); i < parts.size(); ++i) path /= parts[i];
        if (auto error = refused(path)) return error;
    }
    return std::nullopt;
}

// Chooses the top-level entries of a plug-in's root by their endings and the chosen formats.
Status plan_plugin(const Installation& installation, const Product& product, const fs::path& root,
                   const std::vector<Format>& formats, std::vector<Planned>& planned) {
    auto entries = sorted_listing(root);
    if (!entries) return fail(io_error_at(root, entries.error()));
    const auto& paths = installation.paths;
    bool clap = contains(formats, Format::clap);
    bool vst3 = contains(formats, Format::vst3);
    int plugins = 0;
    for (const auto& entry : *entries) {
        auto name = path_text(entry.filename());
        std::optional<fs::path> destination;
        bool plugin = false;
        if (name.ends_with(".clap")) {
            if (clap) destination = paths.clap / entry.filename(), plugin = true;
        } else if (name.ends_with(".control-map.json")) {
            if (clap) destination = paths.clap / entry.filename();
        } else if (name.ends_with(".vst3")) {
            if (vst3) destination = paths.vst3 / entry.filename(), plugin = true;
        } else if (name.ends_with(".presets")) {
            destination = paths.presets / path_from_text(product.id) / "factory" / entry.filename();
        }
        if (!destination) continue;
        planned.push_back({entry, *destination});
        if (plugin) ++plugins;
    }
    // Nothing is placed for a build without a plug-in in the chosen formats.
    if (plugins == 0)
        return fail(Error::archive(
            fmt::format("{} holds no plugin in {}", product.name, joined_labels(formats))));
    return {};
}

Status plan_content(const Installation& installation, const Product& product, const fs::path& root,
                    std::vector<Planned>& planned) {
    if (!product.folder)
        return fail(Error::archive(fmt::format("{} names no folder to go in", product.name)));
    for (const auto& part : path_from_text(*product.folder))
        if (auto why = platform::refused_name(path_text(part)))
            return fail(
                Error::custom(fmt::format("{} can't be installed: {}", product.name, *why)));
    std::vector<fs::path> files;
    if (auto listed = collect_files(root, files); !listed)
        return fail(io_error_at(root, listed.error()));
    auto base = installation.paths.content / path_from_text(*product.folder);
    for (const auto& file : files) planned.push_back({file, base / file.lexically_relative(root)});
    return {};
}

// The app folder, and its menu entry when the app brings one: the entry's rewritten copy is
// written beside the staging folder (`menu_copy`) and placed like every other entry.
Status plan_app(const Installation& installation, const Product& product, const fs::path& root,
                const fs::path& menu_copy, std::vector<Planned>& planned) {
    auto name = path_from_text(product.name);
    auto folder = installation.paths.apps / name;
    planned.push_back({root, folder});

    if (!installation.paths.menu) return {};
    auto entry_name = path_from_text(product.name + ".desktop");
    auto text = read_text(root / entry_name);
    if (!text) return {};
    auto rewritten = rewrite_exec_line(*text, folder / name);
    auto target = *installation.paths.menu / entry_name;
    auto out = platform::OutputFile::create(menu_copy);
    if (!out) return fail(io_error_at(target, out.error()));
    if (auto written = out->write(rewritten); !written)
        return fail(io_error_at(target, written.error()));
    out->close();
    planned.push_back({menu_copy, target});
    return {};
}

bool holds(const std::vector<fs::path>& paths, const fs::path& path) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const fs::path& p) { return platform::same_path(p, path); });
}

// The file of the product's old record that stands where the destination needs a folder: the
// nearest entry above the destination that is there, when that is such a file.
std::optional<fs::path> old_file_in_the_way(const std::optional<Installed>& previous,
                                            const fs::path& destination) {
    if (!previous) return std::nullopt;
    for (auto parent = destination.parent_path(); !parent.empty() && parent != parent.parent_path();
         parent = parent.parent_path()) {
        if (!something_at(parent)) continue;
        std::error_code ec;
        if (fs::is_directory(parent, ec)) return std::nullopt;  // and so is every one above
        if (holds(previous->paths, parent)) return parent;
        return std::nullopt;
    }
    return std::nullopt;
}

// The id of another installed product whose recorded paths hold the path, lie inside it or
// hold it inside them; none when no other product claims it.
std::optional<std::string> claimed_by_other(const State& state, std::string_view id,
                                            const fs::path& path) {
    for (const auto& [other, record] : state.installed) {
        if (other == id) continue;
        for (const auto& p : record.paths)
            if (meets_folder(p, path)) return other;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> program_folder() {
    auto target = install_target();
    if (!target) return std::nullopt;
    return target->parent_path();
}

bool meets_folder(const fs::path& path, const fs::path& folder) {
    return platform::same_path(path, folder) || path_is_below(path, folder) ||
           path_is_below(folder, path);
}

bool meets_folder_as_found(const fs::path& path, const fs::path& folder) {
    return meets_folder(path, folder) ||
           meets_folder(platform::final_path(path), platform::final_path(folder));
}

bool below_folder_as_found(const fs::path& path, const fs::path& folder) {
    return path_is_below(path, folder) ||
           path_is_below(platform::final_path(path), platform::final_path(folder));
}

std::vector<Format> chosen_formats(const State& state) {
    if (state.formats) return *state.formats;
    return {Format::clap, Format::vst3};
}

std::vector<std::string> format_words(const std::vector<Format>& formats) {
    std::vector<std::string> words;
    for (auto f : formats) words.emplace_back(format_word(f));
    return words;
}

bool part_is_fetched(const Part& part, const std::vector<std::string>& format_words) {
    return !part.format ||
           std::find(format_words.begin(), format_words.end(), *part.format) != format_words.end();
}

std::vector<ArchiveRef> archives_of_build(const Build& build,
                                          const std::vector<std::string>& format_words) {
    if (build.parts.empty()) return {{build.file, build.size, build.sha256}};
    std::vector<ArchiveRef> archives;
    for (const auto& part : build.parts)
        if (part_is_fetched(part, format_words))
            archives.push_back({part.file, part.size, part.sha256});
    return archives;
}

std::string rewrite_exec_line(std::string_view text, const fs::path& program) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("Exec="))
            out += "Exec=\"" + path_text(program) + "\"\n";
        else
            out.append(line).append("\n");
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

IoResult<void> remove_recorded_path(const fs::path& content, const fs::path& path) {
    if (something_at(path)) {
        if (auto removed = platform::remove_tree(path); !removed) return removed;
    }
    if (!path_is_below(path, content)) return {};
    for (auto parent = path.parent_path(); path_is_below(parent, content);
         parent = parent.parent_path()) {
        // A folder the user replaced by a link is theirs: it stays, even pointing at nothing.
        if (platform::is_link(parent)) break;
        // Only an emptied folder goes: a file standing there is a newer entry of that name.
        std::error_code ec;
        if (!fs::is_directory(parent, ec) || !fs::remove(parent, ec) || ec) break;
    }
    return {};
}

std::vector<fs::path> paths_to_remove(const Installation& installation, std::string_view id,
                                      const std::vector<fs::path>& paths) {
    std::vector<fs::path> removable;
    for (const auto& path : paths)
        if (in_managed_folder(installation.paths, path) &&
            !claimed_by_other(installation.state, id, path))
            removable.push_back(path);
    return removable;
}

std::vector<fs::path> paths_kept_outside(const Installation& installation, std::string_view id,
                                         const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    for (const auto& path : paths)
        if (!in_managed_folder(installation.paths, path) &&
            !claimed_by_other(installation.state, id, path) && something_at(path))
            kept.push_back(path);
    return kept;
}

namespace {

// How a path meets the program's own folder, as the refusals word it: it is that folder, lies in
// it, or holds it.
std::string_view relation_to_own_folder(const fs::path& path, const fs::path& folder) {
    if (below_folder_as_found(path, folder)) return "lies in";
    if (below_folder_as_found(folder, path)) return "holds";
    return "is";
}

}  // namespace

Error own_folder_refused(std::string_view done, std::string_view name, const fs::path& path,
                         const fs::path& folder) {
    return Error::custom(
        fmt::format("{} can't be {}: {} {} the folder of QEL Vantry itself, which renews itself "
                    "with update",
                    name, done, path_text(path), relation_to_own_folder(path, folder)));
}

Error held_by_other(std::string_view name, const fs::path& path, std::string_view holder) {
    return Error::custom(fmt::format("{} can't be installed: {} belongs to {}", name,
                                     path_text(path), short_id(holder)));
}

std::optional<std::string> holder_of_refusal(const Error& error, std::string_view name,
                                             const State& state) {
    const auto* custom = error.get<Error::Custom>();
    if (!custom) return std::nullopt;
    const std::string& text = custom->text;
    // The path between may hold any text; the holder is the installed product whose id ends it.
    if (!text.starts_with(fmt::format("{} can't be installed: ", name))) return std::nullopt;
    for (const auto& [id, record] : state.installed)
        if (text.ends_with(" belongs to " + short_id(id))) return id;
    return std::nullopt;
}

Error left_outside(const fs::path& path) {
    return Error::custom(
        fmt::format("{} was left in place: it lies outside the folders QEL Vantry manages now",
                    path_text(path)));
}

Error left_in_own_folder(const fs::path& path, const fs::path& folder) {
    return Error::custom(fmt::format(
        "{} was left in place: it {} the folder of QEL Vantry itself, which renews itself with "
        "update",
        path_text(path), relation_to_own_folder(path, folder)));
}

std::vector<LeftPath> left_paths(const std::vector<fs::path>& kept_outside,
                                 const std::vector<LeftInPlace>& not_deleted) {
    std::vector<LeftPath> left;
    for (const auto& path : kept_outside) left.push_back({path, std::nullopt});
    for (const auto& l : not_deleted) left.push_back({l.path, l.reason.message()});
    return left;
}

std::vector<LeftPath> left_in_place(const std::vector<Change>& changes) {
    std::vector<LeftPath> all;
    for (const auto& change : changes)
        for (const auto& l : change.left)
            if (std::none_of(all.begin(), all.end(), [&](const LeftPath& seen) {
                    return platform::same_path(seen.path, l.path);
                }))
                all.push_back(l);
    return all;
}

Status left_in_place_outcome(const std::vector<Change>& changes) {
    const auto all = left_in_place(changes);
    std::vector<std::string> outside, texts;
    for (const auto& l : all)
        if (!l.failure) outside.push_back(path_text(l.path));
    if (outside.size() == 1) {
        texts.push_back(left_outside(path_from_text(outside.front())).message());
    } else if (outside.size() > 1) {
        std::string names = outside.front();
        for (size_t i = 1; i < outside.size(); ++i)
            names += (i + 1 == outside.size() ? " and " : ", ") + outside[i];
        texts.push_back(names +
                        " were left in place: they lie outside the folders QEL Vantry manages now");
    }
    for (const auto& l : all)
        if (l.failure) texts.push_back(*l.failure);
    if (texts.empty()) return {};
    std::string text = texts.front();
    for (size_t i = 1; i < texts.size(); ++i) text += "; " + texts[i];
    return fail(Error::custom(std::move(text)));
}

Status record_change(Installation& installation) {
    if (auto hooked = before_step(ChangeStep::record, installation.paths.home / "state.json");
        !hooked)
        return hooked;
    return save_state(installation);
}

std::vector<LeftInPlace> close_change(Installation& installation, const Journal& journal) {
    (void)before_step(ChangeStep::finish, journal_path(installation.paths.home));
    auto left = finish_change(installation.paths, journal);
    if (!left.empty()) {
        std::vector<fs::path> paths;
        for (const auto& l : left) paths.push_back(l.path);
        // Should this save fail, the journal stays and the next start records them.
        if (keep_left_in_place(installation.state, journal, paths) && !save_state(installation))
            return left;
    }
    // A journal that stays is finished again by the next start, which changes nothing.
    (void)end_change(installation.paths);
    return left;
}

Result<Change> install_build(Installation& installation, const Product& product,
                             const Version& version, const Build& build, bool kept) {
    auto change = install_build(installation, product, version, build, kept,
                                chosen_formats(installation.state));
    // Installed with every chosen format, it no longer waits to be installed again for one. Should
    // this fail, it is only installed once more later.
    if (change) (void)drop_pending_reinstall(installation.paths.home, product.id);
    return change;
}

Result<Change> install_build(Installation& installation, const Product& product,
                             const Version& version, const Build& build, bool kept,
                             const std::vector<Format>& formats) {
    if (auto refused = app_folder_refused(product)) return fail(std::move(*refused));
    auto archives = archives_of_build(build, format_words(formats));

    // The staging folder is the program's own, named after the product and version when those
    // make one plain name (a plug-in called Con.Verb or a version 1.0-x/y stage elsewhere); the
    // name is a folder of the user's only for apps, judged above. The fallback
    // holds no '-', so it never meets another product's "{name}-{version}".
    auto staging = own_place(installation.paths.home / "staging",
                             product.name + "-" + version.version, "product", {"", ".menu"});
    auto menu_copy = staging;
    menu_copy += ".menu";
    remove_path(staging);
    remove_path(menu_copy);

    Status outcome;
    std::vector<Planned> planned;
    std::vector<fs::path> unpacked;  // relative to the staging folder
    for (const auto& archive : archives) {
        auto downloaded = download_archive(installation, archive);
        if (!downloaded) return fail(downloaded.error());
        auto done =
            unpack_archive(*downloaded, staging, platform::AfterReading::discarded, &unpacked);
        remove_path(*downloaded);
        if (!done) {
            outcome = done;
            break;
        }
    }

    if (outcome) {
        auto root = single_root(staging);
        if (auto listing = platform::list_folder(root); !listing) {
            outcome = fail(io_error_at(root, listing.error()));
        } else {
            switch (product.kind) {
                case Kind::content:
                    outcome = plan_content(installation, product, root, planned);
                    break;
                case Kind::plugin:
                    outcome = plan_plugin(installation, product, root, formats, planned);
                    break;
                default:
                    outcome = plan_app(installation, product, root, menu_copy, planned);
                    break;
            }
        }
    }

    // What the change will do is written down before anything is touched: a path another
    // product owns is never replaced, and a backup left by an earlier run must be out of the way.
    auto& installed = installation.state.installed;
    std::optional<Installed> previous;
    if (auto it = installed.find(product.id); it != installed.end()) previous = it->second;
    Journal journal;
    std::vector<fs::path> sources;
    std::vector<fs::path> set_aside;
    const auto own_folder = program_folder();
    for (const auto& p : planned) {
        if (!outcome) break;
        if (auto refused = refused_at_destination(product, p, staging, unpacked)) {
            outcome = fail(std::move(*refused));
            break;
        }
        // The program's own folder is renewed only by its self-update.
        if (own_folder && meets_folder_as_found(p.destination, *own_folder)) {
            outcome =
                fail(own_folder_refused("installed", product.name, p.destination, *own_folder));
            break;
        }
        // A path the product's own record holds is placed again, whoever else records it too
        // (two records written that way before the refusal); only a new one is refused.
        const bool held =
            previous &&
            std::any_of(previous->paths.begin(), previous->paths.end(), [&](const fs::path& old) {
                return platform::same_path(old, p.destination);
            });
        if (auto other = held ? std::nullopt
                              : claimed_by_other(installation.state, product.id, p.destination)) {
            outcome = fail(held_by_other(product.name, p.destination, *other));
            break;
        }
        // An old entry of the product that the new one needs as a folder (a file that became a
        // folder) is moved aside first, as every replaced entry is; nothing comes in for it.
        if (auto old = old_file_in_the_way(previous, p.destination);
            old && !holds(set_aside, *old)) {
            outcome = clear_backup(*old);
            if (!outcome) break;
            journal.placements.push_back({*old, true});
            sources.emplace_back();
            set_aside.push_back(*old);
        }
        bool replaces = something_at(p.destination);
        if (replaces) outcome = clear_backup(p.destination);
        journal.placements.push_back({p.destination, replaces});
        sources.push_back(p.source);
    }

    std::vector<fs::path> placed;
    for (const auto& p : journal.placements)
        if (!holds(set_aside, p.destination)) placed.push_back(p.destination);
    Installed record{version.version, kept, placed};
    // Old paths outside the folders managed now are never deleted; they stay recorded.
    std::vector<fs::path> kept_outside;
    if (outcome) {
        if (previous) {
            // An old path that a new entry replaces, that was moved aside for one, or that lies
            // inside one (a folder that became a file) goes with the backup, never by itself: it
            // names what the new entry holds now.
            std::vector<fs::path> dropped;
            for (const auto& old : previous->paths)
                if (!holds(placed, old) && !holds(set_aside, old) &&
                    std::none_of(placed.begin(), placed.end(),
                                 [&](const fs::path& p) { return path_is_below(old, p); }))
                    dropped.push_back(old);
            journal.removals = paths_to_remove(installation, product.id, dropped);
            kept_outside = paths_kept_outside(installation, product.id, dropped);
            record.paths.insert(record.paths.end(), kept_outside.begin(), kept_outside.end());
        }
        journal.records.push_back({product.id, record, previous});
        outcome = begin_change(installation.paths, journal);
        if (outcome) {
            outcome = place_planned(journal, sources);
            if (!outcome) (void)end_change(installation.paths);
        }
    }

    remove_path(staging);
    remove_path(menu_copy);
    if (!outcome) return fail(outcome.error());

    // Recorded before the replaced files go: a failed save puts the previous files back.
    installed[product.id] = record;
    if (auto saved = record_change(installation); !saved) {
        if (previous)
            installed[product.id] = *previous;
        else
            installed.erase(product.id);
        undo_change(installation.paths, journal);
        (void)end_change(installation.paths);
        return fail(saved.error());
    }
    auto not_deleted = close_change(installation, journal);
    return Change{product.id, product.name,
                  previous ? std::optional<std::string>(previous->version) : std::nullopt,
                  version.version, left_paths(kept_outside, not_deleted)};
}

}  // namespace vantry
