#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "error.hpp"
#include "platform/file_lock.hpp"

namespace vantry {

// The file in the home folder whose lock says that a run is using that home.
inline constexpr std::string_view home_lock_name = "vantry.lock";

// How long to wait for another run to finish with the home folder, and whom to tell, once, that
// the wait has begun.
struct LockWait {
    std::chrono::milliseconds limit = std::chrono::minutes(5);
    std::function<void()> on_waiting;
};

// One run's exclusive use of a home folder: state.json, feedback.json, downloads and staging are
// read and written only while it is held. Held until destroyed (or moved from); a long-lived
// process (the window's worker) takes it for each job and drops it between jobs, reading the
// state again under it.
class HomeLock {
  public:
    explicit HomeLock(platform::FileLock lock) : lock_(std::move(lock)) {}

  private:
    platform::FileLock lock_;
};

// Creates the home folder if needed and takes its lock, waiting up to wait.limit while another
// process holds it. `Io` naming the lock file when it cannot be opened; a plain error naming the
// home when the wait runs out, or when the home folder was removed (by `uninstall`) during the
// wait.
Result<HomeLock> lock_home(const std::filesystem::path& home, const LockWait& wait = {});

}  // namespace vantry
