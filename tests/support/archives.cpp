/*
 * Builds archives for tests, in memory or as files. Zip and gzip-compressed tar archives are
 * written through libarchive: open_writer picks the format and connects write_sink, add_entry adds
 * each entry, and archive_write_close must follow the last entry before the bytes are complete.
 * The UTF-8 zip and tar variants are assembled byte for byte instead, bypassing libarchive.
 * build_archive picks between the two ways, write_archive saves its result, and
 * write_large_archive streams large random files straight to disk. check turns every failing
 * libarchive result into an exception.
 */
#include "support/archives.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace vantry::testing {
namespace {

// Exactly one destination is set: memory collects the bytes in a string, file writes them to an
// open file.
struct Sink {
    std::string* memory = nullptr;
    std::FILE* file = nullptr;
};

la_ssize_t write_sink(archive*, void* data, const void* buffer, size_t length) {
    auto* sink = static_cast<Sink*>(data);
    if (sink->memory) {
        sink->memory->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
    }
    // A short fwrite returns -1, which libarchive takes as a write error.
    return std::fwrite(buffer, 1, length, sink->file) == length ? static_cast<la_ssize_t>(length)
                                                                : -1;
}

void check(archive* a, int r, const char* what) {
    // ARCHIVE_OK and ARCHIVE_WARN pass; failed and fatal results throw with libarchive's message,
    // or "?" when it has none.
    if (r < ARCHIVE_WARN)
        throw std::runtime_error(std::string(what) + ": " +
                                 (archive_error_string(a) ? archive_error_string(a) : "?"));
}

using Writer = std::unique_ptr<archive, int (*)(archive*)>;

Writer open_writer(ArchiveFormat format, Sink& sink, bool fast) {
    Writer a(archive_write_new(), archive_write_free);
    if (is_zip(format)) {
        check(a.get(), archive_write_set_format_zip(a.get()), "zip");
        if (fast)
            check(a.get(), archive_write_set_options(a.get(), "zip:compression=store"), "opt");
    } else {
        check(a.get(), archive_write_set_format_pax_restricted(a.get()), "tar");
        check(a.get(), archive_write_add_filter_gzip(a.get()), "gzip");
        // Fast tar archives use gzip's lightest compression level.
        if (fast)
            check(a.get(), archive_write_set_options(a.get(), "gzip:compression-level=1"), "opt");
    }
    // A last block of one byte stops the writer from padding its output to a whole block, so the
    // archive is exactly as long as its content.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    check(a.get(), archive_write_open(a.get(), &sink, nullptr, write_sink, nullptr), "open");
    return a;
}

void add_entry(archive* a, const ArchiveEntry& e) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    // A fixed modification time instead of the current one.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.type) {
        case ArchiveEntry::Type::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
            break;
        case ArchiveEntry::Type::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case ArchiveEntry::Type::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), e.data.c_str());
            break;
        case ArchiveEntry::Type::hardlink:
            // A hard link is a regular entry that names its target, taken from data, and it
            // carries no size or content.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), e.data.c_str());
            break;
        case ArchiveEntry::Type::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
    }
    check(a, archive_write_header(a, entry.get()), "header");
    // Only regular files with content write data; folders, links and fifos stop after the header.
    if (e.type == ArchiveEntry::Type::file && !e.data.empty())
        if (archive_write_data(a, e.data.data(), e.data.size()) < 0)
            check(a, ARCHIVE_FATAL, "data");
}

