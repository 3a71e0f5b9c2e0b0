#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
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

// Creates the home folder, loads the state, gives the installation its id the first time,
// finishes or undoes a change a stopped run left in the middle, sweeps ".qel-old" leftovers
// from the plug-in and app folders, stray ".qel-new" copies and the leftovers of downloads and
// staging, and writes the state back.
Result<Installation> open_installation(Paths paths, Client client);

// Deletes the entries of a folder whose names end in ".qel-old". Never fails: what cannot be
// deleted (because it is in use) stays for a later start.
void remove_leftovers(const std::filesystem::path& folder);

// Deletes what stopped runs left in the home folder: everything in "downloads" (finished archives
// too) but a download that a running process is still writing, the "staging" folder, and the
// temporary files of saves. Runs under the home folder's lock, once the journal is settled.
// Never fails.
void remove_transfer_leftovers(const std::filesystem::path& home);

// Deletes the copies a stopped change left under their incoming names ("<destination>.qel-new")
// and no journal names any more: beside the paths the state records, and beside CLAP and VST3
// plug-ins in their folders. Nothing else with that ending is touched. Never fails.
void remove_stray_incoming(const Paths& paths, const State& state);

}  // namespace vantry
