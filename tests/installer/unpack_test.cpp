#include "installer/unpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "installer/place.hpp"
#include "path_text.hpp"
#include "support/archives.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::ArchiveFormat;
using testing::read_file;
using testing::TempDir;
using testing::write_archive;
using testing::write_file;

struct Unpacked {
    Status status;
    fs::path staging;
};

class UnpackTest : public ::testing::Test {
  protected:
    Unpacked unpack(ArchiveFormat format, const std::vector<ArchiveEntry>& entries) {
        auto archive = dir / (testing::is_zip(format) ? "a.zip" : "a.tar.gz");
        write_archive(archive, format, entries);
        auto staging = dir / "work/staging";
        return {unpack_archive(archive, staging), staging};
    }
    TempDir dir;
};

TEST_F(UnpackTest, UnpacksFilesAndFoldersInBothFormats) {
    for (auto format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
        auto [status, staging] =
            unpack(format, {ArchiveEntry::folder("a/"), ArchiveEntry::file("a/b.txt", "bee"),
                            ArchiveEntry::file("c/d/e.bin", "deep"),
                            ArchiveEntry::file("x/../top.txt", "top")});
        ASSERT_TRUE(status) << status.error().message();
        EXPECT_EQ(read_file(staging / "a/b.txt"), "bee");
        EXPECT_EQ(read_file(staging / "c/d/e.bin"), "deep");  // no folder entry needed
        // ZIP resolves a/../b inside the folder; tar skips every entry with a ".." component.
        EXPECT_EQ(fs::exists(staging / "top.txt"), format == ArchiveFormat::zip);
        fs::remove_all(staging);
    }
}

TEST_F(UnpackTest, ZipEntryLeavingTheFolderFailsAndStopsTheUnpack) {
    for (std::string name : {"../evil.dll", "a/../../evil.dll", "/abs", "C:\\abs", "C:x", "\\abs",
                             "a\\..\\..\\evil.dll", "a/D:/evil.dll"}) {
        auto [status, staging] = unpack(ArchiveFormat::zip, {ArchiveEntry::file("first.txt", "1"),
                                                             ArchiveEntry::file(name, "evil"),
                                                             ArchiveEntry::file("later.txt", "2")});
        ASSERT_FALSE(status) << name;
        // The ZIP reader hands over names with '/' for '\\'.
        std::replace(name.begin(), name.end(), '\\', '/');
        EXPECT_EQ(status.error().message(),
                  "the archive can't be unpacked: " + name + " points outside the archive");
        EXPECT_TRUE(fs::exists(staging / "first.txt"));  // what was written stays
        EXPECT_FALSE(fs::exists(staging / "later.txt"));
        EXPECT_FALSE(fs::exists(dir / "evil.dll"));
        EXPECT_FALSE(fs::exists(dir / "work/evil.dll"));
        fs::remove_all(staging);
    }
}

// The names of the world's languages are placed as the archive gives them, in every form an
// archive carries them and whatever this machine's code page (the Windows tests run this under
// code pages 1252, 932 and 1251).
TEST_F(UnpackTest, NamesInAnyLanguageArePlacedAsTheArchiveGivesThem) {
    const std::vector<std::string>& names = testing::names_in_any_language;
    for (auto format : {ArchiveFormat::zip_utf8, ArchiveFormat::zip_unflagged,
                        ArchiveFormat::pax_utf8, ArchiveFormat::gnu_tar_utf8}) {
        std::vector<ArchiveEntry> entries;
        for (const auto& name : names) entries.push_back(ArchiveEntry::file(name, name));
        auto [status, staging] = unpack(format, entries);
        ASSERT_TRUE(status) << int(format) << ": " << status.error().message();
        std::vector<fs::path> files;
        ASSERT_TRUE(collect_files(staging, files));
        EXPECT_EQ(files.size(), names.size()) << int(format);
        for (const auto& name : names)
            EXPECT_EQ(read_file(staging / path_from_text(name)), name)
                << int(format) << ": " << name;
        fs::remove_all(staging);
    }
}

