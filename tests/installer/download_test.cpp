/*
 * Tests download_archive, which fetches the archive a build entry names from the fixture's
 * loopback service and keeps it in the home folder's downloads directory, checking the body
 * against the entry's size and SHA-256. Each test publishes or scripts a body on service, calls
 * download_archive with a {file, size, sha256} entry, and checks the returned path or the error's
 * kind and message. downloads_listing then shows what stayed behind: the kept archive alone after
 * success, nothing after a refused body, a failed write or a failed request, and only the
 * temporary file after a broken transfer.
 */
#include "installer/download.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "installer/fixture.hpp"
#include "installer/unpack.hpp"
#include "platform/files.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::Answer;
using testing::read_file;
using testing::sha256_hex;
using testing::write_file;

class DownloadTest : public testing::InstallerFixture {
  protected:
    // The folder every kept archive is expected in, below the fixture's home.
    fs::path downloads() const { return installation.paths.home / "downloads"; }
    // The names are sorted so that a comparison with an expected vector does not depend on
    // directory order; the folder must exist, as fs::directory_iterator throws on a missing one.
    std::vector<std::string> downloads_listing() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(downloads()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DownloadTest, AcceptsMatchingArchiveUnderItsLastComponent) {
    std::string bytes = "archive bytes";
    service.put("a/b/c.tgz", bytes);
    // A stale file under the same name must be replaced by the served bytes, not kept or appended
    // to.
    write_file(downloads() / "c.tgz", "left by an earlier run");
    auto path = download_archive(installation, {"a/b/c.tgz", bytes.size(), sha256_hex(bytes)});
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(*path, downloads() / "c.tgz");
    EXPECT_EQ(read_file(*path), bytes);
    // Only the final name stands, so no temporary file stays after a successful download.
    EXPECT_EQ(downloads_listing(), std::vector<std::string>{"c.tgz"});

    service.put("plain.zip", bytes);
    auto plain = download_archive(installation, {"plain.zip", bytes.size(), sha256_hex(bytes)});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, downloads() / "plain.zip");
}

// The downloads folder's names are the program's: an archive named as a device Windows keeps is
// kept under a name of the program's own with the same ending, never written into the device,
// and is unpacked alike.
TEST_F(DownloadTest, AnArchiveNamedAsADeviceIsKeptUnderAnotherName) {
    for (std::string file : {"nul.zip", "Aux.zip", "com1.zip", "x/con.tar.gz"}) {
        // The ending picks the archive format, and with it the name kept on a Windows program
        // build.
        bool tar = file.ends_with(".tar.gz");
        auto bytes = testing::build_archive(
            tar ? testing::ArchiveFormat::tar_gz : testing::ArchiveFormat::zip,
            {testing::ArchiveEntry::file("Dev.clap", "d")});
        service.put(file, bytes);
        auto path = download_archive(installation, {file, bytes.size(), sha256_hex(bytes)});
        ASSERT_TRUE(path) << file << ": " << path.error().message();
        // rfind gives npos for a name without a slash, and npos + 1 wraps to 0, so "nul.zip" is
        // kept whole while "x/con.tar.gz" gives "con.tar.gz".
        auto own = file.substr(file.rfind('/') + 1);
        auto kept = tar ? "archive.tar.gz" : "archive.zip";
        EXPECT_EQ(path->filename().string(), testing::windows_program ? kept : own);
        EXPECT_EQ(read_file(*path), bytes);
        auto out = dir / "out" / std::to_string(file.size());
        auto unpacked = unpack_archive(*path, out);
        ASSERT_TRUE(unpacked) << file << ": " << unpacked.error().message();
        EXPECT_EQ(read_file(out / "Dev.clap"), "d");
        // Removing the kept archive keeps one case's file from being read by the next, as on a
        // Windows program build several cases share the name "archive.zip".
        fs::remove(*path);
    }
}

