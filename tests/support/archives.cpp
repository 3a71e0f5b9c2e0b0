#include "support/archives.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

namespace vantry::testing {
namespace {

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
    return std::fwrite(buffer, 1, length, sink->file) == length ? static_cast<la_ssize_t>(length)
                                                                : -1;
}

void check(archive* a, int r, const char* what) {
    if (r < ARCHIVE_WARN)
        throw std::runtime_error(std::string(what) + ": " +
                                 (archive_error_string(a) ? archive_error_string(a) : "?"));
}

using Writer = std::unique_ptr<archive, int (*)(archive*)>;

Writer open_writer(ArchiveFormat format, Sink& sink, bool fast) {
    Writer a(archive_write_new(), archive_write_free);
    if (format == ArchiveFormat::zip) {
        check(a.get(), archive_write_set_format_zip(a.get()), "zip");
        if (fast)
            check(a.get(), archive_write_set_options(a.get(), "zip:compression=store"), "opt");
    } else {
        check(a.get(), archive_write_set_format_pax_restricted(a.get()), "tar");
        check(a.get(), archive_write_add_filter_gzip(a.get()), "gzip");
        if (fast)
            check(a.get(), archive_write_set_options(a.get(), "gzip:compression-level=1"), "opt");
    }
    archive_write_set_bytes_in_last_block(a.get(), 1);
    check(a.get(), archive_write_open(a.get(), &sink, nullptr, write_sink, nullptr), "open");
    return a;
}

void add_entry(archive* a, const ArchiveEntry& e) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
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
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), e.data.c_str());
            break;
        case ArchiveEntry::Type::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
    }
    check(a, archive_write_header(a, entry.get()), "header");
    if (e.type == ArchiveEntry::Type::file && !e.data.empty())
        if (archive_write_data(a, e.data.data(), e.data.size()) < 0)
            check(a, ARCHIVE_FATAL, "data");
}

}  // namespace

std::string build_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries,
                          bool fast) {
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

    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (unsigned i = 0; i < files; ++i) {
        std::uint64_t size = total_bytes / files + (i == 0 ? total_bytes % files : 0);
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname(entry.get(), ("Big/part-" + std::to_string(i) + ".bin").c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        check(a.get(), archive_write_header(a.get(), entry.get()), "header");
        while (size > 0) {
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
