#include "home_lock.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <thread>

#include "path_text.hpp"
#include "platform/files.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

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

// `uninstall` removes the home folder, its lock file included, while other runs wait for it: they
// end with a clear text, whichever way the removal meets their wait.
TEST(HomeLock, AHomeRemovedDuringTheWaitEndsItClearly) {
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

}  // namespace
}  // namespace vantry