// A body of many digest buffers, its bytes all different in place: a lost, doubled or reordered
// buffer changes the digest.
TEST_F(DownloadTest, ALargeBodyIsDigestedWhileItArrives) {
    // 9 << 20 is 9437184 bytes, so the body spans many digest buffers.
    std::string bytes(9 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = testing::pattern_byte(i);
    service.put("big.tgz", bytes);
    auto path = download_archive(installation, {"big.tgz", bytes.size(), sha256_hex(bytes)});
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(fs::file_size(*path), bytes.size());
    // Only the expected copy changes, at byte 5242880; the service still serves the old body, so
    // the expected digest no longer matches it and the download must be refused as an Archive
    // error.
    bytes[5 << 20] ^= 1;
    auto changed = download_archive(installation, {"big.tgz", bytes.size(), sha256_hex(bytes)});
    ASSERT_FALSE(changed);
    EXPECT_TRUE(changed.error().is<Error::Archive>());
}

// A full disk is a local failure naming the file, and the partial bytes do not stay.
TEST_F(DownloadTest, AWriteThatFailsIsIoAndLeavesNothing) {
    // /dev/full exists only on some systems, Linux among them; elsewhere the test cannot make
    // writes fail.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    service.put("full.zip", std::string(100000, 'f'));
    fs::create_directories(downloads());
    // The symlink stands at the temporary name download_archive writes to, so its writes reach
    // /dev/full.
    fs::create_symlink("/dev/full",
                       platform::temporary_path(downloads() / "full.zip"));  // every write: ENOSPC
    auto result = download_archive(installation, {"full.zip", 100000, std::string(64, '0')});
    ASSERT_FALSE(result);
    // The message is the temporary path, ": ", then the text for ENOSPC.
    EXPECT_EQ(result.error().message(),
              platform::temporary_path(downloads() / "full.zip").string() + ": " +
                  IoError::from_code(ENOSPC).text());
    // Both the symlink and any partial bytes are gone.
    EXPECT_TRUE(downloads_listing().empty());
}

TEST_F(DownloadTest, SizeOrDigestMismatchLeavesNothing) {
    std::string bytes = "0123456789";
    auto digest = sha256_hex(bytes);
    auto wrong_digest = digest;
    // Index 10 is set to a character different from its own, so the digest differs in one place
    // whatever it was.
    wrong_digest[10] = wrong_digest[10] == 'a' ? 'b' : 'a';
    struct Case {
        std::string body;
        std::uint64_t size;
        std::string sha256;
    };
    // A body one byte short (9 of 10), one byte long (11 of 10), and the right size with the wrong
    // digest: each gives the same message and leaves nothing.
    for (const auto& c :
         {Case{bytes.substr(1), bytes.size(), digest}, Case{bytes + "x", bytes.size(), digest},
          Case{bytes, bytes.size(), wrong_digest}}) {
        service.put("x/pkg.zip", c.body);
        auto result = download_archive(installation, {"x/pkg.zip", c.size, c.sha256});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(),
                  "the archive can't be unpacked: pkg.zip isn't the file the index names (size or "
                  "SHA-256)");
        EXPECT_TRUE(downloads_listing().empty());
    }
}

TEST_F(DownloadTest, BrokenBodyIsUnreachableAndLeavesThePartialFile) {
    // The service breaks off after 1000 of the 200000 bytes, so the transfer fails as Unreachable
    // rather than as a mismatch.
    Answer cut = Answer::bytes(std::string(200000, 'z'));
    cut.cut_after = 1000;
    service.script("big.zip", cut);
    auto result = download_archive(installation, {"big.zip", 200000, std::string(64, '0')});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<Error::Unreachable>()) << result.error().message();
    // The partial download stays under its temporary name, built here from the bare file name.
    EXPECT_EQ(downloads_listing(),
              std::vector<std::string>{platform::temporary_path("big.zip").string()});
}

// A body longer than the index's size is refused without being read to its end: this one
// would break off far beyond the size.
TEST_F(DownloadTest, OverlongBodyIsRefusedBeforeItsEnd) {
    // The body is 8388608 bytes and breaks off at 6291456, far past the index's 1000; an Archive
    // error instead of Unreachable shows reading stopped once the size was passed.
    Answer endless = Answer::bytes(std::string(8 << 20, 'z'));
    endless.cut_after = 6 << 20;
    service.script("long.zip", endless);
    auto result = download_archive(installation, {"long.zip", 1000, std::string(64, '0')});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<Error::Archive>()) << result.error().message();
    EXPECT_TRUE(downloads_listing().empty());
}

TEST_F(DownloadTest, FailedGetIsReturnedUnchanged) {
    auto result = download_archive(installation, {"missing.zip", 1, std::string(64, '0')});
    ASSERT_FALSE(result);
    // A 404 from the service comes back as the client's own error, with the archive's URL, not
    // rewritten as an archive error.
    EXPECT_EQ(result.error().message(), "the vantry's service answered wrongly: " +
                                            service.url("missing.zip") + ": 404 Not Found");
    EXPECT_TRUE(downloads_listing().empty());
}

TEST_F(DownloadTest, DownloadsFolderThatCannotBeMadeIsIo) {
    // A plain file where the folder goes keeps it from being created, and the error names that
    // path.
    write_file(downloads(), "a file where the folder goes");
    auto result = download_archive(installation, {"a.zip", 1, std::string(64, '0')});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with(downloads().string() + ": "));
}

}  // namespace
}  // namespace vantry