// The UTF-8 forms are written by hand, byte for byte: libarchive's writer converts names through
// the system's locale or code page, which cannot hold them all.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    // Appends the lowest bytes first: put_le(out, 0x0800, 2) adds 0x00 and then 0x08.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Stored entries; bit 11 of the flags says the names are UTF-8.
std::string hand_made_zip(const std::vector<ArchiveEntry>& entries, bool flagged) {
    std::string out, central;
    const std::uint32_t flags = flagged ? 0x0800 : 0;
    for (const auto& e : entries) {
        bool folder = e.type == ArchiveEntry::Type::folder;
        // zlib's crc32 over the stored bytes; stored entries also have equal compressed and
        // uncompressed sizes.
        auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        auto size = static_cast<std::uint32_t>(e.data.size());
        // The local header's offset is kept for the central directory entry that points back to
        // it.
        auto offset = static_cast<std::uint32_t>(out.size());
        // Local file header signature, followed by version 20 needed to extract.
        put_le(out, 0x04034b50, 4);
        put_le(out, 20, 2);
        put_le(out, flags, 2);
        put_le(out, 0, 2);     // stored
        put_le(out, 0, 2);     // time
        put_le(out, 0x21, 2);  // 1980-01-01
        put_le(out, crc, 4);
        put_le(out, size, 4);
        put_le(out, size, 4);
        put_le(out, static_cast<std::uint32_t>(e.name.size()), 2);
        // No extra field, so the name is followed directly by the data.
        put_le(out, 0, 2);
        out += e.name;
        out += e.data;
        // The matching central directory entry is collected apart and appended after all the data.
        put_le(central, 0x02014b50, 4);
        put_le(central, 20, 2);
        put_le(central, 20, 2);
        put_le(central, flags, 2);
        put_le(central, 0, 2);
        put_le(central, 0, 2);
        put_le(central, 0x21, 2);
        put_le(central, crc, 4);
        put_le(central, size, 4);
        put_le(central, size, 4);
        put_le(central, static_cast<std::uint32_t>(e.name.size()), 2);
        put_le(central, 0, 2);  // extra
        put_le(central, 0, 2);  // comment
        put_le(central, 0, 2);  // disk
        put_le(central, 0, 2);  // internal attributes
        // The external attribute 0x10 marks a folder in the MS-DOS attributes; files get none.
        put_le(central, folder ? 0x10 : 0, 4);
        put_le(central, offset, 4);
        central += e.name;
    }
    auto central_at = static_cast<std::uint32_t>(out.size());
    out += central;
    // End of central directory record: disk numbers zero, the entry count for this disk and in
    // all, the directory's size and offset, and no comment.
    put_le(out, 0x06054b50, 4);
    put_le(out, 0, 2);
    put_le(out, 0, 2);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    put_le(out, static_cast<std::uint32_t>(central.size()), 4);
    put_le(out, central_at, 4);
    put_le(out, 0, 2);
    return out;
}

std::string octal(std::uint64_t value, size_t width) {
    std::string digits;
    // Writes width-1 octal digits, shifting three bits per digit, then a NUL: octal(0755, 8) gives
    // "0000755" and a NUL.
    for (size_t i = 0; i + 1 < width; ++i, value >>= 3)
        digits.insert(digits.begin(), char('0' + (value & 7)));
    return digits + '\0';
}

// One 512-byte tar header. GNU headers carry the name's bytes; pax ones a placeholder name,
// the real one travelling in the extended header before.
std::string tar_header(const std::string& name, char type, std::uint64_t size, bool gnu) {
    std::string h(512, '\0');
    // Only the first 100 bytes of the name fit the name field.
    h.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
    h.replace(100, 8, octal(type == '5' ? 0755 : 0644, 8));
    h.replace(108, 8, octal(0, 8));
    h.replace(116, 8, octal(0, 8));
    h.replace(124, 12, octal(size, 12));
    h.replace(136, 12, octal(1700000000, 12));
    // Type '5' is a folder, '0' a regular file, 'x' a pax extended header.
    h[156] = type;
    // GNU headers carry "ustar", two spaces and a NUL; POSIX ones "ustar", a NUL and version "00".
    if (gnu)
        h.replace(257, 8, std::string("ustar  \0", 8));
    else
        h.replace(257, 8,
                  std::string("ustar\0"
                              "00",
                              8));
    // The checksum is summed with its own field filled with spaces, then written as six digits, a
    // NUL and a space.
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    h.replace(148, 8, octal(sum, 7) + ' ');
    return h;
}

void tar_data(std::string& out, const std::string& data) {
    out += data;
    // Pads data to a whole 512-byte block: 600 bytes get 424 zeros, 512 bytes get none.
    out.append((512 - data.size() % 512) % 512, '\0');
}

