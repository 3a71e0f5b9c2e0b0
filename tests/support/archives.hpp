#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantry::testing {

// Entry names of the world's languages: Latin with accents, CJK, an emoji, Cyrillic, and names
// in a folder, as content meets them.
inline const std::vector<std::string> names_in_any_language = {
    "ok.wav",
    "caf\u00e9.wav",
    "\u97f3\u697d.wav",
    "\U0001F3BB violin.wav",
    "\u00c9chantillons/\u30d4\u30a2\u30ce C3.wav",
    "\u0417\u0432\u0443\u043a/\u0441\u044d\u043c\u043f\u043b.wav"};

// One entry of a test archive. Names are written exactly as given, hostile ones included
// ("../x", "/abs", "C:x").
struct ArchiveEntry {
    enum class Type { file, folder, symlink, hardlink, fifo };
    std::string name;
    std::string data;  // a file's bytes, or the target of a link
    Type type = Type::file;
    unsigned mode = 0644;

    static ArchiveEntry file(std::string name, std::string data, unsigned mode = 0644) {
        return {std::move(name), std::move(data), Type::file, mode};
    }
    static ArchiveEntry folder(std::string name) {
        return {std::move(name), {}, Type::folder, 0755};
    }
    static ArchiveEntry symlink(std::string name, std::string target) {
        return {std::move(name), std::move(target), Type::symlink, 0777};
    }
    static ArchiveEntry hardlink(std::string name, std::string target) {
        return {std::move(name), std::move(target), Type::hardlink, 0644};
    }
    static ArchiveEntry fifo(std::string name) { return {std::move(name), {}, Type::fifo, 0644}; }
};

// zip and tar_gz write names as the system's narrow text (bytes as given on Linux, the code page
// on Windows). The others take names as UTF-8 and write them as UTF-8 on every system, in the
// forms archives carry them: ZIP with its UTF-8 flag, ZIP without it (as older tools write),
// pax tar (UTF-8 path records) and GNU tar (the name's bytes, no character set).
enum class ArchiveFormat { zip, tar_gz, zip_utf8, zip_unflagged, pax_utf8, gnu_tar_utf8 };

// Whether the format is one of the ZIP forms.
bool is_zip(ArchiveFormat format);

// The bytes of an archive holding the entries (files and folders; links too for zip and tar_gz)
// in order, built with libarchive's writer for zip and tar_gz, by hand for the others. `fast`
// stores ZIP entries and compresses tar.gz at the fastest level, for large test archives.
std::string build_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries,
                          bool fast = false);

// Writes such an archive to a file.
void write_archive(const std::filesystem::path& path, ArchiveFormat format,
                   const std::vector<ArchiveEntry>& entries);

// Writes a large archive streaming, without holding it in memory: `files` files under the
// folder "Big", together `total_bytes` of pseudo-random (incompressible) bytes. ZIP entries are
// stored, tar.gz is compressed at the fastest level.
void write_large_archive(const std::filesystem::path& path, ArchiveFormat format,
                         std::uint64_t total_bytes, unsigned files);

}  // namespace vantry::testing
