#include "home_lock.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "path_text.hpp"
#include "platform/files.hpp"
#include "state.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

LockWait short_wait(int* waits) {
    return LockWait{300ms, [waits] { ++*waits; }};
}

TEST(HomeLock, ASecondHolderWaitsThenFailsNamingTheHome) {
    TempDir dir;
    const auto home = dir / "made/on/demand";
    auto first = lock_home(home);
    ASSERT_TRUE(first) << first.error().message();

    int waits = 0;
    auto second = lock_home(home, short_wait(&waits));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "another qel-vantry is using " + path_text(home));
    EXPECT_EQ(waits, 1);  // told once, however long the wait

    // A moved lock still holds; destroying the holder frees the home.
    HomeLock moved = std::move(*first);
    EXPECT_FALSE(lock_home(home, short_wait(&waits)));
    { HomeLock gone = std::move(moved); }
    waits = 0;
    EXPECT_TRUE(lock_home(home, short_wait(&waits)));
    EXPECT_EQ(waits, 0);
}

TEST(HomeLock, AWaiterGetsTheHomeWhenTheHolderLetsGo) {
    TempDir dir;
    auto held = std::make_optional(lock_home(dir.path()));
    ASSERT_TRUE(*held);
    std::thread holder([&held] {
        std::this_thread::sleep_for(200ms);
        held.reset();
    });
    int waits = 0;
    auto mine = lock_home(dir.path(), LockWait{10s, [&waits] { ++waits; }});
    holder.join();
    EXPECT_TRUE(mine);
    EXPECT_EQ(waits, 1);
}

#ifdef _WIN32
// A backup tool or a scanner holding the lock file open without sharing it is waited for as a
// second qel-vantry would be.
TEST(HomeLock, AProgramHoldingTheFileOpenUnsharedIsWaitedFor) {
    TempDir dir;
    const auto file = dir / std::string(home_lock_name);
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    int waits = 0;
    auto refused = lock_home(dir.path(), short_wait(&waits));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "another qel-vantry is using " + path_text(dir.path()));
    EXPECT_EQ(waits, 1);

    waits = 0;
    std::thread holder([held] {
        std::this_thread::sleep_for(300ms);
        CloseHandle(held);
    });
    auto mine = lock_home(dir.path(), LockWait{10s, [&waits] { ++waits; }});
    holder.join();
    EXPECT_TRUE(mine) << mine.error().message();
    EXPECT_EQ(waits, 1);
}
#endif

TEST(HomeLock, ALockFileThatCannotBeOpenedIsAnIoError) {
    TempDir dir;
    std::filesystem::create_directories(dir /
                                        std::string(home_lock_name));  // a folder in its place
    auto lock = lock_home(dir.path(), LockWait{50ms, nullptr});
    ASSERT_FALSE(lock);
    ASSERT_TRUE(lock.error().is<Error::Io>());
    EXPECT_EQ(lock.error().get<Error::Io>()->context, path_text(dir / std::string(home_lock_name)));
}