// A name that cannot be read could only be placed or recorded as another text than the one it
// is; the unpack fails naming the entry's place in the archive, never leaving it out.
TEST_F(UnpackTest, EntryNameThatCannotBeReadFailsNamingItsPosition) {
    for (auto format : {ArchiveFormat::zip_unflagged, ArchiveFormat::gnu_tar_utf8}) {
        auto [status, staging] = unpack(
            format, {ArchiveEntry::file("ok.txt", "1"), ArchiveEntry::file("bad\xff.clap", "x"),
                     ArchiveEntry::file("later.txt", "2")});
        ASSERT_FALSE(status) << int(format);
        EXPECT_TRUE(status.error().is<Error::Archive>());
        EXPECT_EQ(status.error().message(),
                  "the archive can't be unpacked: the name of entry 2 can't be read as UTF-8 text");
        EXPECT_FALSE(fs::exists(staging / "later.txt"));
        fs::remove_all(staging);
    }
}

TEST_F(UnpackTest, TarEntryWithDotDotIsSkippedAndRootIsDropped) {
    auto [status, staging] = unpack(
        ArchiveFormat::tar_gz,
        {ArchiveEntry::file("../evil.dll", "evil"), ArchiveEntry::file("a/../../evil2.dll", "evil"),
         ArchiveEntry::file("a/D:/evil3.dll", "evil"), ArchiveEntry::file("/rooted.txt", "r"),
         ArchiveEntry::file("kept.txt", "k")});
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(read_file(staging / "kept.txt"), "k");
    EXPECT_EQ(read_file(staging / "rooted.txt"), "r");
    EXPECT_FALSE(fs::exists(dir / "work/evil.dll"));
    EXPECT_FALSE(fs::exists(dir / "evil2.dll"));
    EXPECT_FALSE(fs::exists(staging / "a"));  // nothing of the skipped entries is made
}

// A link entry followed by a file written "through" it is the classic escape; no link is ever
// created, so the later file lands inside the folder or nowhere.
TEST_F(UnpackTest, LinksDevicesAndFifosAreNeverCreated) {
    TempDir outside;
    write_file(outside / "victim.txt", "original");
    auto target = outside.path().string();
    std::vector<std::pair<ArchiveFormat, std::vector<ArchiveEntry>>> cases = {
        {ArchiveFormat::tar_gz,
         {ArchiveEntry::symlink("out", target), ArchiveEntry::file("out/victim.txt", "owned"),
          ArchiveEntry::symlink("v.txt", target + "/victim.txt"),
          ArchiveEntry::hardlink("h.txt", target + "/victim.txt"), ArchiveEntry::fifo("pipe"),
          ArchiveEntry::file("ok.txt", "ok")}},
        {ArchiveFormat::zip,
         {ArchiveEntry::symlink("out", target), ArchiveEntry::file("out/victim.txt", "owned"),
          ArchiveEntry::file("ok.txt", "ok")}},
    };
    for (auto& [format, entries] : cases) {
        auto [status, staging] = unpack(format, entries);
        ASSERT_TRUE(status) << status.error().message();
        EXPECT_EQ(read_file(outside / "victim.txt"), "original");
        EXPECT_EQ(read_file(staging / "ok.txt"), "ok");
        for (auto& e : fs::recursive_directory_iterator(staging))
            EXPECT_TRUE(e.is_regular_file() || e.is_directory()) << e.path();
        EXPECT_FALSE(fs::exists(staging / "pipe"));
        EXPECT_FALSE(fs::exists(staging / "h.txt"));
        EXPECT_FALSE(fs::exists(staging / "v.txt"));
        fs::remove_all(staging);
    }
}

