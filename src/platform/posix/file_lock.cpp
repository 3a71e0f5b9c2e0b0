#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantry::platform {

// flock rather than fcntl locks: an flock lock belongs to the open file description, so two
// openings in one process exclude each other, and closing another descriptor of the same file
// never drops it.
IoResult<std::optional<FileLock>> FileLock::try_lock(const std::filesystem::path& path,
                                                     Opening opening) {
    const int create = opening == Opening::create ? O_CREAT : 0;
    int fd = ::open(path.c_str(), O_RDWR | create | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The lock counts only on the file the path still names: one deleted (or replaced)
            // while this process opened it locks nothing anyone else sees.
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return FileLock(fd);
            ::close(fd);
            return std::optional<FileLock>();
        }
        const int code = errno;
        if (code == EINTR) continue;
        ::close(fd);
        if (code == EWOULDBLOCK) return std::optional<FileLock>();
        return std::unexpected(IoError::from_code(code));
    }
}

void FileLock::release() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));  // closing the last descriptor drops the lock
    handle_ = -1;
}

}  // namespace vantry::platform
