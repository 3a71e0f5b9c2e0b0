#include "installation.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "build_config.hpp"
#include "hex.hpp"
#include "installer/journal.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"

namespace vantry {
namespace fs = std::filesystem;

Status settle_home(const Paths& paths, State& state, const HomeLock&) {
    // A change a stopped run left in the middle is finished or undone first: its backups are
    // ".qel-old" entries that the sweep would otherwise delete.
    if (auto recovered = recover_change(paths, state); !recovered) return recovered;
    remove_leftovers(paths.clap);
    remove_leftovers(paths.vst3);
    remove_leftovers(paths.apps);
    remove_stray_incoming(paths, state);
    remove_transfer_leftovers(paths.home);
    return {};
}

Result<State> load_settled_state(const Paths& paths, const HomeLock& lock) {
    auto state = load_state(paths.home);
    if (!state) return fail(state.error());
    if (auto settled = settle_home(paths, *state, lock); !settled) return fail(settled.error());
    return state;
}

Result<Installation> open_installation(Paths paths, Client client, const HomeLock& lock) {
    // An empty home is the current folder, which exists.
    std::error_code ec;
    if (!paths.home.empty()) fs::create_directories(paths.home, ec);
    if (ec) return fail(Error::io(IoError::from_error_code(ec), path_text(paths.home)));

    auto state = load_state(paths.home);
    if (!state) return fail(state.error());

    if (state->install_id.empty()) {
        std::array<std::byte, 16> id{};
        platform::random_bytes(id);
        state->install_id = to_hex(id);
    }

    if (auto settled = settle_home(paths, *state, lock); !settled) return fail(settled.error());

    Installation installation{std::move(*state),
                              std::move(paths),
                              std::move(client),
                              {std::string(build::trusted_key)},
                              std::nullopt};
    if (auto saved = save_state(installation); !saved) return fail(saved.error());
    return installation;
}

void remove_transfer_leftovers(const fs::path& home) {
    // The temporary files of saves (state, journal, feedback) that a stopped run left; the
    // feedback conversation may save while another run holds the home folder, so a file of a
    // process that still runs is left alone.
    if (auto files = platform::list_folder(home))
        for (const auto& file : *files)
            if (platform::is_temporary_leftover(file)) (void)platform::remove_tree(file);
    // Downloads and staging are used only under the home folder's lock, which this run holds, and
    // the journal that might have needed them is settled: whatever stands there, a finished
    // archive included, is a stopped run's remains. Only a download still being written by a
    // process that runs is left to it. A link in their place (a user short of space pointing
    // them at another drive) is never followed: what it points at is the user's, and the program
    // deletes there only what an install writes and removes itself.
    const fs::path downloads = home / "downloads";
    if (!platform::is_link(downloads)) {
        auto entries = platform::list_folder(downloads);
        for (const auto& entry : entries ? *entries : std::vector<fs::path>{}) {
            bool temporary = path_text(entry.filename()).ends_with(".partial");
            if (!temporary || platform::is_temporary_leftover(entry))
                (void)platform::remove_tree(entry);
        }
    }
    if (!platform::is_link(home / "staging")) (void)platform::remove_tree(home / "staging");
}

namespace {

constexpr std::string_view incoming_ending = ".qel-new";
constexpr std::string_view backup_ending = ".qel-old";

// Removes the entries of a folder named "<name><ending>", for each ending given, whose <name> is
// wanted.
template <class Wanted>
void remove_strays_in(const fs::path& folder, std::initializer_list<std::string_view> endings,
                      const Wanted& wanted) {
    std::vector<fs::path> strays;
    auto entries = platform::list_folder(folder);
    for (const auto& entry : entries ? *entries : std::vector<fs::path>{}) {
        auto name = path_text(entry.filename());
        for (auto ending : endings)
            if (name.size() > ending.size() && name.ends_with(ending) &&
                wanted(std::string_view(name).substr(0, name.size() - ending.size()))) {
                strays.push_back(entry);
                break;
            }
    }
    for (const auto& stray : strays) (void)platform::remove_tree(stray);
}

}  // namespace

void remove_stray_incoming(const Paths& paths, const State& state) {
    // Beside the recorded paths: each folder is listed once, however many files it holds.
    std::map<fs::path, std::set<std::string, std::less<>>> recorded;
    for (const auto& [id, record] : state.installed)
        for (const auto& path : record.paths)
            recorded[path.parent_path()].insert(path_text(path.filename()));
    for (const auto& [folder, names] : recorded) {
        // One check a folder: its names share it. The backups matter in the presets and content
        // folders, which the sweep of whole folders leaves alone.
        if (!in_managed_folder(paths, folder / *names.begin())) continue;
        remove_strays_in(folder, {incoming_ending, backup_ending},
                         [&](std::string_view name) { return names.contains(name); });
    }
    // New plug-ins, which no record names yet, by the endings the installer places.
    remove_strays_in(paths.clap, {incoming_ending}, [](std::string_view name) {
        return name.ends_with(".clap") || name.ends_with(".control-map.json");
    });
    remove_strays_in(paths.vst3, {incoming_ending},
                     [](std::string_view name) { return name.ends_with(".vst3"); });
}

void remove_leftovers(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (!path_text(entry.filename()).ends_with(".qel-old")) continue;
        // A link is removed itself, never what it points to; what is in use stays.
        (void)platform::remove_tree(entry);
    }
}

}  // namespace vantry
