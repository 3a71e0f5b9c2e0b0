/*
 * Holds an exclusive flock lock through one file descriptor and reads and rewrites the locked
 * file's whole contents through it. open only obtains the descriptor, and try_lock must succeed
 * before the lock is held. release closes the descriptor, which ends the lock. identity and
 * is_named_by compare device and inode, so a caller can tell whether a path still names the file
 * it locked.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantry::platform {

namespace {

// Device and inode together identify the open file whatever name it was reached by; a failing
// fstat yields no identity.
std::optional<FileIdentity> identity_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

IoResult<FileLock> FileLock::open(const std::filesystem::path& path, Opening opening) {
    const int create = opening == Opening::create ? O_CREAT : 0;
    // O_CLOEXEC keeps the descriptor, and so the lock, from passing to started programs; without
    // create, a missing file fails with ENOENT.
    const int fd = ::open(path.c_str(), O_RDWR | create | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    return FileLock(fd);
}

// flock rather than fcntl locks: an flock lock belongs to the open file description, so two
// openings in one process exclude each other, and closing another descriptor of the same file
// never drops it.
IoResult<bool> FileLock::try_lock() {
    // A second call while the lock is held succeeds at once; after release the handle is -1 and
    // the answer is false rather than an error.
    if (locked_) return true;
    if (handle_ < 0) return false;
    for (;;) {
        if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) return locked_ = true;
        const int code = errno;
        if (code == EINTR) continue;
        // EWOULDBLOCK means another opening holds the lock; LOCK_NB makes that an answer of false
        // instead of a wait.
        if (code == EWOULDBLOCK) return false;
        return std::unexpected(IoError::from_code(code));
    }
}

std::optional<FileIdentity> FileLock::identity() const {
    if (handle_ < 0) return std::nullopt;
    return identity_of(static_cast<int>(handle_));
}

bool FileLock::is_named_by(const std::filesystem::path& path) const {
    struct stat named {};
    const auto held = identity();
    return held && ::stat(path.c_str(), &named) == 0 &&
           *held == FileIdentity{static_cast<std::uint64_t>(named.st_dev),
                                 static_cast<std::uint64_t>(named.st_ino)};
}

IoResult<std::string> FileLock::read() const {
    const int fd = static_cast<int>(handle_);
    std::string text;
    char buffer[4096];
    // pread reads from an explicit offset starting at 0, so the descriptor's own position plays no
    // part.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_code(errno));
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

IoResult<void> FileLock::write(std::string_view text) const {
    const int fd = static_cast<int>(handle_);
    // Truncating first means a shorter text leaves no tail of the old content; pwrite then writes
    // from offset 0.
    if (::ftruncate(fd, 0) != 0) return std::unexpected(IoError::from_code(errno));
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_code(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    // The new content reaches the disk before success is reported.
    if (::fsync(fd) != 0) return std::unexpected(IoError::from_code(errno));
    return {};
}

void FileLock::release() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));  // closing the last descriptor drops the lock
    handle_ = -1;
    locked_ = false;
}

}  // namespace vantry::platform
