#include "installer/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "installer/place.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "platform/path_encoding.hpp"
#include "platform/path_rules.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

enum class Kind { zip, tar_gz };

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool has_drive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The components of an entry name, "." dropped and ".." resolved. None when a ".." climbs
// above the folder, or when a component carries a drive (on Windows joining "C:x" would leave
// the folder).
std::optional<std::vector<std::string>> resolve_components(std::string_view name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        auto part = name.substr(start, end - start);
        if (has_drive(part)) return std::nullopt;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool has_dot_dot(std::string_view name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

fs::path join(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path target = folder;
    for (const auto& part : parts) target /= path_from_text(part);
    return target;
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) platform::close_descriptor(fd);
    }
};

// The entry's name as UTF-8, whatever the system's code page; none when it cannot be read. On
// Windows the wide name is libarchive's reading of it (its narrow forms pass through the code
// page); elsewhere the wide name follows the C locale and holds ASCII alone, and the narrow name
// is the archive's bytes, which must be UTF-8.
std::optional<std::string> entry_name_of(archive_entry* entry) {
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) {
        if (auto name = platform::utf8_from_wide(wide)) return name;
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (!utf8 && !platform::narrow_names_use_code_page) utf8 = archive_entry_pathname(entry);
    if (utf8 && is_utf8(utf8)) return std::string(utf8);
    return std::nullopt;
}

std::string reader_text(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

// The reader's failure as the user reads it: ZIP faults name the kind of fault, tar faults are
// the reader's own text.
Error reader_error(Kind kind, archive* a) {
    if (kind == Kind::tar_gz) return archive_error(reader_text(a));
    if (archive_errno(a) == EIO) return archive_error("i/o error");
    return archive_error("invalid Zip archive: " + reader_text(a));
}

// Gives back the archive's bytes behind the reader as the unpack goes on. A downloaded archive is
// deleted once unpacked, so those bytes are dead; left alone they would all still be waiting to be
// written to disk beside the unpacked files, and on a machine where others write as well the
// kernel would throttle the unpack and the flush of the state file would wait for the whole
// archive to reach the disk. Both readers only move forward once unpacking has begun: tar.gz is
// one stream, and the ZIP reader takes the entries in the order of their place in the file. A
// margin stays behind the reader all the same; should it ever read a given-back part again, it
// meets zeros and fails on the entry's checksum, never unpacking them.
class ReadBehind {
  public:
    ReadBehind(int fd, platform::AfterReading after)
        : fd_(fd), on_(after == platform::AfterReading::discarded) {}

    // From here on the reader only moves forward (for ZIP: once the central directory is read).
    void start() { started_ = on_; }

    void advance() {
        if (!started_) return;
        auto at = platform::read_position(fd_);
        if (!at || *at < given_back_ + margin + step) return;
        auto end = (*at - margin) / step * step;
        platform::discard_read_part(fd_, given_back_, end);
        given_back_ = end;
    }

  private:
    static constexpr std::uint64_t margin = 1 << 20;
    static constexpr std::uint64_t step = 8 << 20;
    int fd_;
    bool on_;
    bool started_ = false;
    std::uint64_t given_back_ = 0;
};

// The size of each write() of an entry's bytes. The page cache is filled in pieces as large as
// the write; with other programs writing, 1 MiB writes made whole installs slower and less steady,
// while 64 and 256 KiB measured alike. 64 KiB is the size bsdtar writes in.
constexpr std::size_t entry_write_bytes = 64 * 1024;

// Copies the current entry's bytes into a new file at the target, replacing an existing one.
Status write_entry(Kind kind, archive* a, archive_entry* entry, const fs::path& target,
                   ReadBehind& behind) {
    std::error_code ec;
    auto parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return fail(io_error_at(parent, io_error_of(ec)));

    // A link standing at the target is replaced, never written through.
    if (fs::is_symlink(fs::symlink_status(target, ec))) fs::remove(target, ec);

    auto file = platform::OutputFile::create(target);
    if (!file) return fail(io_error_at(target, file.error()));
    static thread_local std::vector<char> buffer(entry_write_bytes);
    for (;;) {
        la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            // Copying a ZIP entry's bytes fails at the target; the tar reader reports its own.
            if (kind == Kind::zip) return fail(io_error_at(target, IoError::other(reader_text(a))));
            return fail(reader_error(kind, a));
        }
        if (auto written = file->write({buffer.data(), static_cast<size_t>(n)}); !written)
            return fail(io_error_at(target, written.error()));
        behind.advance();
    }
    file->close();

    if (kind == Kind::tar_gz && archive_entry_mtime_is_set(entry)) {
        auto when = std::chrono::system_clock::from_time_t(archive_entry_mtime(entry));
        fs::last_write_time(target, fs::file_time_type::clock::from_sys(when), ec);
    }
    // Of the entry's permissions only the executable bit counts, so unpacked programs can run.
    if (archive_entry_perm(entry) & 0111) platform::mark_executable(target);
    return {};
}

}  // namespace

Error archive_error(std::string_view message) {
    return Error::archive(std::string(message));
}

