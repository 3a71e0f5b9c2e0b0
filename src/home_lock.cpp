#include "home_lock.hpp"

#include <optional>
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

// What the removal writes into the lock file it holds.
constexpr std::string_view removal_word = "removing";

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

// What is left of a removed home, as its text says it.
enum class HomeLeft { gone, marked, there };

std::string home_removed_text(const fs::path& home, bool waited, HomeLeft left) {
    std::string text = "QEL Vantry was removed";
    if (waited) text += " while this run waited for it";
    text += " (" + path_text(home);
    switch (left) {
        case HomeLeft::gone:
            return text + " is gone)";
        case HomeLeft::marked:
            return text + " is still there, marked for removal)";
        case HomeLeft::there:
            break;
    }
    return text + " is still there)";
}

// A removal under way ends moments after it lets its lock go (on Windows once every run that
// holds its lock file open has closed it): a run that found it looks a while for the folder to
// go, so that what it says of the folder holds. One that stopped part-way leaves it.
void wait_for_removal_to_end(const fs::path& home) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!is_gone(folder_of(home)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

}  // namespace

Error home_removed(const fs::path& home, bool waited) {
    // Said as it is: a removal that stopped part-way (or is still under way) leaves the folder.
    HomeLeft left = HomeLeft::there;
    if (is_gone(folder_of(home)))
        left = HomeLeft::gone;
    else if (is_there(home / home_removal_mark))
        left = HomeLeft::marked;
    return Error::custom(home_removed_text(home, waited, left));
}

bool is_home_removed(const Error& error, const fs::path& home) {
    const auto* custom = error.get<Error::Custom>();
    if (!custom) return false;
    for (bool waited : {false, true})
        for (HomeLeft left : {HomeLeft::gone, HomeLeft::marked, HomeLeft::there})
            if (custom->text == home_removed_text(home, waited, left)) return true;
    return false;
}

HomeRemovalHook set_home_removal_hook(HomeRemovalHook hook) {
    return std::exchange(removal_hook, std::move(hook));
}

Result<HomeLock> lock_home(const fs::path& home, const LockWait& wait) {
    const fs::path file = home / home_lock_name;
    const fs::path mark = home / home_removal_mark;
    if (wait.used_before) {
        // Never made again: a home that is gone was removed, and so was one whose lock file is
        // gone (the removal deletes it last but for the mark and the folder, and may still be
        // running).
        if (is_gone(folder_of(home)) || is_gone(file)) {
            wait_for_removal_to_end(home);
            return fail(home_removed(home, false));
        }
    } else {
        std::error_code ec;
        if (!home.empty()) fs::create_directories(home, ec);
        if (ec) return fail(Error::io(IoError::from_error_code(ec), path_text(home)));
    }

    // Only the removal of the home deletes its lock file. A run that finds the lock held keeps
    // that very file open and takes the lock on it alone: open, it keeps its identity, so a file
    // made since at that name never passes for it (a new file may even reuse a deleted one's
    // inode). Once the lock is taken, a file that lost its name or says the removal means the home
    // was removed while the run waited, and it makes nothing.
    bool waited = false;
    bool fresh = false;
    std::optional<platform::FileLock> opened;
    // The systems offer no wait with a time limit on these locks: try again at short intervals.
    constexpr auto interval = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    bool told = false;  // the wait for another run has begun
    // The home was removed (by `uninstall`): said once that removal has ended, with this run's
    // hold on the removed lock file let go.
    auto removed = [&] {
        opened.reset();
        wait_for_removal_to_end(home);
        return fail(home_removed(home, told));
    };
    for (;;) {
        if (!opened || !opened->is_open()) {
            using Opening = platform::FileLock::Opening;
            auto attempt =
                platform::FileLock::open(file, waited ? Opening::existing : Opening::create);
            opened.reset();
            if (attempt) {
                opened = std::move(*attempt);
            } else {
                if (is_gone(folder_of(home)) || is_there(mark) || (waited && is_gone(file)))
                    return removed();
                // A lock file being deleted refuses to open for a moment: only the first
                // attempt's failure is final.
                if (!told && !fresh) return fail(Error::io(attempt.error(), path_text(file)));
            }
        }
        auto taken = opened ? opened->try_lock() : IoResult<bool>(false);
        if (!taken) return fail(Error::io(taken.error(), path_text(file)));
        if (*taken) {
            platform::FileLock& lock = *opened;
            if (!lock.is_named_by(file)) {
                // Deleted (or replaced) since it was opened: a removal got there first. Looked at
                // once more, as after a wait.
                if (waited) return removed();
                waited = true;
                continue;
            }
            auto word = lock.read();
            if (!word) return fail(Error::io(word.error(), path_text(file)));
            if (word->starts_with(removal_word) || is_there(mark)) {
                if (waited) return removed();
                // A removal stopped on its way (or ending just now): what it left goes, its lock
                // file too (a waiter may still take that one, and must read the removal in it),
                // and this run starts afresh on a new one.
                remove_contents(home);
                (void)platform::remove_tree(file);
                (void)platform::remove_tree(mark);
                opened.reset();
                fresh = true;
                continue;
            }
            return HomeLock(home, std::move(lock), fresh);
        }
        if (opened) waited = true;  // held by someone else
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(Error::custom("another qel-vantry is using " + path_text(home)));
        if (waited && !told && wait.on_waiting) wait.on_waiting();
        told = told || waited;
        std::this_thread::sleep_for(interval);
    }
}

void remove_home(HomeLock& lock) {
    const fs::path home = lock.home_;
    const fs::path mark = home / home_removal_mark;
    before(mark);
    (void)platform::OutputFile::create(mark);
    // The removal's word travels with the lock file: a run that takes this file, by whatever
    // name it still has, reads it before anything else.
    const fs::path file = home / home_lock_name;
    before(file);
    (void)lock.lock_.write(removal_word);
    remove_contents(home);
    // Deleted while held, so that no waiter takes it in between; Windows deletes it once let go.
    before(file);
    (void)platform::remove_tree(file);
    lock.lock_.release();
    before(mark);
    (void)platform::remove_tree(mark);
    before(home);
    // Only once empty: a run that found the removal ending and started afresh keeps its home.
    // Windows keeps the deleted lock file by its name until the waiters that hold it open have
    // read the removal in it.
    for (int attempt = 0; attempt < 80; ++attempt) {
        if (home.empty() || is_gone(home)) return;
        auto entries = platform::list_folder(home);
        if (!entries) return;
        for (const auto& entry : *entries)
            if (path_text(entry.filename()) != home_lock_name) return;
        std::error_code ec;
        if (entries->empty() && (fs::remove(home, ec) || is_gone(home))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace vantry
