#include "home_lock.hpp"

#include <system_error>
#include <thread>

#include "path_text.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

Result<HomeLock> lock_home(const fs::path& home, const LockWait& wait) {
    std::error_code ec;
    if (!home.empty()) fs::create_directories(home, ec);
    if (ec) return fail(Error::io(IoError::from_error_code(ec), path_text(home)));

    const fs::path file = home / home_lock_name;
    // The systems offer no wait with a time limit on these locks: try again at short intervals.
    constexpr auto interval = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    bool told = false;
    for (;;) {
        auto taken = platform::FileLock::try_lock(file);
        if (!taken) {
            // `uninstall` removes the home folder with its lock file while others wait for it.
            auto there = platform::exists(home);
            if (there && !*there)
                return fail(Error::custom("QEL Vantry was removed while this run waited for it (" +
                                          path_text(home) + " is gone)"));
            // A lock file being deleted refuses to open for a moment: only the first attempt's
            // failure is final.
            if (!told) return fail(Error::io(taken.error(), path_text(file)));
        } else if (*taken) {
            return HomeLock(std::move(**taken));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(Error::custom("another qel-vantry is using " + path_text(home)));
        if (!told && wait.on_waiting) wait.on_waiting();
        told = true;
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace vantry
