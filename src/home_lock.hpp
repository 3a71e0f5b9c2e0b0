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
// The file in the home folder that says the home is being removed (by `uninstall`): written first,
// deleted last but for the folder itself.
inline constexpr std::string_view home_removal_mark = "vantry.removing";

// How long to wait for another run to finish with the home folder, and whom to tell, once, that
// the wait has begun.
struct LockWait {
    std::chrono::milliseconds limit = std::chrono::minutes(5);
    std::function<void()> on_waiting;
    // This process has used the home before (the window's worker between jobs): a home, or a lock
    // file, that is gone since was removed, and is never made again.
    bool used_before = false;
};

// One run's exclusive use of a home folder: state.json, feedback.json, downloads and staging are
// read and written only while it is held. Held until destroyed (or moved from); a long-lived
// process (the window's worker) takes it for each job and drops it between jobs, reading the
// state again under it.
class HomeLock {
  public:
    HomeLock(std::filesystem::path home, platform::FileLock lock, bool fresh = false)
        : home_(std::move(home)), lock_(std::move(lock)), fresh_(fresh) {}

    const std::filesystem::path& home() const { return home_; }
    // Whether taking it finished a removal that had stopped part-way: the home starts afresh, and
    // a process that knew it before must read it as new.
    bool fresh() const { return fresh_; }

  private:
    friend void remove_home(HomeLock& lock);
    std::filesystem::path home_;
    platform::FileLock lock_;
    bool fresh_ = false;
};

// Creates the home folder if needed and takes its lock, waiting up to wait.limit while another
// process holds it. `Io` naming the lock file when it cannot be opened; a plain error naming the
// home when the wait runs out; home_removed when the home was removed (by `uninstall`) during the
// wait (the lock it then takes is not on the file it saw held, or that file says it is being
// removed), or since this process used it (the folder is gone). A run that finds the home removed
// makes nothing there: no folder, no lock file; it says so once the removal has ended (or after a
// short while, when it stopped part-way). One that takes the lock without waiting and finds
// what a stopped removal left finishes that removal and starts afresh in the home.
Result<HomeLock> lock_home(const std::filesystem::path& home, const LockWait& wait = {});

// The error of a run that finds its home folder removed, waiting for its lock or not; it says
// whether the folder is gone or is still there (a removal stopped or still under way).
Error home_removed(const std::filesystem::path& home, bool waited);
bool is_home_removed(const Error& error, const std::filesystem::path& home);

// Removes the home folder with everything in it, the lock held by the caller included, which is
// let go on the way. In an order that a stop at any point never undoes: the mark first, then the
// removal's word into the held lock file, so that waiters and later jobs know (whatever name that
// file has when they take it); then state.json.previous and state.json, so that no state of
// products already removed can be read back; then the rest, the lock file, the mark and the
// folder. Failures are passed over.
void remove_home(HomeLock& lock);

// Tests stop the removal before a step (by throwing from the hook), as a killed process would
// stop there. The hook gets the path the step writes or deletes.
using HomeRemovalHook = std::function<void(const std::filesystem::path&)>;
// Installs a hook for this thread (an empty one removes it); returns the one it replaced.
HomeRemovalHook set_home_removal_hook(HomeRemovalHook hook);

}  // namespace vantry
