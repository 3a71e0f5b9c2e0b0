#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "format.hpp"

namespace vantry {

struct Installation;

// One installed product.
struct Installed {
    std::string version;
    bool kept = false;  // installed at a version the user named: never offered an update
    std::vector<std::filesystem::path> paths;  // every file and folder placed, in order

    bool operator==(const Installed&) const = default;
};

// The program's memory between runs, kept in state.json in the home folder.
struct State {
    std::string install_id;
    std::optional<std::uint64_t> last_sequence;
    std::map<std::string, Installed> installed;  // by product id, ascending
    std::optional<std::vector<Format>> formats;  // none until the user has chosen

    bool operator==(const State&) const = default;
};

// The state file's text: two-space layout, keys in declared order, no final line end.
std::string write_state(const State& state);

// The state held in a file, or none when the file is missing or breaks any reading rule.
std::optional<State> read_state_file(const std::filesystem::path& path);
// The same rules applied to bytes.
std::optional<State> parse_state(std::string_view bytes);

// Loads <home>/state.json, falling back to state.json.previous; a state.json whose content does
// not read as a state, with no readable copy, is moved aside to state.json.broken and the state
// starts fresh. A file that exists but cannot be read at all is an `Io` error and changes nothing.
Result<State> load_state(const std::filesystem::path& home);

// Writes the installation's state to <home>/state.json through save_json_atomically.
Status save_state(const Installation& installation);

}  // namespace vantry
