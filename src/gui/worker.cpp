#include "gui/worker.hpp"

#include <fmt/format.h>

#include "feedback/context.hpp"
#include "gui/service_host.hpp"
#include "home_lock.hpp"
#include "installer/formats_change.hpp"
#include "installer/install_build.hpp"
#include "installer/operations.hpp"
#include "installer/self_update.hpp"
#include "paths.hpp"
#include "platform/platform_word.hpp"
#include "service/client.hpp"
#include "service/refresh.hpp"
#include "setup/machine_setup.hpp"
#include "setup/registration.hpp"
#include "setup/removal.hpp"
#include "setup/system_platform.hpp"
#include "state.hpp"

namespace vantry::gui {

struct ServiceWorker::Outcome {
    std::optional<std::string> problem;
    std::optional<std::string> notice;

    static Outcome fail(const Error& error) { return {error.message(), std::nullopt}; }
    static Outcome say(std::string text) { return {std::nullopt, std::move(text)}; }
};

ServiceWorker::ServiceWorker(Installation installation, Sender<WorkerMessage> messages,
                             Repaint repaint, Platform& platform)
    : installation_(std::move(installation)),
      messages_(std::move(messages)),
      repaint_(std::move(repaint)),
      platform_(platform) {}

void ServiceWorker::send(WorkerMessage message) {
    // A window that is gone is noticed when the next job is awaited.
    (void)messages_.send(std::move(message));
    if (repaint_) repaint_();
}

void ServiceWorker::busy(std::string text,
                         std::optional<std::pair<std::uint32_t, std::uint32_t>> progress) {
    send(message::Busy{Busy{std::move(text), progress}});
}

void ServiceWorker::register_quietly() {
    if (install_target(platform_) && !is_installed_copy(platform_) &&
        needed_machine_setup(installation_.paths, platform_).empty()) {
        (void)install_for_user(platform_);
    }
}

// The command line may have changed state.json while the window was open, or been stopped in the
// middle of a change: each job starts from what is on disk, settled as every holder of the lock
// settles it, so that neither loses the other's changes.
Status ServiceWorker::reread_state(const HomeLock& lock) {
    auto state = load_settled_state(installation_.paths, lock);
    if (!state) return fail(state.error());
    installation_.state = std::move(*state);
    return {};
}

void ServiceWorker::run(const Job& job) {
    // Once everything is removed the removed screen is final: no job touches the disk again
    // (there is no home to lock, and saving a state would make one).
    if (removed_) return finish({});
    // The home folder is this process's only while a job runs: the command line can run between
    // jobs, and a job waits for a command that is running.
    std::optional<HomeLock> lock;
    {
        // The home this worker opened is never made again: gone, it was removed with the program
        // (by the command line's `uninstall`), and so are its products. A removal that stopped
        // part-way left a home: the job finishes it and starts afresh.
        LockWait wait;
        wait.used_before = true;
        auto taken = lock_home(installation_.paths.home, wait);
        if (!taken) {
            if (is_home_removed(taken.error(), installation_.paths.home)) {
                removed_ = true;
                installation_.state.installed.clear();
            }
            return finish(Outcome::fail(taken.error()));
        }
        lock.emplace(std::move(*taken));
        if (!lock->fresh()) {
            if (auto read = reread_state(*lock); !read) return finish(Outcome::fail(read.error()));
        }
        // A removal had stopped part-way and this job (or the feedback worker) finished it: the
        // window goes on with a new home, as the next command would.
        if (lock->fresh() || installation_.state.install_id.empty()) {
            auto opened = open_installation(installation_.paths, installation_.client, *lock);
            if (!opened) {
                installation_.state = State{};
                return finish(Outcome::fail(opened.error()));
            }
            installation_ = std::move(*opened);
            last_check_.reset();
        }
    }
    Outcome outcome = std::visit(
        [&](const auto& j) -> Outcome {
            using J = std::decay_t<decltype(j)>;
            if constexpr (std::is_same_v<J, job::Refresh>) return refresh_job();
            if constexpr (std::is_same_v<J, job::SetUp>) return set_up_job();
            if constexpr (std::is_same_v<J, job::Formats>) return formats_job(j.formats);
            if constexpr (std::is_same_v<J, job::UpdateAll>) return update_all_job();
            if constexpr (std::is_same_v<J, job::Install>) return install_job(j.id);
            if constexpr (std::is_same_v<J, job::Remove>) return remove_job(j.id);
            if constexpr (std::is_same_v<J, job::RemoveEverything>)
                return remove_everything_job(*lock);
        },
        job);
    finish(std::move(outcome));
}

// The problem a job that went through every product ends with when paths were left in place.
ServiceWorker::Outcome ServiceWorker::left_in_place_problem(const std::vector<Change>& changes) {
    if (auto left = left_in_place_outcome(changes); !left) return Outcome::fail(left.error());
    return {};
}

// Every job ends alike: its problem or notice, then the snapshot, then Idle.
void ServiceWorker::finish(Outcome outcome) {
    if (outcome.problem) {
        send(message::Problem{std::move(*outcome.problem)});
    } else if (outcome.notice) {
        send(message::Notice{std::move(*outcome.notice)});
    }
    send(message::Snapshot{build_snapshot(installation_, last_check_, removed_, platform_)});
    send(message::Idle{});
}

ServiceWorker::Outcome ServiceWorker::refresh_job() {
    busy("Looking for updates…");
    auto outcome = refresh(installation_);
    if (!outcome) return Outcome::fail(outcome.error());
    if (outcome->offline) {
        return Outcome::say(service_host() + " can't be reached: check the internet connection");
    }
    last_check_ = std::chrono::system_clock::now();
    auto target = install_target(platform_);
    if (!target || !is_installed_copy(platform_)) return {};
    auto offered = newest_own_version(installation_);
    if (!offered || offered->version.version == remembered_update_) return {};
    busy(fmt::format("Updating QEL Vantry to {}…", offered->version.version));
    auto change = self_update(installation_, *target);
    if (!change) {
        // The refresh itself succeeded: the job goes on to its snapshot.
        send(message::Problem{
            fmt::format("QEL Vantry can't update itself: {}", change.error().message())});
        return {};
    }
    if (*change) {
        remembered_update_ = (*change)->to;
        if ((*change)->to) send(message::UpdateReady{*(*change)->to});
    }
    return {};
}

ServiceWorker::Outcome ServiceWorker::set_up_job() {
    busy("Setting up… Windows will ask once.");
    // The report lines are not shown: the snapshot's missing pieces show the result.
    auto lines = ensure_set_up(installation_.paths, platform_, [](std::string_view) {});
    if (!lines) return Outcome::fail(lines.error());
    return {};
}

ServiceWorker::Outcome ServiceWorker::formats_job(const std::vector<Format>& formats) {
    busy("Changing the plugin formats…");
    if (!installation_.index) {
        auto outcome = refresh(installation_);
        if (!outcome) return Outcome::fail(outcome.error());
    }
    auto changes = change_formats(installation_, formats);
    if (!changes) return Outcome::fail(changes.error());
    return left_in_place_problem(*changes);
}

ServiceWorker::Outcome ServiceWorker::update_all_job() {
    if (!installation_.index) return Outcome::fail(Error::no_index());
    std::vector<std::pair<std::string, std::string>> wanted;  // id, name
    for (const StatusRow& row : status_rows(installation_)) {
        if (row.state == RowState::update_available || row.state == RowState::available) {
            wanted.emplace_back(row.id, row.name);
        }
    }
    auto n = static_cast<std::uint32_t>(wanted.size());
    std::vector<Change> changes;
    for (std::uint32_t i = 0; i < n; ++i) {
        busy(fmt::format("Installing QEL {}…", display_name(wanted[i].second)), std::pair(i, n));
        auto change = install_release(installation_, wanted[i].first, std::nullopt);
        if (!change) return Outcome::fail(change.error());
        changes.push_back(std::move(*change));
        send(message::Snapshot{build_snapshot(installation_, last_check_, removed_, platform_)});
    }
    // A format addition that stopped part-way is finished too, as far as it can be; each plug-in
    // counts as installed.
    auto reinstalled = complete_pending_reinstalls(installation_, changes);
    n += static_cast<std::uint32_t>(reinstalled.changes.size());
    UpdateReport report{std::move(changes), std::move(reinstalled.failure)};
    report.changes.insert(report.changes.end(), reinstalled.changes.begin(),
                          reinstalled.changes.end());
    if (auto outcome = update_outcome(report); !outcome) return Outcome::fail(outcome.error());
    if (n == 0) return Outcome::say("Everything is up to date.");
    if (n == 1) return Outcome::say("1 product installed.");
    return Outcome::say(fmt::format("{} products installed.", n));
}

ServiceWorker::Outcome ServiceWorker::install_job(const std::string& id) {
    busy(fmt::format("Installing QEL {}…", display_name(id)));
    auto changes = install_products(installation_, id);
    if (!changes) return Outcome::fail(changes.error());
    return left_in_place_problem(*changes);
}

ServiceWorker::Outcome ServiceWorker::remove_job(const std::string& id) {
    busy(fmt::format("Removing QEL {}…", display_name(id)));
    auto changes = remove_products(installation_, id);
    if (!changes) return Outcome::fail(changes.error());
    return left_in_place_problem(*changes);
}

ServiceWorker::Outcome ServiceWorker::remove_everything_job(HomeLock& lock) {
    busy("Removing everything…");
    // The command line's removal: the products, then (when none left a path in place) the empty
    // plug-in folders, the home folder, the registration and the program itself.
    auto removed = remove_program(installation_, lock, platform_);
    if (!removed) return Outcome::fail(removed.error());
    // A path left in place stays recorded: the program stays with the state that names it.
    if (auto left = left_in_place_problem(*removed); left.problem) return left;
    removed_ = true;
    return {};
}

void run_worker(Receiver<Job> jobs, Sender<WorkerMessage> messages, std::string base,
                Repaint repaint) {
    std::optional<ServiceWorker> worker;
    {
        // Opening the installation writes state.json: under the home folder's lock, like a job.
        Paths paths = resolve_paths();
        auto lock = lock_home(paths.home);
        auto installation =
            lock ? open_installation(std::move(paths), make_client(std::move(base)), *lock)
                 : Result<Installation>(fail(lock.error()));
        if (!installation) {
            (void)messages.send(message::Problem{installation.error().message()});
            if (repaint) repaint();
            return;
        }
        worker.emplace(std::move(*installation), std::move(messages), std::move(repaint),
                       system_platform());
        worker->register_quietly();
    }
    while (auto job = jobs.receive()) worker->run(*job);
}

StatusSnapshot build_snapshot(const Installation& installation,
                              std::optional<SystemTime> last_check, bool removed,
                              Platform& platform) {
    StatusSnapshot snapshot;
    std::vector<StatusRow> rows = status_rows(installation);
    snapshot.entries = collect_entries(rows, installation);
    if (!removed) snapshot.missing = needed_machine_setup(installation.paths, platform);
    snapshot.formats = chosen_formats(installation.state);
    snapshot.formats_chosen = installation.state.formats.has_value();
    snapshot.install_id = installation.state.install_id;
    snapshot.installed = installed_items(installation.state.installed);
    snapshot.last_check = last_check;
    snapshot.removed = removed;
    snapshot.loaded = true;
    snapshot.index_known = installation.index.has_value();
    return snapshot;
}

std::vector<ProductEntry> collect_entries(const std::vector<StatusRow>& rows,
                                          const Installation& installation) {
    std::vector<ProductEntry> entries;
    for (const StatusRow& row : rows) {
        if (row.state == RowState::not_offered && !row.installed) continue;
        entries.push_back(product_entry(row, installation));
    }
    return entries;
}

ProductEntry product_entry(const StatusRow& row, const Installation& installation) {
    ProductEntry entry;
    entry.id = row.id;
    entry.name = display_name(row.name);
    entry.kind = row.kind;
    entry.state = row.state;
    entry.installed = row.installed;
    entry.newest = row.newest;
    entry.size = row.disk;
    const Product* product = nullptr;
    if (installation.index) {
        for (const Product& p : installation.index->products) {
            if (p.id == row.id) {
                product = &p;
                break;
            }
        }
    }
    if (!product) return entry;
    bool offered = row.state == RowState::update_available || row.state == RowState::available;
    const std::optional<std::string>& wanted =
        offered || !row.installed ? row.newest : row.installed;
    for (const Version& version : product->versions) {
        if (!wanted || version.version != *wanted) continue;
        if (version.released > 0) entry.released = version.released;
        const Build* chosen = nullptr;
        for (std::string_view platform : {platform::platform_word(), std::string_view("any")}) {
            for (const Build& build : version.builds) {
                if (build.platform == platform) {
                    chosen = &build;
                    break;
                }
            }
            if (chosen) break;
        }
        if (chosen) entry.formats = chosen->formats;
        break;
    }
    entry.category = product->category;
    entry.summary = product->summary;
    if (!product->serves.empty()) {
        std::string served;
        for (const std::string& id : product->serves) {
            if (!served.empty()) served += " and ";
            served += "QEL " + display_name(id);
        }
        entry.note = fmt::format("Rooms for {}.", served);
    }
    if (product->kind == Kind::app) {
        if (auto found = installation.state.installed.find(row.id);
            found != installation.state.installed.end() && !found->second.paths.empty()) {
            entry.folder = found->second.paths.front();
        }
    }
    return entry;
}

}  // namespace vantry::gui