TEST_F(UnpackTest, LaterArchiveReplacesSameFile) {
    auto staging = dir / "staging";
    write_archive(dir / "one.zip", ArchiveFormat::zip, {ArchiveEntry::file("f.txt", "first")});
    write_archive(dir / "two.tgz", ArchiveFormat::tar_gz, {ArchiveEntry::file("f.txt", "second")});
    ASSERT_TRUE(unpack_archive(dir / "one.zip", staging));
    ASSERT_TRUE(unpack_archive(dir / "two.tgz", staging));
    EXPECT_EQ(read_file(staging / "f.txt"), "second");
}

TEST_F(UnpackTest, ExecutableBitSurvivesSoUnpackedProgramsRun) {
    for (auto format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
        auto [status, staging] = unpack(format, {ArchiveEntry::file("tool", "#!", 0755),
                                                 ArchiveEntry::file("data", "d", 0644)});
        ASSERT_TRUE(status);
        EXPECT_EQ(read_file(staging / "tool"), "#!");
        // Windows has no executable bit: a program runs by its name's ending.
        if (testing::executable_bits) {
            EXPECT_NE(fs::status(staging / "tool").permissions() & fs::perms::owner_exec,
                      fs::perms::none);
            EXPECT_EQ(fs::status(staging / "data").permissions() & fs::perms::owner_exec,
                      fs::perms::none);
        }
        fs::remove_all(staging);
    }
}

TEST_F(UnpackTest, ReaderFailures) {
    auto staging = dir / "staging";
    write_file(dir / "garbage.zip", "this is not a zip archive at all");
    auto zip = unpack_archive(dir / "garbage.zip", staging);
    ASSERT_FALSE(zip);
    EXPECT_TRUE(
        zip.error().message().starts_with("the archive can't be unpacked: invalid Zip archive: "))
        << zip.error().message();

    // Upper-case ending is not tar: read as ZIP.
    write_archive(dir / "a.TGZ", ArchiveFormat::tar_gz, {ArchiveEntry::file("f", "x")});
    auto upper = unpack_archive(dir / "a.TGZ", staging);
    ASSERT_FALSE(upper);
    EXPECT_TRUE(upper.error().message().find("invalid Zip archive") != std::string::npos);

    write_file(dir / "bad.tar.gz", "not gzip");
    auto tar = unpack_archive(dir / "bad.tar.gz", staging);
    ASSERT_FALSE(tar);
    EXPECT_TRUE(tar.error().is<Error::Archive>());

    // A tar.gz cut short fails with the reader's text.
    auto whole = testing::build_archive(ArchiveFormat::tar_gz,
                                        {ArchiveEntry::file("f", std::string(100000, 'x'))});
    write_file(dir / "cut.tar.gz", whole.substr(0, whole.size() / 2));
    auto cut = unpack_archive(dir / "cut.tar.gz", staging);
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().is<Error::Archive>());

    auto missing = unpack_archive(dir / "missing.zip", staging);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with((dir / "missing.zip").string() + ": "));
}

// A ZIP entry that cannot be written fails at its target; the tar reader unpacks its entries
// itself, so the same failure is the reader's Archive error, naming the target too. (Within one
// archive the entries would meet, which fails before; an earlier archive of the build left the
// file in the way.)
TEST_F(UnpackTest, FileWhereAFolderIsNeededFails) {
    for (auto format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
        write_archive(dir / "first.zip", ArchiveFormat::zip, {ArchiveEntry::file("a", "file")});
        ASSERT_TRUE(unpack_archive(dir / "first.zip", dir / "work/staging"));
        auto [status, staging] = unpack(format, {ArchiveEntry::file("a/b", "under")});
        ASSERT_FALSE(status);
        auto at_target = (staging / "a").string() + ": ";
        if (format == ArchiveFormat::zip) {
            EXPECT_TRUE(status.error().is<Error::Io>());
            EXPECT_TRUE(status.error().message().starts_with(at_target));
        } else {
            EXPECT_TRUE(status.error().is<Error::Archive>());
            EXPECT_TRUE(
                status.error().message().starts_with("the archive can't be unpacked: " + at_target))
                << status.error().message();
        }
        fs::remove_all(staging);
    }
}

