// The home lock held by another process: a forked child takes it and ends without releasing it.
// POSIX only (fork); the Windows lock is checked under Wine by tests/win32/platform_test.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "home_lock.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// The lock is the system's, held by another process, and dropped when that process ends.
TEST(HomeLock, AnotherProcessHoldsItUntilItEnds) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto lock = lock_home(dir.path());
        char c = lock ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        ::usleep(400'000);
        ::_exit(0);  // no release: the end of the process frees the lock
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    int waits = 0;
    EXPECT_FALSE(lock_home(dir.path(), LockWait{50ms, [&waits] { ++waits; }}));
    EXPECT_TRUE(lock_home(dir.path(), LockWait{10s, nullptr}));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace vantry
