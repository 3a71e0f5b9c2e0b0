#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/io_error.hpp"

namespace vantry::platform {

// Which file an open file is, whatever name it has now: the device and inode, or the volume and
// file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open file and, once taken, an exclusive lock on it, held until release() or destruction.
// The lock belongs to the open file, not to the thread or the process: a second lock taken on the
// same file by the same process (another FileLock) is refused as one from another process is, and
// the system drops the lock when the process ends, whatever way it ends. Kept open, the file keeps
// its identity: no file made later at its name can have the same.
class FileLock {
  public:
    // How open finds the file: `create` makes it when it is missing; `existing` never does, and a
    // missing file is an error.
    enum class Opening { create, existing };

    // Opens the file, without taking its lock. On Windows a file that another program holds open
    // without sharing it is not opened: what comes back is closed, and its lock is refused as one
    // someone else holds.
    static IoResult<FileLock> open(const std::filesystem::path& path,
                                   Opening opening = Opening::create);

    FileLock(FileLock&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)), locked_(std::exchange(other.locked_, false)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, -1);
            locked_ = std::exchange(other.locked_, false);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Takes the lock on this very file, whatever name it has now, without waiting: true once it is
    // held (already, or now), false while someone else holds it; an error when it cannot be tried.
    IoResult<bool> try_lock();
    bool is_open() const { return handle_ != -1; }
    bool is_locked() const { return locked_; }

    std::optional<FileIdentity> identity() const;
    // Whether the path still names the file open, and it is not on its way out (deleted while
    // open). False when that cannot be told.
    bool is_named_by(const std::filesystem::path& path) const;

    // The file's whole content, and its replacement, through the held lock (other openings may be
    // kept from the locked bytes).
    IoResult<std::string> read() const;
    IoResult<void> write(std::string_view text) const;

    // Gives the lock up and closes the file; nothing when already closed.
    void release();

  private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
    bool locked_ = false;
};

}  // namespace vantry::platform
