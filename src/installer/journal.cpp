#include "installer/journal.hpp"

#include <algorithm>

#include "atomic_file.hpp"
#include "installer/install_build.hpp"
#include "installer/place.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

// A product's record in the journal, read apart from state.json's own reader.
struct RecordDoc {
    std::string version;
    bool kept = false;
    std::vector<fs::path> paths;
};

struct EntryDoc {
    std::string id;
    std::optional<RecordDoc> installed;
    std::optional<RecordDoc> before;  // absent in journals of earlier versions
};

}  // namespace

namespace json {

template <>
struct Reader<RecordDoc> {
    static Read<RecordDoc> read(const Value& v) {
        RecordDoc out;
        Fields f("struct Installed");
        f.required("version", out.version).required("kept", out.kept).required("paths", out.paths);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

template <>
struct Reader<EntryDoc> {
    static Read<EntryDoc> read(const Value& v) {
        EntryDoc out;
        Fields f("struct Record");
        f.required("id", out.id)
            .required("installed", out.installed)
            .optional("before", out.before);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

template <>
struct Reader<Journal::Placement> {
    static Read<Journal::Placement> read(const Value& v) {
        Journal::Placement out;
        Fields f("struct Placement");
        f.required("destination", out.destination).required("replaces", out.replaces);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

}  // namespace json

namespace {

struct JournalDoc {
    std::vector<EntryDoc> records;
    std::vector<Journal::Placement> placements;
    std::vector<fs::path> removals;
};

}  // namespace

namespace json {

template <>
struct Reader<JournalDoc> {
    static Read<JournalDoc> read(const Value& v) {
        JournalDoc out;
        Fields f("struct Journal");
        f.required("records", out.records)
            .required("placements", out.placements)
            .required("removals", out.removals);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

}  // namespace json

namespace {

nlohmann::ordered_json path_list(const std::vector<fs::path>& paths) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : paths) list.push_back(path_text(p));
    return list;
}

nlohmann::ordered_json record_json(const std::optional<Installed>& record) {
    if (!record) return nullptr;
    return {
        {"version", record->version}, {"kept", record->kept}, {"paths", path_list(record->paths)}};
}

std::optional<Installed> from_doc(std::optional<RecordDoc>& doc) {
    if (!doc) return std::nullopt;
    return Installed{std::move(doc->version), doc->kept, std::move(doc->paths)};
}

std::string write_journal(const Journal& journal) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const auto& record : journal.records)
        records.push_back({{"id", record.id},
                           {"installed", record_json(record.installed)},
                           {"before", record_json(record.before)}});
    nlohmann::ordered_json placements = nlohmann::ordered_json::array();
    for (const auto& placement : journal.placements)
        placements.push_back(
            {{"destination", path_text(placement.destination)}, {"replaces", placement.replaces}});
    nlohmann::ordered_json doc = {{"records", std::move(records)},
                                  {"placements", std::move(placements)},
                                  {"removals", path_list(journal.removals)}};
    return json::pretty(doc);
}

std::optional<Journal> read_journal(std::string_view bytes) {
    auto doc = json::read_document<JournalDoc>(bytes);
    if (!doc) return std::nullopt;
    Journal journal;
    for (auto& entry : doc->records)
        journal.records.push_back(
            {std::move(entry.id), from_doc(entry.installed), from_doc(entry.before)});
    journal.placements = std::move(doc->placements);
    journal.removals = std::move(doc->removals);
    return journal;
}

// The companions a save leaves beside the journal; none of them is ever read.
std::vector<fs::path> journal_files(const fs::path& home) {
    auto file = journal_path(home);
    return {file, previous_copy(file), platform::temporary_path(file)};
}

}  // namespace

fs::path journal_path(const fs::path& home) {
    return home / "journal.json";
}

Status begin_change(const Paths& paths, const Journal& journal) {
    if (auto hooked = before_step(ChangeStep::journal, journal_path(paths.home)); !hooked)
        return hooked;
    return save_json_atomically(journal_path(paths.home), write_journal(journal));
}

Status place_planned(const Journal& journal, const std::vector<fs::path>& sources) {
    for (size_t i = 0; i < journal.placements.size(); ++i) {
        const auto& destination = journal.placements[i].destination;
        // No source: an old entry that only moves aside for what comes in below its name.
        auto moved =
            sources[i].empty() ? move_aside(destination) : move_into_place(sources[i], destination);
        if (!moved) {
            for (size_t k = i; k-- > 0;)
                put_back(journal.placements[k].destination, journal.placements[k].replaces);
            return moved;
        }
    }
    return {};
}

namespace {

bool holds(const std::vector<fs::path>& paths, const fs::path& path) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const fs::path& p) { return platform::same_path(p, path); });
}

// The record the change leaves for a product before any path it could not delete is put back:
// none for a removed product, unless paths are to be put back into it.
std::optional<Installed> base_record(const Journal::Record& record) {
    if (record.installed) return record.installed;
    if (record.before) return Installed{record.before->version, record.before->kept, {}};
    return std::nullopt;
}

// The record the change leaves for a product, with the given paths it could not delete.
std::optional<Installed> record_with(const Journal::Record& record,
                                     const std::vector<fs::path>& left) {
    if (left.empty()) return record.installed;
    auto kept = base_record(record);
    if (kept) kept->paths.insert(kept->paths.end(), left.begin(), left.end());
    return kept;
}

// Whether a state record is the one the change leaves, perhaps with removals it could not delete
// put back at its end.
bool leaves(const std::optional<Installed>& now, const Journal::Record& record,
            const std::vector<fs::path>& removals) {
    if (now == record.installed) return true;
    // The record as it was before the change is the change not recorded, even where it reads as
    // one whose every deletion failed: undoing it then changes nothing that was deleted.
    if (now == record.before) return false;
    const auto base = base_record(record);
    if (!now || !base || base->version != now->version || base->kept != now->kept) return false;
    const auto own = base->paths.size();
    if (now->paths.size() <= own ||
        !std::equal(base->paths.begin(), base->paths.end(), now->paths.begin()))
        return false;
    return std::all_of(now->paths.begin() + own, now->paths.end(),
                       [&](const fs::path& p) { return holds(removals, p); });
}

}  // namespace

bool change_is_recorded(const State& state, const Journal& journal) {
    for (const auto& record : journal.records) {
        auto it = state.installed.find(record.id);
        std::optional<Installed> now;
        if (it != state.installed.end()) now = it->second;
        if (!leaves(now, record, journal.removals)) return false;
    }
    return std::all_of(journal.placements.begin(), journal.placements.end(),
                       [](const Journal::Placement& p) { return something_at(p.destination); });
}

void undo_change(const Paths& paths, const Journal& journal) {
    const auto own_folder = program_folder();
    for (auto it = journal.placements.rbegin(); it != journal.placements.rend(); ++it) {
        if (!it->replaces && !in_managed_folder(paths, it->destination)) continue;
        // No install places into the registered program's folder, whatever an older or damaged
        // journal says: only the program file a stopped self-update moved aside is put back.
        if (own_folder && meets_folder_as_found(it->destination, *own_folder) &&
            !(it->replaces && below_folder_as_found(it->destination, *own_folder)))
            continue;
        put_back(it->destination, it->replaces);
        // A file this change added to the content folder leaves no empty folders behind.
        if (!it->replaces) (void)remove_recorded_path(paths.content, it->destination);
    }
}

std::vector<LeftInPlace> finish_change(const Paths& paths, const Journal& journal) {
    for (const auto& placement : journal.placements) {
        remove_path(incoming_name(placement.destination));
        if (something_at(placement.destination)) {
            auto backup = leftover_name(placement.destination);
            if (something_at(backup)) remove_path(backup);  // one still in use stays for the sweep
        }
    }
    std::vector<LeftInPlace> left;
    const auto own_folder = program_folder();
    for (const auto& path : journal.removals) {
        if (!in_managed_folder(paths, path)) continue;
        // The registered program is renewed by its self-update alone: a record that holds its
        // folder (placed there by an earlier version) keeps it, whatever change drops it.
        if (own_folder && meets_folder_as_found(path, *own_folder) && something_at(path))
            left.push_back({path, left_in_own_folder(path, *own_folder)});
        else if (auto hooked = before_step(ChangeStep::remove, path); !hooked)
            left.push_back({path, hooked.error()});
        else if (auto removed = remove_recorded_path(paths.content, path); !removed)
            left.push_back({path, Error::io(removed.error(), path_text(path))});
    }
    return left;
}

Status end_change(const Paths& paths) {
    for (const auto& file : journal_files(paths.home)) {
        if (!something_at(file)) continue;
        if (auto removed = platform::remove_tree(file); !removed)
            return fail(Error::io(removed.error(), path_text(file)));
    }
    return {};
}

bool keep_left_in_place(State& state, const Journal& journal, const std::vector<fs::path>& left) {
    bool changed = false;
    for (const auto& record : journal.records) {
        auto it = state.installed.find(record.id);
        std::vector<fs::path> own;
        for (const auto& path : left) {
            // Journals of earlier versions name no record before: a path the state still lists
            // for the product is its own.
            bool held = record.before
                            ? holds(record.before->paths, path)
                            : it != state.installed.end() && holds(it->second.paths, path);
            if (held) own.push_back(path);
        }
        auto wanted = record_with(record, own);
        std::optional<Installed> now;
        if (it != state.installed.end()) now = it->second;
        if (now == wanted) continue;
        changed = true;
        if (wanted)
            state.installed[record.id] = std::move(*wanted);
        else
            state.installed.erase(record.id);
    }
    return changed;
}

Status recover_change(const Paths& paths, State& state) {
    if (auto text = platform::read_file(journal_path(paths.home))) {
        if (auto journal = read_journal(*text)) {
            if (change_is_recorded(state, *journal)) {
                std::vector<fs::path> left;
                for (auto& l : finish_change(paths, *journal)) left.push_back(std::move(l.path));
                // The state is saved before the journal goes, so that a path still in place is
                // never left unrecorded.
                if (keep_left_in_place(state, *journal, left)) {
                    if (auto saved =
                            save_json_atomically(paths.home / "state.json", write_state(state));
                        !saved)
                        return saved;
                }
            } else {
                undo_change(paths, *journal);
            }
        }
    }
    return end_change(paths);
}

bool in_managed_folder(const Paths& paths, const fs::path& path) {
    // Judged by the path as written, the rule the installer places by: a folder inside a managed
    // folder that the user replaced by a link (a sound library moved to another drive) is written
    // through, so it is deleted through as well. Deleting never follows a link at the recorded
    // path itself (the link goes, never what it points at), and a path written outside every
    // managed folder (one that moved) is left alone.
    auto below = [&](const fs::path& folder) {
        return !folder.empty() && path_is_below(path, folder);
    };
    for (const fs::path* folder :
         {&paths.clap, &paths.vst3, &paths.presets, &paths.apps, &paths.content})
        if (below(*folder)) return true;
    return paths.menu && below(*paths.menu);
}

}  // namespace vantry