// The home folder deleted by other means than `uninstall` (which first writes its word into the
// lock file) while a run waits for it: the run holds the lock file open, sees it deleted once the
// lock is free, and ends with a clear text, whichever way the deletion meets its wait.
TEST(HomeLock, AHomeRemovedDuringTheWaitEndsItClearly) {
    if (!testing::deletion_seen_while_open)
        GTEST_SKIP() << "Wine 8 shows a program no deletion of a file it holds open";
    struct Case {
        const char* what;
        bool removed_while_held;  // as uninstall does: what it can while holding, the rest after
    };
    for (const Case& c :
         {Case{"removed while held, then once let go", true}, Case{"removed once let go", false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto home = dir / "home";
        auto held = std::make_optional(lock_home(home));
        ASSERT_TRUE(*held);
        auto waiter = lock_home(home, LockWait{10s, [&] {
                                                   if (c.removed_while_held)
                                                       (void)platform::remove_tree(home);
                                                   held.reset();
                                                   (void)platform::remove_tree(home);
                                               }});
        ASSERT_FALSE(waiter);
        EXPECT_EQ(waiter.error().message(),
                  "QEL Vantry was removed while this run waited for it (" + path_text(home) +
                      " is gone)");
        EXPECT_FALSE(std::filesystem::exists(home));
    }
}

// Thrown by the removal hook to stop the removal where a killed process would have stopped.
struct Killed {};

// A home as `uninstall` finds it once every product is removed: state.json records none,
// state.json.previous still records the last product removed, beside the other files of a home.
void fill_home(const fs::path& home) {
    State empty;
    empty.install_id = "0123456789abcdef0123456789abcdef";
    State before = empty;
    before.installed["zz.qel.tape-echo"] = Installed{"2.0.0", false, {home / "gone.clap"}};
    write_file(home / "state.json", write_state(empty));
    write_file(home / "state.json.previous", write_state(before));
    write_file(home / "feedback.json", "{}");
    write_file(home / "downloads" / "a.zip", "archive");
    write_file(home / "staging" / "x" / "y", "staged");
}

std::set<std::string> entries_of(const fs::path& home) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
        names.insert(path_text(it->path().filename()));
    return names;
}

// The removal stopped before each of its steps, as a kill would stop it: no state of a product
// already removed is ever read back. The next run, also one of a process that had the home before
// (the window between jobs), finishes what the removal left and starts afresh; only a home that is
// gone (the folder, or all but the mark and the empty folder) counts as removed to such a process,
// and then nothing is made.
TEST(HomeRemoval, AStopAtAnyStepIsFinishedByTheNextRun) {
    for (int k = 0;; ++k) {
        SCOPED_TRACE("stopped before step " + std::to_string(k));
        TempDir dir;
        const auto home = dir / "home";
        fill_home(home);
        bool stopped = false;
        {
            auto held = lock_home(home);
            ASSERT_TRUE(held);
            int step = 0;
            set_home_removal_hook([&](const fs::path&) {
                if (step++ == k) {
                    stopped = true;
                    throw Killed{};
                }
            });
            try {
                remove_home(*held);
            } catch (const Killed&) {
            }
            set_home_removal_hook({});
        }                // the process ends: its lock goes
        if (!stopped) {  // every step had its turn
            EXPECT_GT(k, 8);
            EXPECT_FALSE(fs::exists(home));
        }
        if (fs::exists(home)) {
            auto state = load_state(home);
            ASSERT_TRUE(state);
            EXPECT_TRUE(state->installed.empty());
        }
        const auto left = entries_of(home);
        const bool gone = left.count(std::string(home_lock_name)) == 0;
        for (bool used_before : {true, false}) {
            SCOPED_TRACE(used_before ? "used before" : "a new run");
            if (!used_before || !gone) {
                auto next = lock_home(home, LockWait{10s, nullptr, used_before});
                ASSERT_TRUE(next) << next.error().message();
                const bool mark_left = left.count(std::string(home_removal_mark)) > 0;
                EXPECT_EQ(next->fresh(), k > 0 && (used_before || (gone && mark_left)));
                if (k > 0) {
                    EXPECT_EQ(entries_of(home), std::set<std::string>{std::string(home_lock_name)});
                }
                continue;
            }
            auto removed = lock_home(home, LockWait{10s, nullptr, true});
            ASSERT_FALSE(removed);
            // Nothing waited; the folder a stopped removal left is named as it is.
            const std::string left_as = !stopped ? " is gone)"
                                        : left.count(std::string(home_removal_mark))
                                            ? " is still there, marked for removal)"
                                            : " is still there)";
            EXPECT_EQ(removed.error().message(),
                      "QEL Vantry was removed (" + path_text(home) + left_as);
            EXPECT_TRUE(is_home_removed(removed.error(), home));
            EXPECT_EQ(entries_of(home), left);  // nothing made, nothing taken
            EXPECT_EQ(fs::exists(home), stopped);
        }
        if (!stopped) break;
    }
}

// What each run waiting on the home's lock ended with.
using Outcomes = std::vector<std::optional<Result<HomeLock>>>;

void expect_all_found_it_removed(const Outcomes& outcomes, const fs::path& home) {
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_TRUE(is_home_removed(outcome->error(), home)) << outcome->error().message();
    }
}

