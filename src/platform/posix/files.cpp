/*
 * File system helpers for POSIX: replacing by rename, copying, flushing, existence and link tests
 * that do not follow a final link, path resolution, tree removal, and read descriptors that can
 * free the part already read. InputFile and OutputFile each own one descriptor, closed by close or
 * the destructor, and their read and write retry on EINTR. final_path resolves the deepest
 * existing folder with realpath and appends the parts that do not exist yet. remove_tree first
 * gives back owner permissions on every folder so that remove_all can delete what they hold.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace vantry::platform {

IoResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename replaces an existing target in one step within one file system; its errno, such as
    // EXDEV across file systems, is returned as is.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return std::unexpected(IoError::from_code(errno));
    return {};
}

IoResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    // Without overwrite_existing an existing target would be an error.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(IoError::from_error_code(ec));
    return {};
}

IoResult<void> flush_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    const int flushed = ::fsync(fd);
    // errno is saved before close, which may change it, so the reported error is fsync's.
    const int error = errno;
    ::close(fd);
    if (flushed != 0) return std::unexpected(IoError::from_code(error));
    return {};
}

IoResult<bool> exists(const std::filesystem::path& path) {
    struct stat st {};
    // lstat finds a link that exists even when its target does not.
    if (::lstat(path.c_str(), &st) == 0) return true;
    // ENOENT and ENOTDIR mean the entry is missing or a non-folder lies on the way; any other
    // failure, such as EACCES, is an error rather than false.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return std::unexpected(IoError::from_code(errno));
}

bool is_link(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// POSIX reads ".." through the folder before it, so nothing is resolved by name.
std::filesystem::path full_path(const std::filesystem::path& path) {
    // An empty path stays empty instead of becoming the current folder.
    if (path.empty()) return path;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // When the absolute path cannot be formed, the path is returned unchanged.
    return ec ? path : absolute;
}

std::filesystem::path final_path(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path absolute = full_path(path);
    // The entry itself is not looked through; "." and ".." are folders on the way.
    fs::path name = absolute.filename();
    fs::path folder = absolute.parent_path();
    // For a path ending in a separator, "." or "..", the whole path is resolved as a folder and no
    // name is appended.
    if (name.empty() || name == "." || name == "..") {
        folder = absolute;
        name.clear();
    }
    std::vector<fs::path> missing;  // innermost first
    for (;;) {
        // Example: for /home/u/new/sub/file with only /home/u existing, realpath fails on
        // /home/u/new/sub and /home/u/new, missing holds sub then new, and the result is the real
        // /home/u followed by new/sub/file.
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            fs::path found(real);
            std::free(real);
            for (auto it = missing.rbegin(); it != missing.rend(); ++it) found /= *it;
            if (!name.empty()) found /= name;
            return found.lexically_normal();
        }
        // At the root, whose parent is itself, nothing could be resolved, so the absolute path is
        // only normalized.
        if (folder == folder.parent_path()) return absolute.lexically_normal();
        missing.push_back(folder.filename());
        folder = folder.parent_path();
    }
}

namespace {

// A file's own permissions never keep it from being deleted here; a folder without write
// permission keeps what is in it, which makes it the stand-in's read-only entry. Every folder of
// the tree gets write permission back before the tree is removed (never through a link), as the
// Windows side clears the read-only attribute.
void allow_removal(const std::filesystem::path& path) {
    struct stat st {};
    // Only folders are changed, and lstat means a link to a folder is not followed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    constexpr mode_t needed = S_IRUSR | S_IWUSR | S_IXUSR;
    // The owner's read, write and search bits are added while the other mode bits, set-id and
    // sticky included, are kept; a failing chmod is ignored.
    if ((st.st_mode & needed) != needed) (void)::chmod(path.c_str(), (st.st_mode & 07777) | needed);
    std::error_code ec;
    // The folder's permissions are fixed before it is listed, since listing needs read and search
    // permission; an iteration error ends the walk without a report.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        allow_removal(it->path());
}

}  // namespace

IoResult<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // The first iteration error discards what was collected.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    if (ec) return std::unexpected(IoError::from_error_code(ec));
    return entries;
}

IoResult<void> remove_tree(const std::filesystem::path& path) {
    // Permissions come first, since remove_all cannot delete entries of a folder without write
    // permission.
    allow_removal(path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // removes a symbolic link itself, never follows one
    if (ec) return std::unexpected(IoError::from_error_code(ec));
    return {};
}

IoResult<int> open_read_descriptor(const std::filesystem::path& path, AfterReading after) {
    // Punching holes needs the file open for writing; it is never written through otherwise, and
    // a file that cannot be opened so is still read, only kept whole.
    int fd = after == AfterReading::discarded ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
    // Also the fallback when the read-write open fails.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    return fd;
}

void close_descriptor(int descriptor) {
    ::close(descriptor);
}

std::optional<std::uint64_t> read_position(int descriptor) {
    // The descriptor's current offset, that is how far it has been read; lseek fails on a pipe,
    // giving no position.
    off_t at = ::lseek(descriptor, 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    return static_cast<std::uint64_t>(at);
}

void discard_read_part(int descriptor, std::uint64_t begin, std::uint64_t end) {
    // An empty or reversed range does nothing; the hole frees the disk blocks of bytes already
    // read while KEEP_SIZE keeps the file's length, and where the flag is not defined, or the call
    // fails, nothing happens.
    if (end <= begin) return;
#ifdef FALLOC_FL_PUNCH_HOLE
    (void)::fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                      static_cast<off_t>(begin), static_cast<off_t>(end - begin));
#endif
}

void mark_executable(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // add sets the execute bits for owner, group and others and keeps the rest; errors are
    // ignored.
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
}

IoResult<InputFile> InputFile::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    return InputFile(fd);
}

InputFile::~InputFile() {
    close();
}

IoResult<std::size_t> InputFile::read(std::span<std::byte> out) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle_), out.data(), out.size());
        // A count of 0 means end of file.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        // A broken pipe reads as end of input rather than an error.
        if (errno == EPIPE) return 0;
        return std::unexpected(IoError::from_code(errno));
    }
}

void InputFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    // With the handle at -1, a later close, such as the destructor's after an explicit close, does
    // nothing.
    handle_ = -1;
}

IoResult<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    // O_TRUNC empties an existing file; the 0644 mode is reduced by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    return OutputFile(fd);
}

OutputFile::~OutputFile() {
    close();
}

IoResult<void> OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes; the written part is dropped and the rest retried.
        ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_code(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

IoResult<void> OutputFile::flush_to_disk() {
    if (::fsync(static_cast<int>(handle_)) != 0) return std::unexpected(IoError::from_code(errno));
    return {};
}

void OutputFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace vantry::platform
