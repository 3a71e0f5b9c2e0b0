/*
 * Tests self_update, which replaces the vantry program at a given path with the greatest version
 * offered for the vantry's own product. The fixture adds that product to the index and writes an
 * old program at the target. offer publishes a ZIP for one version and adds it to the product. A
 * change ends with the new copy flushed, moved onto the target, and no staging folder left behind.
 * The hook set through set_change_step_hook sees each step with its path and can make a step fail.
 */
#include "installer/self_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "installer/fixture.hpp"
#include "installer/place.hpp"
#include "path_text.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::read_file;
using testing::write_file;
using F = ArchiveEntry;

class SelfUpdateTest : public testing::InstallerFixture {
  protected:
    // The target starts with the text "running 0.1.8", which the tests read back to see whether it
    // was replaced.
    SelfUpdateTest() : own(add_product("zz.qel.qel-vantry", "QEL Vantry", Kind::vantry)) {
        target = dir / "programs/qel-vantry.exe";
        write_file(target, "running 0.1.8");
    }
    // Publishes the entries as a ZIP named after version and platform, then adds that build as a
    // version of the own product. The defaults make a windows-x64 release.
    void offer(std::string version, std::vector<ArchiveEntry> entries,
               Channel channel = Channel::release, std::string platform = "windows-x64") {
        auto build = publish_zip("vantry-" + version + "-" + platform + ".zip", entries);
        build.platform = platform;
        add_version(own, version, build, channel);
    }
    // Kept as a reference so that offer adds versions to the same product that add_product
    // created.
    Product& own;
    fs::path target;
};

TEST_F(SelfUpdateTest, GreatestVersionWinsOverIndexOrder) {
    offer("0.1.9", {F::file("qel-vantry.exe", "0.1.9")});
    offer("0.2.0", {F::file("qel-vantry.exe", "0.2.0")});
    offer("0.1.10", {F::file("qel-vantry.exe", "0.1.10")});
    offer("9.0", {F::file("qel-vantry.exe", "9.0")}, Channel::other);
    offer("8.0", {F::file("qel-vantry.exe", "8.0")}, Channel::release, "macos");

    // The greatest version wins, not the last listed: 0.1.10 comes last in the index but 0.2.0 is
    // chosen. 9.0 is skipped for Channel::other, and 8.0 for being a macos build.
    auto newest = newest_own_version(installation, "windows-x64");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version.version, "0.2.0");

    auto change = self_update(installation, target, "windows-x64");
    ASSERT_TRUE(change) << change.error().message();
    ASSERT_TRUE(*change);
    // The change names the id, the short id, and the versions moved from (0.1.8) and to (0.2.0).
    EXPECT_EQ(**change, (Change{"zz.qel.qel-vantry", "qel-vantry", "0.1.8", "0.2.0"}));
    EXPECT_EQ(read_file(target), "0.2.0");
    // The staging folder used for the unpack is gone once the program is in place.
    EXPECT_FALSE(fs::exists(installation.paths.home / "staging/qel-vantry-0.2.0"));
    EXPECT_TRUE(installation.state.installed.empty());  // the program records nothing
}

TEST_F(SelfUpdateTest, NothingNewerTouchesNothing) {
    offer("0.1.8", {F::file("qel-vantry.exe", "same")});
    offer("0.1.7", {F::file("qel-vantry.exe", "older")});
    offer("0.9", {F::file("qel-vantry.exe", "beta")}, Channel::other);
    // 0.1.8 equals the running version and so is not newer, and 0.9 is Channel::other, so nothing
    // qualifies. No request reaches the service, so nothing was downloaded.
    auto change = self_update(installation, target, "windows-x64");
    ASSERT_TRUE(change);
    EXPECT_FALSE(*change);
    EXPECT_EQ(read_file(target), "running 0.1.8");
    EXPECT_EQ(service.requests().size(), 0u);

    // Without an index there is no own product to look in, so there is no newest version.
    installation.index.reset();
    EXPECT_FALSE(newest_own_version(installation, "windows-x64"));
}

