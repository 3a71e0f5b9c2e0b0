#include "home_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "path_text.hpp"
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

TEST(HomeLock, ALockFileThatCannotBeOpenedIsAnIoError) {
    TempDir dir;
    std::filesystem::create_directories(dir /
                                        std::string(home_lock_name));  // a folder in its place
    auto lock = lock_home(dir.path(), LockWait{50ms, nullptr});
    ASSERT_FALSE(lock);
    ASSERT_TRUE(lock.error().is<Error::Io>());
    EXPECT_EQ(lock.error().get<Error::Io>()->context, path_text(dir / std::string(home_lock_name)));
}

}  // namespace
}  // namespace vantry
