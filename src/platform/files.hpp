#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"

namespace vantry::platform {

// Moves a file or folder to a new name, replacing an existing file of that name, also a
// read-only one.
IoResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a file's bytes (and, on POSIX, its permission bits) to a new name, replacing an
// existing file of that name. Not atomic: a caller that must never leave a half-written target
// copies to a temporary name beside it and renames that into place.
IoResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the data of an existing file durable on disk before returning, as a written file's
// flush_to_disk does: a copy renamed into place unflushed may read as zeros after a power cut.
IoResult<void> flush_file(const std::filesystem::path& path);

// The name a file is written under before it is renamed into its place: beside the target and
// marked with this process's id ("<target>.<pid>.partial"), so that two runs never write into each
// other's file and a leftover names the run that left it.
std::filesystem::path temporary_path(const std::filesystem::path& target);
// The same for the run of the given process id.
std::filesystem::path temporary_path(const std::filesystem::path& target, std::uint32_t process_id);

// Whether a temporary file (see temporary_path) was left by a run that has ended: a name with no
// process id (an older run's), or one whose process no longer runs. A name that is not a
// temporary file's is never a leftover.
bool is_temporary_leftover(const std::filesystem::path& path);

// The entries of a folder, each as the folder joined with its name, in the order the system lists
// them ("." and ".." left out). On Windows the listing takes paths of any length and reads that
// folder alone, wherever the process was started.
IoResult<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder);

// Whether something exists at the path; an error when that cannot be determined.
IoResult<bool> exists(const std::filesystem::path& path);

// Whether the path itself is a symbolic link or a junction (on Windows: a name-surrogate reparse
// point, or one without a tag as Wine shows its host's links), whatever it points at; false when
// nothing stands there.
bool is_link(const std::filesystem::path& path);

// The path made whole as the system reads it, without asking the file system: on Windows as
// GetFullPathNameW reads it (against the current folder, a drive-relative "C:x" against that
// drive's current folder, "\x" against the current drive's root; "." and "..", slashes and
// trailing dots and blanks as Windows reads them; the "\\?\" and "\\.\" forms kept with their
// prefix), elsewhere against the current folder. What can't be made whole (the empty path) is
// kept as written.
std::filesystem::path full_path(const std::filesystem::path& path);

// The path as the file system finds it, absolute (made whole by full_path first): every link,
// junction, short (8.3) name, drive letter and other spelling of the folders on the way resolved to
// the one final path of what they lead to, so that two spellings of one entry give one path. The
// entry at the path itself is named as its folder lists it and not looked through (a link or
// junction there is an entry of its own); what does not exist yet is kept as written below the part
// that does.
std::filesystem::path final_path(const std::filesystem::path& path);

// Removes what is at the path: a folder with everything in it, anything else (a file, a symbolic
// link, a junction) itself. Links and junctions, also those inside the folder, are never
// followed, so nothing outside the path is touched. What is read-only (on Windows the attribute,
// here a folder without write permission) is made deletable first. Stops at the first failure.
IoResult<void> remove_tree(const std::filesystem::path& path);

// What becomes of a file once it has been read through: `discarded` files are read once and then
// deleted, so what has been read of them may be given back (discard_read_part).
enum class AfterReading { kept, discarded };

// A C runtime file descriptor opened for reading (in binary mode), for libraries that read through
// one; the error carries the system's code. Closed with close_descriptor.
IoResult<int> open_read_descriptor(const std::filesystem::path& path,
                                   AfterReading after = AfterReading::kept);
void close_descriptor(int descriptor);

// Where the next read of the descriptor starts; none when that cannot be told.
std::optional<std::uint64_t> read_position(int descriptor);

// Gives the bytes [begin, end) of a file opened with AfterReading::discarded back to the file
// system: afterwards they read as zeros, and what of them had not reached the disk yet never has
// to. Where the system or its file system cannot do that the bytes simply stay; nothing is
// reported.
void discard_read_part(int descriptor, std::uint64_t begin, std::uint64_t end);

// Lets a file unpacked from an archive entry marked executable run: on POSIX it gains the execute
// bits (the only permission bits kept); Windows has no such bit and leaves the file as it is.
void mark_executable(const std::filesystem::path& path);

// A file opened for reading from its start, or an open handle taken over from elsewhere.
class InputFile {
  public:
    static IoResult<InputFile> open(const std::filesystem::path& path);
    // Takes ownership of an open descriptor (a HANDLE on Windows), read from where it stands.
    static InputFile adopt(std::intptr_t native) { return InputFile(native); }
    InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    InputFile& operator=(InputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Reads up to out.size() bytes; 0 at the end. A writer that went away (a broken pipe) ends
    // the input as the end of the file would.
    IoResult<std::size_t> read(std::span<std::byte> out);
    void close();

  private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

// The whole content of a file. A folder, or a read that fails midway, is an error.
IoResult<std::string> read_file(const std::filesystem::path& path);

// A file opened for writing (created or truncated), shared for reading, writing and deleting.
// Closing happens in close() or the destructor.
class OutputFile {
  public:
    static IoResult<OutputFile> create(const std::filesystem::path& path);
    OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    OutputFile& operator=(OutputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    IoResult<void> write(std::string_view bytes);
    // Makes the data durable on disk before returning.
    IoResult<void> flush_to_disk();
    void close();

  private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace vantry::platform
