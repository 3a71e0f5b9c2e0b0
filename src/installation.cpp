#include "installation.hpp"

#include <array>
#include <cstddef>
#include <system_error>

#include "build_config.hpp"
#include "hex.hpp"
#include "installer/journal.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"

namespace vantry {
namespace fs = std::filesystem;

Result<Installation> open_installation(Paths paths, Client client) {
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

    // A change a stopped run left in the middle is finished or undone first: its backups are
    // ".qel-old" entries that the sweep would otherwise delete.
    if (auto recovered = recover_change(paths, *state); !recovered) return fail(recovered.error());

    remove_leftovers(paths.clap);
    remove_leftovers(paths.vst3);
    remove_leftovers(paths.apps);
    remove_transfer_leftovers(paths.home);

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
    std::error_code ec;
    fs::directory_iterator files(home, ec);
    for (; !ec && files != fs::directory_iterator(); files.increment(ec))
        if (platform::is_temporary_leftover(files->path()))
            (void)platform::remove_tree(files->path());
    // Only this run uses the home folder's downloads and staging: what stands there is a stopped
    // run's remains.
    ec.clear();
    fs::directory_iterator downloads(home / "downloads", ec);
    for (; !ec && downloads != fs::directory_iterator(); downloads.increment(ec))
        if (path_text(downloads->path().filename()).ends_with(".partial"))
            (void)platform::remove_tree(downloads->path());
    (void)platform::remove_tree(home / "staging");
}

void remove_leftovers(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const fs::path entry = it->path();
        if (!path_text(entry.filename()).ends_with(".qel-old")) continue;
        // A link is removed itself, never what it points to; what is in use stays.
        (void)platform::remove_tree(entry);
    }
}

}  // namespace vantry