// Damaged data inside a ZIP entry is a failure of copying its bytes: Io at the entry's target.
TEST_F(UnpackTest, DamagedZipEntryDataFailsAtItsTarget) {
    auto bytes = testing::build_archive(ArchiveFormat::zip,
                                        {ArchiveEntry::file("data.bin", std::string(100000, 'x'))});
    // The entry's compressed data follows its local header: 30 bytes, the name, the extra field.
    auto u16 = [&](size_t at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                           << 8;
    };
    size_t data = 30 + u16(26) + u16(28);
    for (size_t i = data + 2; i < data + 10; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    write_file(dir / "damaged.zip", bytes);
    auto status = unpack_archive(dir / "damaged.zip", dir / "staging");
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().is<Error::Io>()) << status.error().message();
    EXPECT_TRUE(
        status.error().message().starts_with((dir / "staging" / "data.bin").string() + ": "))
        << status.error().message();
}

// Lists the central directory's records in reverse order, so that it names the entries in
// another order than the one they lie in.
void reverse_central_directory(const fs::path& path) {
    auto bytes = read_file(path);
    auto u16 = [&](size_t at) {
        return size_t(static_cast<unsigned char>(bytes[at])) |
               size_t(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    size_t start = u32(end + 16), size = u32(end + 12);
    std::vector<std::string> records;
    for (size_t at = start; at < start + size;) {
        ASSERT_EQ(u32(at), 0x02014b50u);
        size_t length = 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
        records.push_back(bytes.substr(at, length));
        at += length;
    }
    ASSERT_GT(records.size(), 2u);
    std::string reversed;
    for (auto it = records.rbegin(); it != records.rend(); ++it) reversed += *it;
    bytes.replace(start, size, reversed);
    write_file(path, bytes);
}

// Whether this file system gives back a range of a file, as discard_read_part asks it to.
bool discards_ranges(const fs::path& probe) {
    write_file(probe, std::string(1 << 20, 'x'));
    auto fd = platform::open_read_descriptor(probe, platform::AfterReading::discarded);
    if (!fd) return false;
    platform::discard_read_part(*fd, 0, 1 << 20);
    platform::close_descriptor(*fd);
    return read_file(probe) == std::string(1 << 20, '\0');
}

// A downloaded archive is deleted once unpacked, and what has been unpacked of it is given back on
// the way. That never changes what is unpacked, also when a ZIP's central directory names the
// entries in another order than the one they lie in.
TEST_F(UnpackTest, AnArchiveGivenBackWhileUnpackingUnpacksTheSame) {
    bool discards = discards_ranges(dir / "probe");
    for (auto format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
        auto name = format == ArchiveFormat::zip ? "big.zip" : "big.tar.gz";
        auto kept = dir / "kept" / name;
        auto given_back = dir / "given-back" / name;
        fs::create_directories(kept.parent_path());
        fs::create_directories(given_back.parent_path());
        testing::write_large_archive(kept, format, 40 << 20, 20);
        if (format == ArchiveFormat::zip) reverse_central_directory(kept);
        fs::copy_file(kept, given_back);

        ASSERT_TRUE(unpack_archive(kept, dir / "kept/out"));
        auto status =
            unpack_archive(given_back, dir / "given-back/out", platform::AfterReading::discarded);
        ASSERT_TRUE(status) << name << ": " << status.error().message();
        std::vector<fs::path> files;
        ASSERT_TRUE(collect_files(dir / "kept/out", files));
        ASSERT_EQ(files.size(), 20u);
        for (const auto& file : files)
            EXPECT_TRUE(read_file(file) == read_file(dir / "given-back/out" /
                                                     file.lexically_relative(dir / "kept/out")))
                << name << ": " << file;
        // The first parts of the archive are gone from it: they were given back.
        if (discards) {
            EXPECT_EQ(read_file(given_back).substr(0, 1 << 20), std::string(1 << 20, '\0')) << name;
        }
        fs::remove_all(dir / "kept");
        fs::remove_all(dir / "given-back");
    }
}

}  // namespace
}  // namespace vantry
