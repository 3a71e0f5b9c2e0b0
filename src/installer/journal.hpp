#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "paths.hpp"
#include "state.hpp"

namespace vantry {

// What one change of the installed files is about to do, written beside state.json before the
// first file is touched. A run stopped in the middle leaves it behind, and the next start uses it
// to finish the change (when state.json already records it) or to undo it.
struct Journal {
    // A product's record as state.json holds it once the change is recorded (none: removed), and
    // as it held it before: a path that cannot be deleted goes back to the product that held it.
    struct Record {
        std::string id;
        std::optional<Installed> installed;
        std::optional<Installed> before;
    };
    // A destination a staged entry is moved to; `replaces` when something stood there before.
    struct Placement {
        std::filesystem::path destination;
        bool replaces = false;
    };
    std::vector<Record> records;
    std::vector<Placement> placements;
    std::vector<std::filesystem::path> removals;  // deleted once the change is recorded
};

// "<home>/journal.json".
std::filesystem::path journal_path(const std::filesystem::path& home);

// Writes the journal; nothing has been touched when this fails.
Status begin_change(const Paths& paths, const Journal& journal);

// Moves each staged entry to its planned destination, in order; a placement without a source
// only moves the old entry aside (it stands where a new folder goes). The first failure puts back
// everything placed so far and is returned; the journal then describes nothing left to undo.
Status place_planned(const Journal& journal, const std::vector<std::filesystem::path>& sources);

// Whether state.json's records are those the change leaves and every destination stands.
bool change_is_recorded(const State& state, const Journal& journal);

// Puts back what the placements replaced, newest first, and removes what they added.
void undo_change(const Paths& paths, const Journal& journal);

// A path a change dropped from its record that is still there, and why it is.
struct LeftInPlace {
    std::filesystem::path path;
    Error reason;
};

// Deletes the backups of the placements and the paths the change no longer needs; returns the
// removals that could not be deleted, in order.
std::vector<LeftInPlace> finish_change(const Paths& paths, const Journal& journal);

// Deletes the journal: the change is over. Fails when it stays, since a later start would
// otherwise act on it again.
Status end_change(const Paths& paths);

// The records a change leaves once its deletions are done: each as the journal has it, with the
// removals in `left` that the product held before put back at its end (as a product whose
// deletion failed keeps them). Returns whether the state changed.
bool keep_left_in_place(State& state, const Journal& journal,
                        const std::vector<std::filesystem::path>& left);

// At start, before leftovers are swept: finishes or undoes a change that a stopped run left in
// the middle, according to the state just loaded, then deletes its journal. What the finish
// could not delete stays recorded: the state is saved with it before the journal goes. An
// unreadable journal is deleted without acting on it.
Status recover_change(const Paths& paths, State& state);

// Whether the path, as written, lies below one of the folders the program places products into:
// the only places where recorded paths are ever placed or removed. Links inside are looked
// through for both; a link at the path itself is removed as a link.
bool in_managed_folder(const Paths& paths, const std::filesystem::path& path);

}  // namespace vantry
