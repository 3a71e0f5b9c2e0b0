#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "home_lock.hpp"
#include "index/records.hpp"
#include "paths.hpp"
#include "service/client.hpp"
#include "state.hpp"

namespace vantry {

// The opened local context of one run: owned by the one thread that opened it.
struct Installation {
    State state;
    Paths paths;
    Client client;
    std::vector<std::string> trusted_keys;  // index-signing public keys, standard base64
    std::optional<Index> index;             // the index accepted in this run
};

// Creates the home folder, loads the state settled by settle_home, gives the installation its id
// the first time and writes the state back. Only the holder of the home folder's lock opens one:
// a run that works under another's lock (the machine set-up) never does.
Result<Installation> open_installation(Paths paths, Client client, const HomeLock& lock);

// What whoever takes the home folder's lock does before it reads the state to work on it: finishes
// or undoes a change a stopped holder left in the middle (saving the state when that changes it),
// then sweeps what stopped holders left: ".qel-old" entries of the plug-in and app folders, stray
// ".qel-new" copies and backups beside recorded paths, and the leftovers of downloads and staging.
// A command does it when it opens its installation, the window's worker before every job.
Status settle_home(const Paths& paths, State& state, const HomeLock& lock);

// load_state, then settle_home: the state as the holder of the lock may work on it.
Result<State> load_settled_state(const Paths& paths, const HomeLock& lock);

// Deletes the entries of a folder whose names end in ".qel-old". Never fails: what cannot be
// deleted (because it is in use) stays for a later start.
void remove_leftovers(const std::filesystem::path& folder);

// Deletes what stopped runs left in the home folder: everything in "downloads" (finished archives
// too) but a download that a running process is still writing, the "staging" folder, and the
// temporary files of saves. A link (or junction) standing in place of "downloads" or "staging" is
// left as it is and never followed: nothing it points at is deleted. Runs under the home folder's
// lock, once the journal is settled. Never fails.
void remove_transfer_leftovers(const std::filesystem::path& home);

// Deletes the copies a stopped change left under their incoming names ("<destination>.qel-new")
// and the backups it left under their leftover names ("<destination>.qel-old"), once no journal
// names them any more: beside the paths the state records in any managed folder (presets and
// content included), and incoming copies beside CLAP and VST3 plug-ins in their folders. Nothing
// else with those endings is touched. Never fails.
void remove_stray_incoming(const Paths& paths, const State& state);

}  // namespace vantry