std::string gzipped(const std::string& bytes) {
    z_stream z{};
    // A window of 15 plus 16 makes zlib write a gzip wrapper instead of a zlib one.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The output is sized from deflateBound with room to spare, so a single deflate call with
    // Z_FINISH can finish the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string hand_made_tar_gz(const std::vector<ArchiveEntry>& entries, bool gnu) {
    std::string out;
    for (const auto& e : entries) {
        bool folder = e.type == ArchiveEntry::Type::folder;
        char type = folder ? '5' : '0';
        if (!gnu) {
            // "<length> path=<name>\n", the length counting itself.
            std::string record = " path=" + e.name + "\n";
            // The length starts one past the record and grows until its digits plus the record
            // equal it: for name "a" the record is 8 bytes, 9 fits at once and gives "9 path=a\n";
            // a 98-byte record tries 99 and 100 before 101 fits.
            size_t length = record.size() + 1;
            while (std::to_string(length).size() + record.size() != length) ++length;
            record = std::to_string(length) + record;
            out += tar_header("PaxHeaders/entry", 'x', record.size(), false);
            tar_data(out, record);
        }
        // In pax form the header holds only a placeholder name, with a trailing slash for folders.
        out += tar_header(gnu ? e.name : (folder ? "entry/" : "entry"), type,
                          folder ? 0 : e.data.size(), gnu);
        if (!folder) tar_data(out, e.data);
    }
    // Two zero blocks end the tar archive before it is compressed.
    out.append(1024, '\0');
    return gzipped(out);
}

}  // namespace

bool is_zip(ArchiveFormat format) {
    // The hand-made zip variants count as zip too, so every zip form is recognised.
    return format == ArchiveFormat::zip || format == ArchiveFormat::zip_utf8 ||
           format == ArchiveFormat::zip_unflagged;
}

std::string build_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries,
                          bool fast) {
    switch (format) {
        case ArchiveFormat::zip_utf8:
        case ArchiveFormat::zip_unflagged:
            // The hand-made variants never reach libarchive; only zip_utf8 sets the UTF-8 flag.
            return hand_made_zip(entries, format == ArchiveFormat::zip_utf8);
        case ArchiveFormat::pax_utf8:
        case ArchiveFormat::gnu_tar_utf8:
            return hand_made_tar_gz(entries, format == ArchiveFormat::gnu_tar_utf8);
        default:
            break;
    }
    std::string bytes;
    Sink sink{&bytes, nullptr};
    auto a = open_writer(format, sink, fast);
    for (const auto& e : entries) add_entry(a.get(), e);
    check(a.get(), archive_write_close(a.get()), "close");
    return bytes;
}

namespace {
// Windows' C runtime takes wide names.
std::FILE* open_for_writing(const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}
}  // namespace

void write_archive(const std::filesystem::path& path, ArchiveFormat format,
                   const std::vector<ArchiveEntry>& entries) {
    auto bytes = build_archive(format, entries);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(open_for_writing(path), std::fclose);
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        throw std::runtime_error("cannot write " + path.string());
}

void write_large_archive(const std::filesystem::path& path, ArchiveFormat format,
                         std::uint64_t total_bytes, unsigned files) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(open_for_writing(path), std::fclose);
    if (!f) throw std::runtime_error("cannot write " + path.string());
    Sink sink{nullptr, f.get()};
    auto a = open_writer(format, sink, true);
    add_entry(a.get(), ArchiveEntry::folder("Big/"));

    // A fixed seed makes the large files' contents the same on every run.
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (unsigned i = 0; i < files; ++i) {
        // Each file gets an equal share and the first also takes the remainder: 10 bytes over 3
        // files gives 4, 3 and 3.
        std::uint64_t size = total_bytes / files + (i == 0 ? total_bytes % files : 0);
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname(entry.get(), ("Big/part-" + std::to_string(i) + ".bin").c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        check(a.get(), archive_write_header(a.get(), entry.get()), "header");
        while (size > 0) {
            // The block is refilled before each write, and the last write of a file is cut to the
            // bytes it still needs.
            for (auto& word : block) word = rng();
            auto n = std::min<std::uint64_t>(size, block.size() * sizeof(block[0]));
            if (archive_write_data(a.get(), block.data(), n) < 0)
                check(a.get(), ARCHIVE_FATAL, "data");
            size -= n;
        }
    }
    check(a.get(), archive_write_close(a.get()), "close");
}

}  // namespace vantry::testing
