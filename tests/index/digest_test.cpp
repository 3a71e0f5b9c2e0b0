/*
 * Checks file_sha256 against known digests, that it hashes from a handle's current position and
 * closes a handle it adopts, and that failing to open or read a file returns only the platform
 * error code. Each test writes its input into its own TempDir.
 */
#include "index/digest.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "support/sandbox.hpp"

namespace vantry {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(FileDigest, KnownDigests) {
    TempDir dir;
    struct Case {
        std::string bytes;
        const char* sha256;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Exactly one 64 KiB chunk, then a read of 0 bytes.
        {std::string(65536, 'a'),
         "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
    };
    // Every case rewrites the same path; the byte count printed on failure tells which case broke.
    for (const Case& c : cases) {
        auto file = dir / "archive";
        write_file(file, c.bytes);
        auto digest = file_sha256(file);
        ASSERT_TRUE(digest) << digest.error().text();
        EXPECT_EQ(*digest, c.sha256) << c.bytes.size();
    }
}

TEST(FileDigest, StartsAtTheCurrentPositionAndCloses) {
    TempDir dir;
    // The file holds "xxabc"; after seeking past two bytes only "abc" is hashed, so both branches
    // expect the same digest as the abc entry in KnownDigests.
    write_file(dir / "f", "xxabc");
#ifdef _WIN32
    HANDLE file = ::CreateFileW((dir / "f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(::SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    // adopt hands ownership of the raw handle to file_sha256, and the test then checks that the
    // handle was closed.
    auto digest = file_sha256(platform::InputFile::adopt(reinterpret_cast<std::intptr_t>(file)));
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    DWORD flags = 0;
    EXPECT_FALSE(::GetHandleInformation(file, &flags));  // closed
#else
    int fd = ::open((dir / "f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    auto digest = file_sha256(platform::InputFile::adopt(fd));
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // errno is cleared first so that an EBADF can only come from this fcntl call on the closed
    // descriptor.
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
    EXPECT_EQ(errno, EBADF);
#endif
}

TEST(FileDigest, ReadErrorsComeBackWithoutContext) {
    TempDir dir;
    auto missing = file_sha256(dir / "missing");
    ASSERT_FALSE(missing);
    auto folder = file_sha256(dir.path());  // opens, but reading a folder fails
    ASSERT_FALSE(folder);
#ifdef _WIN32
    // The codes are the raw OS values with no added text, so they compare directly against the
    // platform constants.
    EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(folder.error().code, ERROR_ACCESS_DENIED);
#else
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(folder.error().code, EISDIR);
#endif
}

}  // namespace
}  // namespace vantry