// Runs waiting for the lock while the home is removed, whichever step the removal is at when
// they begin to wait (up to the deletion of the lock file, while it is held): each ends with the
// removal's text, and the home stays gone.
TEST(HomeRemoval, WaitersFindTheHomeRemovedAtEveryStep) {
    for (int k = 0;; ++k) {
        SCOPED_TRACE("waiting from step " + std::to_string(k));
        TempDir dir;
        const auto home = dir / "home";
        fill_home(home);
        auto held = lock_home(home);
        ASSERT_TRUE(held);
        constexpr int count = 3;
        std::atomic<int> arrived = 0;  // waiting, or ended without waiting
        Outcomes outcomes(count);
        std::vector<std::thread> waiters;
        int step = 0;
        bool let_go = false;  // the lock file is gone: later runs never waited for it
        int lock_steps = 0;   // the word written into it, then its deletion
        set_home_removal_hook([&](const fs::path& path) {
            if (let_go) return;
            let_go = path.filename() == home_lock_name && ++lock_steps == 2;
            if (step++ != k) return;
            for (int i = 0; i < count; ++i)
                waiters.emplace_back([&, i] {
                    bool told = false;
                    outcomes[i] = lock_home(home, LockWait{30s, [&] {
                                                               told = true;
                                                               ++arrived;
                                                           }});
                    // One that found the removal at once never waited: its outcome tells.
                    if (!told) ++arrived;
                });
            // Each has found the lock taken (or the removal under way) before the removal goes
            // on; the bound keeps a waiter that never came a failure, not a hang.
            for (int i = 0; arrived < count && i < 6000; ++i) std::this_thread::sleep_for(5ms);
            EXPECT_EQ(arrived, count);
        });
        remove_home(*held);
        set_home_removal_hook({});
        const bool started = !waiters.empty();
        for (auto& t : waiters) t.join();
        if (!started) {
            EXPECT_GT(k, 7);
            break;
        }
        expect_all_found_it_removed(outcomes, home);
        EXPECT_FALSE(fs::exists(home));
    }
}

// Runs that waited for the lock from the removal's start, while a new run arrives at one of its
// steps: the new run waits too while the removal holds the lock, and may start afresh once the
// removal let it go, but the waiters never take the home it made: they end with the removal's
// text, whichever file they find at the lock's name.
TEST(HomeRemoval, AWaiterNeverTakesAHomeMadeAgain) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE("a new run arriving before step " + std::to_string(k));
        TempDir dir;
        const auto home = dir / "home";
        fill_home(home);
        auto held = lock_home(home);
        ASSERT_TRUE(held);
        constexpr int count = 2;
        std::atomic<int> waiting = 0;
        Outcomes outcomes(count);
        std::vector<std::thread> waiters;
        std::optional<Result<HomeLock>> late;
        std::thread newcomer;
        bool kept = false;  // the deleted lock file still there by its name as the new run came
        int step = 0;
        int lock_steps = 0;  // the word written into the lock file, then its deletion
        int deletion = -1;   // the step that deletes the lock file, and lets it go
        set_home_removal_hook([&](const fs::path& path) {
            if (path.filename() == home_lock_name && ++lock_steps == 2) deletion = step;
            if (step == 0)
                for (int i = 0; i < count; ++i)
                    waiters.emplace_back([&, i] {
                        outcomes[i] = lock_home(home, LockWait{30s, [&] { ++waiting; }});
                    });
            for (int i = 0; waiting < count && i < 6000; ++i) std::this_thread::sleep_for(5ms);
            if (step++ != k) return;
            // Windows keeps a deleted file under its name while any opening of it lasts (a
            // waiter's, here).
            kept = deletion >= 0 && fs::exists(home / home_lock_name);
            std::atomic<bool> arrived = false;
            newcomer = std::thread([&] {
                late = lock_home(home, LockWait{30s, [&] { arrived = true; }});
                arrived = true;
                // Its run is short: the home is free again at once.
                if (*late) late = Result<HomeLock>(fail(Error::custom("took it")));
            });
            for (int i = 0; !arrived && i < 6000; ++i) std::this_thread::sleep_for(5ms);
            // Waiters that look meanwhile find the new run's home.
            std::this_thread::sleep_for(150ms);
        });
        remove_home(*held);
        set_home_removal_hook({});
        for (auto& t : waiters) t.join();
        const bool arrived = newcomer.joinable();
        if (arrived) newcomer.join();
        if (!arrived) {
            EXPECT_GT(k, 8);
            break;
        }
        ASSERT_EQ(waiting, count);
        expect_all_found_it_removed(outcomes, home);
        ASSERT_TRUE(late && !*late);
        // Once the lock file is gone the new run comes after the removal: it starts afresh. One
        // that finds the deleted file still there may find a waiter holding it, and ends as the
        // waiters do.
        const auto& said = late->error().message();
        if (k > deletion && kept)
            EXPECT_TRUE(said == "took it" || is_home_removed(late->error(), home)) << said;
        else
            EXPECT_EQ(said, k > deletion ? "took it"
                                         : "QEL Vantry was removed while this run waited for it (" +
                                               path_text(home) + " is gone)");
    }
}

}  // namespace
}  // namespace vantry
