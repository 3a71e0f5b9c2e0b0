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

struct LockAttempt;

// An exclusive lock on a file, held from a successful try_lock until release() or destruction.
// The lock belongs to the open file, not to the thread or the process: a second lock taken on the
// same file by the same process (another FileLock) is refused as one from another process is, and
// the system drops the lock when the process ends, whatever way it ends.
class FileLock {
  public:
    // How try_lock opens the file: `create` makes it when it is missing; `existing` never does, and
    // a missing file is an error.
    enum class Opening { create, existing };

    // Opens the file and takes the lock without waiting. No lock when someone else holds it (on
    // Windows also when another program holds the file open without sharing it); an error when
    // the file cannot be opened or locked. The lock may be on a file that lost its name meanwhile:
    // see is_named_by.
    static IoResult<LockAttempt> try_lock(const std::filesystem::path& path,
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

    std::optional<FileIdentity> identity() const;
    // Whether the path still names the file held, and it is not on its way out (deleted while
    // open). False when that cannot be told.
    bool is_named_by(const std::filesystem::path& path) const;

    // The file's whole content, and its replacement, through the held lock (other openings may be
    // kept from the locked bytes).
    IoResult<std::string> read() const;
    IoResult<void> write(std::string_view text) const;

    // Gives the lock up and closes the file; nothing when already released.
    void release();

  private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

// What FileLock::try_lock found.
struct LockAttempt {
    std::optional<FileLock> lock;  // empty when someone else holds it
    // The file that was opened, taken or not; none when it could not be told (on Windows a file
    // another program holds open without sharing it is never opened).
    std::optional<FileIdentity> file;
};

}  // namespace vantry::platform
