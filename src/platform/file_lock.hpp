#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/io_error.hpp"

namespace vantry::platform {

// An exclusive lock on a file, held from a successful try_lock until release() or destruction.
// The lock belongs to the open file, not to the thread or the process: a second lock taken on the
// same file by the same process (another FileLock) is refused as one from another process is, and
// the system drops the lock when the process ends, whatever way it ends.
class FileLock {
  public:
    // How try_lock opens the file: `create` makes it when it is missing; `existing` never does, and
    // a missing file is an error.
    enum class Opening { create, existing };

    // Opens the file and takes the lock without waiting. An empty optional when someone else
    // holds it (on Windows also when another program holds the file open without sharing it, or
    // the file is marked for deletion); an error when the file cannot be opened or locked.
    static IoResult<std::optional<FileLock>> try_lock(const std::filesystem::path& path,
                                                      Opening opening = Opening::create);

    FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Gives the lock up and closes the file; nothing when already released.
    void release();

  private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace vantry::platform
