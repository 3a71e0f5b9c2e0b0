#include "home_lock.hpp"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "path_text.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

thread_local HomeRemovalHook removal_hook;

void before(const fs::path& path) {
    if (removal_hook) removal_hook(path);
}

// An empty home is the current folder.
fs::path folder_of(const fs::path& home) {
    return home.empty() ? fs::path(".") : home;
}

bool is_gone(const fs::path& path) {
    auto there = platform::exists(path);
    return there && !*there;
}

bool is_there(const fs::path& path) {
    auto there = platform::exists(path);
    return there && *there;
}

// Deletes what the home folder holds but its lock file and the mark. The saved states go first,
// the older one before the newer: a stop in between leaves the newer, which lists nothing the
// removal has taken away, and a later stop leaves none.
void remove_contents(const fs::path& home) {
    for (const char* name : {"state.json.previous", "state.json"}) {
        before(home / name);
        (void)platform::remove_tree(home / name);
    }
    std::vector<fs::path> rest;
    if (auto entries = platform::list_folder(folder_of(home)))
        for (const auto& entry : *entries) {
            const auto name = path_text(entry.filename());
            if (name != home_lock_name && name != home_removal_mark)
                rest.push_back(home / entry.filename());
        }
    for (const auto& entry : rest) {
        before(entry);
        (void)platform::remove_tree(entry);
    }
}

}  // namespace

Error home_removed(const fs::path& home) {
    return Error::custom("QEL Vantry was removed while this run waited for it (" + path_text(home) +
                         " is gone)");
}

bool is_home_removed(const Error& error, const fs::path& home) {
    return error.message() == home_removed(home).message();
}

HomeRemovalHook set_home_removal_hook(HomeRemovalHook hook) {
    return std::exchange(removal_hook, std::move(hook));
}

Result<HomeLock> lock_home(const fs::path& home, const LockWait& wait) {
    if (wait.used_before) {
        // Never made again: a home that is gone was removed.
        if (is_gone(folder_of(home))) return fail(home_removed(home));
    } else {
        std::error_code ec;
        if (!home.empty()) fs::create_directories(home, ec);
        if (ec) return fail(Error::io(IoError::from_error_code(ec), path_text(home)));
    }

    const fs::path file = home / home_lock_name;
    const fs::path mark = home / home_removal_mark;
    // Only the removal of the home deletes its lock file: once the file has been seen, it is
    // never made again, and its absence means the home is being removed.
    bool seen = wait.used_before;
    // The systems offer no wait with a time limit on these locks: try again at short intervals.
    constexpr auto interval = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    bool told = false;
    for (;;) {
        using Opening = platform::FileLock::Opening;
        auto taken = platform::FileLock::try_lock(file, seen ? Opening::existing : Opening::create);
        if (!taken) {
            if (is_gone(folder_of(home)) || is_there(mark) || (seen && is_gone(file)))
                return fail(home_removed(home));
            // A lock file being deleted refuses to open for a moment: only the first attempt's
            // failure is final.
            if (!told) return fail(Error::io(taken.error(), path_text(file)));
        } else if (*taken) {
            if (is_there(mark)) {
                if (seen) return fail(home_removed(home));
                // A removal stopped on its way (or ending just now): what it left goes, and this
                // run starts afresh.
                remove_contents(home);
                (void)platform::remove_tree(mark);
            }
            return HomeLock(home, std::move(**taken));
        } else {
            seen = true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(Error::custom("another qel-vantry is using " + path_text(home)));
        if (!told && wait.on_waiting) wait.on_waiting();
        told = true;
        std::this_thread::sleep_for(interval);
    }
}

void remove_home(HomeLock& lock) {
    const fs::path home = lock.home_;
    const fs::path mark = home / home_removal_mark;
    before(mark);
    (void)platform::OutputFile::create(mark);
    remove_contents(home);
    // Deleted while held, so that no waiter takes it in between; Windows deletes it once let go.
    const fs::path file = home / home_lock_name;
    before(file);
    (void)platform::remove_tree(file);
    lock.lock_.release();
    before(mark);
    (void)platform::remove_tree(mark);
    before(home);
    // Only once empty: a run that found the removal ending and started afresh keeps its home. A
    // waiter's brief opening of the lock file keeps that file on Windows a moment longer.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code ec;
        if (home.empty() || fs::remove(home, ec) || is_gone(home)) return;
        auto entries = platform::list_folder(home);
        if (!entries) return;
        for (const auto& entry : *entries)
            if (path_text(entry.filename()) != home_lock_name) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace vantry
