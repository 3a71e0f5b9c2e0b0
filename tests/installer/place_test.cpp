/*
 * Tests the installer's helpers for placing and walking files: put_in_place swaps a staged file or
 * folder into its destination, and remove_path, single_root, collect_files, copy_tree and
 * sorted_listing remove, pick, list and copy trees. Each test builds a tree under a TempDir with
 * write_file, calls one helper, then checks the result with read_file and fs::exists. The
 * copy-failure test injects faults through set_change_step_hook, which is process-wide state, so
 * it is cleared straight after the call it targets.
 */
#include "installer/place.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(PutInPlace, ReplacesFolderAndDeletesBackup) {
    TempDir dir;
    write_file(dir / "staging/Foo.vst3/new.bin", "new");
    write_file(dir / "vst3/Foo.vst3/old.bin", "old");
    write_file(dir / "vst3/Foo.vst3.qel-old/stale.bin", "stale");  // an earlier run's backup

    ASSERT_TRUE(put_in_place(dir / "staging/Foo.vst3", dir / "vst3/Foo.vst3"));
    EXPECT_EQ(read_file(dir / "vst3/Foo.vst3/new.bin"), "new");
    EXPECT_FALSE(fs::exists(dir / "vst3/Foo.vst3/old.bin"));
    // A backup left by an earlier run is removed as well, not just the one this run makes.
    EXPECT_FALSE(fs::exists(dir / "vst3/Foo.vst3.qel-old"));
    EXPECT_FALSE(fs::exists(dir / "staging/Foo.vst3"));
}

TEST(PutInPlace, CreatesParentsAndPlacesFile) {
    TempDir dir;
    write_file(dir / "s/file.txt", "x");
    ASSERT_TRUE(put_in_place(dir / "s/file.txt", dir / "deep/er/file.txt"));
    EXPECT_EQ(read_file(dir / "deep/er/file.txt"), "x");
}

// A source on another file system cannot be renamed into place: it is copied, then deleted.
TEST(PutInPlace, AcrossFileSystemsCopiesAndDeletesTheSource) {
    TempDir dir;
    fs::path other = "/dev/shm";
    std::error_code ec;
    // Equal capacities are taken to mean the same file system, so the test skips rather than
    // exercising only a plain rename.
    if (!fs::is_directory(other, ec) ||
        fs::space(other, ec).capacity == fs::space(dir.path(), ec).capacity)
        GTEST_SKIP() << "no second file system";
    // The process id keeps concurrent runs from sharing one source folder outside the TempDir.
    auto source = other / ("qel-vantry-place-" + std::to_string(::getpid()));
    // The source lives under /dev/shm, which TempDir does not own, so this destructor removes it
    // even when an ASSERT returns early.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{source};
    write_file(source / "Bundle/inner/file.bin", "staged");
    write_file(dir / "dest/Bundle/old.bin", "old");

    ASSERT_TRUE(put_in_place(source / "Bundle", dir / "dest/Bundle"));
    EXPECT_EQ(read_file(dir / "dest/Bundle/inner/file.bin"), "staged");
    EXPECT_FALSE(fs::exists(dir / "dest/Bundle/old.bin"));
    EXPECT_FALSE(fs::exists(dir / "dest/Bundle.qel-old"));
    EXPECT_FALSE(fs::exists(source / "Bundle"));
}

// Across volumes the copy is made under the incoming name; a copy that fails before it is renamed
// in never stands under the real name, and the replaced folder comes back.
TEST(PutInPlace, ACopyThatFailsPutsTheOldOneBack) {
    TempDir dir;
    write_file(dir / "staging/Bundle/new.bin", "new");
    write_file(dir / "dest/Bundle/old.bin", "old");
    fs::path copied;
    // Failing move_beside with an EXDEV error forces the cross-volume copy path; at move_in the
    // test checks the copy sits under incoming_name, then fails that step.
    set_change_step_hook([&](ChangeStep step, const fs::path&) -> Status {
        if (step == ChangeStep::move_beside) return fail(Error::io(IoError::other("EXDEV"), "x"));
        if (step == ChangeStep::move_in) {
            copied = incoming_name(dir / "dest/Bundle");
            EXPECT_EQ(read_file(copied / "new.bin"), "new");
            return fail(Error::custom("disk full"));
        }
        return {};
    });
    auto put = put_in_place(dir / "staging/Bundle", dir / "dest/Bundle");
    // The hook is cleared before any ASSERT can return early, so later tests never run with it
    // installed.
    set_change_step_hook({});
    ASSERT_FALSE(put);
    // The error from the failed move_in step is returned as it was raised.
    EXPECT_EQ(put.error().message(), "disk full");
    EXPECT_EQ(read_file(dir / "dest/Bundle/old.bin"), "old");
    EXPECT_FALSE(fs::exists(dir / "dest/Bundle/new.bin"));
    EXPECT_FALSE(fs::exists(copied));
    EXPECT_FALSE(fs::exists(dir / "dest/Bundle.qel-old"));
}