TEST_F(SelfUpdateTest, ProgramInsideAWrappingFolderIsFound) {
    // The program is found by file name inside a wrapping folder, not only at the archive's root.
    offer("0.2.0", {F::file("QEL Vantry/qel-vantry.exe", "wrapped"), F::file("QEL Vantry/x", "")});
    auto change = self_update(installation, target, "windows-x64");
    ASSERT_TRUE(change) << change.error().message();
    EXPECT_EQ(read_file(target), "wrapped");
}

// The new program is on disk before it takes the name, so that a power cut never leaves a program
// of zeros there; one that can't be flushed is not put in place.
TEST_F(SelfUpdateTest, TheNewProgramIsFlushedBeforeItTakesTheName) {
    offer("0.2.0", {F::file("qel-vantry.exe", "0.2.0")});
    // Runs once with a failing flush and once with a working one, while the hook records every
    // step and its path.
    for (bool flushes : {false, true}) {
        SCOPED_TRACE(flushes ? "flushed" : "not flushed");
        std::vector<std::pair<ChangeStep, fs::path>> steps;
        set_change_step_hook([&](ChangeStep step, const fs::path& path) -> Status {
            steps.emplace_back(step, path);
            if (step == ChangeStep::flush && !flushes)
                return fail(Error::io(IoError::other("no disk"), path_text(target)));
            return {};
        });
        auto change = self_update(installation, target, "windows-x64");
        // The hook is cleared right after the call so it can't affect the next run or later tests.
        set_change_step_hook({});
        auto at = [&](ChangeStep step) {
            return std::find_if(steps.begin(), steps.end(),
                                [&](const auto& s) { return s.first == step; });
        };
        const auto flushed = at(ChangeStep::flush);
        ASSERT_NE(flushed, steps.end());
        EXPECT_EQ(flushed->second.filename(), "qel-vantry.exe");
        // The flushed path has the program's file name but is not the target, so it is the new
        // copy.
        EXPECT_NE(flushed->second, target);  // the new copy, before it has the name
        // When flushing fails, the error names the target and the old program stays. No move_in
        // step happens, and the staging folder is still removed.
        if (!flushes) {
            ASSERT_FALSE(change);
            EXPECT_EQ(change.error().message(), path_text(target) + ": no disk");
            EXPECT_EQ(read_file(target), "running 0.1.8");
            EXPECT_EQ(at(ChangeStep::move_in), steps.end());
            EXPECT_FALSE(fs::exists(installation.paths.home / "staging/qel-vantry-0.2.0"));
            continue;
        }
        ASSERT_TRUE(change) << change.error().message();
        // Iterators into steps compare by position, so this checks that the flush came before
        // move_in.
        EXPECT_LT(flushed, at(ChangeStep::move_in));
        EXPECT_EQ(read_file(target), "0.2.0");
    }
}

TEST_F(SelfUpdateTest, ArchiveWithoutTheProgramLeavesItUntouched) {
    // A folder entry named qel-vantry.exe/ is not taken for the program.
    offer("0.2.0", {F::file("other.exe", "x"), F::folder("qel-vantry.exe/")});
    auto change = self_update(installation, target, "windows-x64");
    ASSERT_FALSE(change);
    EXPECT_EQ(change.error().message(),
              "the archive can't be unpacked: QEL Vantry 0.2.0 holds no qel-vantry.exe");
    EXPECT_EQ(read_file(target), "running 0.1.8");
    EXPECT_FALSE(fs::exists(installation.paths.home / "staging/qel-vantry-0.2.0"));
    // The downloaded archive is not left in downloads after the failure.
    EXPECT_TRUE(fs::is_empty(installation.paths.home / "downloads"));
}

}  // namespace
}  // namespace vantry