Status unpack_archive(const fs::path& archive_path, const fs::path& target,
                      platform::AfterReading after, std::vector<fs::path>* unpacked) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fail(io_error_at(target, io_error_of(ec)));

    auto opened = platform::open_read_descriptor(archive_path, after);
    if (!opened) return fail(io_error_at(archive_path, opened.error()));
    FdCloser fd{*opened};

    auto name = path_text(archive_path);
    Kind kind = name.ends_with(".tar.gz") || name.ends_with(".tgz") ? Kind::tar_gz : Kind::zip;

    // Multibyte names are read as UTF-8 by this thread while the reader lives (it is destroyed
    // first), not as the C locale's ASCII.
    platform::Utf8Text utf8_text;
    ArchivePtr reader(archive_read_new());
    if (kind == Kind::tar_gz) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    } else {
        // The seekable reader takes the names from the central directory.
        archive_read_support_format_zip_seekable(reader.get());
    }
    // Names that carry no character set (GNU tar, ZIP without its UTF-8 flag) are read as UTF-8,
    // as archives are made today, rather than in this machine's code page: the same archive
    // places the same names on every machine. (Elsewhere they are handed over as their bytes.)
    if (platform::narrow_names_use_code_page)
        archive_read_set_options(reader.get(), "hdrcharset=UTF-8");
    if (archive_read_open_fd(reader.get(), fd.fd, 64 * 1024) != ARCHIVE_OK)
        return fail(reader_error(kind, reader.get()));
    ReadBehind behind(fd.fd, after);
    if (kind == Kind::tar_gz) behind.start();

    // Every entry so far under the key of its path as the system finds it: two that meet there
    // would be one file, the later one's, under the name of whichever came first.
    struct Seen {
        int position;
        std::string name;
        bool folder;
    };
    std::unordered_map<std::string, Seen> seen;

    for (int position = 1;; ++position) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return fail(reader_error(kind, reader.get()));
        behind.start();
        behind.advance();

        // A name that cannot be read could not be placed or recorded as the name it is; an
        // entry is never left out for it.
        auto read_name = entry_name_of(entry);
        if (!read_name || read_name->empty())
            return fail(archive_error(
                fmt::format("the name of entry {} can't be read as UTF-8 text", position)));
        std::string entry_name = std::move(*read_name);
        auto type = archive_entry_filetype(entry);
        bool is_link = archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK;

        std::vector<std::string> parts;
        bool folder = false;
        if (kind == Kind::zip) {
            if (entry_name.empty() || is_separator(entry_name.front()) || has_drive(entry_name))
                return fail(archive_error(entry_name + " points outside the archive"));
            auto resolved = resolve_components(entry_name);
            if (!resolved) return fail(archive_error(entry_name + " points outside the archive"));
            parts = std::move(*resolved);
            folder = is_separator(entry_name.back()) || type == AE_IFDIR;
        } else {
            if (has_dot_dot(entry_name)) continue;
            std::string_view rest = entry_name;
            if (has_drive(rest)) rest.remove_prefix(2);
            while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
            auto resolved = resolve_components(rest);
            if (!resolved) continue;
            parts = std::move(*resolved);
            folder = type == AE_IFDIR;
        }

        // Links, devices and fifos are never created.
        if (is_link || (!folder && type != AE_IFREG)) continue;

        // Names the system would refuse, or read as another entry's, fail here naming the entry,
        // rather than with the system's own text about a device or a missing folder. Lengths are
        // judged where the files land, not in the staging folder.
        for (const auto& part : parts)
            if (auto why = platform::refused_name(part))
                return fail(archive_error(part == entry_name ? *why : entry_name + ": " + *why));
        // The folders the entry's path passes through are entries too: a file of that name
        // would be a folder as well.
        std::string key;
        for (size_t i = 0; i < parts.size(); ++i) {
            key.append(platform::name_key(parts[i])).push_back('/');
            const bool as_folder = folder || i + 1 < parts.size();
            auto [met, fresh] = seen.try_emplace(key, Seen{position, entry_name, as_folder});
            // Two folders are one folder, which both fill; anything else is lost.
            if (!fresh && !(as_folder && met->second.folder))
                return fail(archive_error(
                    fmt::format("{} (entry {}) and {} (entry {}) would be one file",
                                met->second.name, met->second.position, entry_name, position)));
        }
        auto entry_target = join(target, parts);
        Status placed;
        if (folder) {
            fs::create_directories(entry_target, ec);
            if (ec) placed = fail(io_error_at(entry_target, io_error_of(ec)));
        } else if (parts.empty()) {
            continue;  // a file entry naming the folder itself
        } else if (kind == Kind::zip && archive_entry_is_encrypted(entry)) {
            return fail(archive_error("unsupported Zip archive: encrypted entry " + entry_name));
        } else {
            placed = write_entry(kind, reader.get(), entry, entry_target, behind);
        }
        if (!placed) {
            // A system without long paths refuses a staging path that fits at its destination
            // with a text that names no length: say why.
            if (placed.error().is<Error::Io>())
                if (auto why = platform::refused_path(entry_target))
                    return fail(archive_error(entry_name + ": in the staging folder " + *why));
            // The tar reader unpacks the entries itself: whatever fails is its failure.
            if (kind == Kind::tar_gz && placed.error().is<Error::Io>())
                return fail(archive_error(placed.error().message()));
            return placed;
        }
        if (unpacked && !parts.empty()) {
            fs::path relative;
            for (const auto& part : parts) relative /= path_from_text(part);
            unpacked->push_back(std::move(relative));
        }
    }
    return {};
}

}  // namespace vantry