TEST(RemovePath, RemovesFilesFoldersAndLinksButNeverTheirTargets) {
    // Skips where the platform cannot create symbolic links.
    VANTRY_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    write_file(dir / "tree/a/b", "b");
    write_file(dir / "file", "f");
    write_file(dir / "kept/inside", "keep");
    fs::create_directory_symlink(dir / "kept", dir / "link");
    remove_path(dir / "tree");
    remove_path(dir / "file");
    remove_path(dir / "link");
    remove_path(dir / "missing");  // nothing happens
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "file"));
    // symlink_status does not follow the link, so this checks the link itself is gone while its
    // target stays.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(read_file(dir / "kept/inside"), "keep");
}

TEST(SingleRoot, OnlyALoneFolderIsTheRoot) {
    TempDir dir;
    fs::create_directories(dir / "one/Bundle.vst3");
    write_file(dir / "file/x.txt", "x");
    write_file(dir / "two/A/x", "x");
    write_file(dir / "two/B/x", "x");
    fs::create_directories(dir / "empty");
    // Descends only when the folder holds exactly one entry and that entry is a folder; a lone
    // file, two entries, no entries or a missing path each return the path unchanged.
    EXPECT_EQ(single_root(dir / "one"), dir / "one/Bundle.vst3");
    EXPECT_EQ(single_root(dir / "file"), dir / "file");
    EXPECT_EQ(single_root(dir / "two"), dir / "two");
    EXPECT_EQ(single_root(dir / "empty"), dir / "empty");
    EXPECT_EQ(single_root(dir / "missing"), dir / "missing");
}

TEST(CollectFiles, WalksEveryDepthWithoutFolders) {
    TempDir dir;
    write_file(dir / "r/a.txt", "");
    write_file(dir / "r/sub/deeper/b.txt", "");
    fs::create_directories(dir / "r/empty");
    std::vector<fs::path> files;
    ASSERT_TRUE(collect_files(dir / "r", files));
    // Sorted because the walk's order is not fixed.
    std::sort(files.begin(), files.end());
    // The empty folder adds no entry, since only files are collected.
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "r/a.txt", dir / "r/sub/deeper/b.txt"}));
    std::vector<fs::path> none;
    // A missing root makes the walk fail rather than return an empty list.
    EXPECT_FALSE(collect_files(dir / "missing", none));
}

TEST(CopyTree, CopiesFoldersRecursively) {
    TempDir dir;
    write_file(dir / "src/a/b.txt", "b");
    write_file(dir / "src/c.txt", "c");
    write_file(dir / "dst/c.txt", "old");
    // dst already holds c.txt, so this also checks that an existing file is overwritten.
    ASSERT_TRUE(copy_tree(dir / "src", dir / "dst"));
    EXPECT_EQ(read_file(dir / "dst/a/b.txt"), "b");
    EXPECT_EQ(read_file(dir / "dst/c.txt"), "c");
    // A missing source fails instead of creating an empty copy.
    EXPECT_FALSE(copy_tree(dir / "missing", dir / "dst2"));
}

// Folders whose paths pass the old limit of 260 characters are listed as they are, wherever the
// program was started: a listing that could not reach them read the current folder instead.
TEST(Listings, ReachFoldersPastTheOldLengthLimitWhereverStarted) {
    TempDir dir;
    write_file(dir / "started here/NOT-HERE.txt", "not mine");
    const auto was = fs::current_path();
    // The current folder holds a decoy file, so a listing that fell back to the current folder
    // would show NOT-HERE.txt.
    fs::current_path(dir / "started here");
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{was};

    // Appends 50-character segments until the native path reaches at least 300 characters, past
    // the 260 limit.
    auto deep = dir / "r";
    while (deep.native().size() < 300) deep /= std::string(50, 'd');
    write_file(deep / "a.txt", "a");
    write_file(deep / "sub/inner/b.txt", "b");

    std::vector<fs::path> files;
    ASSERT_TRUE(collect_files(deep, files));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{deep / "a.txt", deep / "sub" / "inner" / "b.txt"}));
    auto listed = sorted_listing(deep);
    ASSERT_TRUE(listed);
    // sorted_listing returns only direct children, files and folders, in sorted order.
    EXPECT_EQ(*listed, (std::vector<fs::path>{deep / "a.txt", deep / "sub"}));
    EXPECT_EQ(single_root(deep / "sub"), deep / "sub" / "inner");
    ASSERT_TRUE(copy_tree(deep, dir / "copy"));
    EXPECT_EQ(read_file(dir / "copy/sub/inner/b.txt"), "b");
    EXPECT_FALSE(fs::exists(dir / "copy/NOT-HERE.txt"));
    remove_path(dir / "r");
    EXPECT_FALSE(fs::exists(dir / "r"));
    // Removing the deep tree leaves the decoy in the starting folder untouched.
    EXPECT_EQ(read_file(dir / "started here/NOT-HERE.txt"), "not mine");
}

}  // namespace
}  // namespace vantry
