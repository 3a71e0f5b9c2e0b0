/*
 * Tests the rows of the status view. status_rows walks the index in order, skipping the vantry's
 * own product and Kind::other products. It gives each row a state from the installed record,
 * whether it is kept, and the newest offered version, plus a disk size. updatable_ids and
 * ids_to_install pick ids from those rows. expected_install_size and size_of supply the disk
 * figures: what installing would take, and what recorded paths take.
 */
#include "installer/status_rows.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/fixture.hpp"
#include "installer/operations.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::write_file;
using F = ArchiveEntry;

class StatusRowsTest : public testing::InstallerFixture {
  protected:
    // Adds a product whose versions each get one windows-x64 build carrying installed_size. A size
    // of 0 counts as unknown to expected_install_size.
    Product& offered(std::string id, Kind kind, std::vector<std::string> versions,
                     std::uint64_t installed_size = 0) {
        auto& p = add_product(id, "Name of " + id, kind);
        for (const auto& v : versions) {
            Build b;
            b.platform = "windows-x64";
            b.file = id + v + ".zip";
            b.installed = installed_size;
            add_version(p, v, b);
        }
        return p;
    }
    std::optional<StatusRow> row(const std::string& id) {
        return status_row(installation, product(id), "windows-x64");
    }
};

TEST_F(StatusRowsTest, StateFollowsInstalledKeptAndNewest) {
    offered("zz.qel.a", Kind::plugin, {"1.0", "2.0"}, 500);
    offered("zz.qel.b", Kind::plugin, {"1.9"});
    offered("zz.qel.c", Kind::plugin, {"2.0"});
    offered("zz.qel.d", Kind::plugin, {"3.0"});
    offered("zz.qel.gone", Kind::content, {});
    offered("zz.qel.none", Kind::app, {});
    offered("zz.qel.qel-vantry", Kind::vantry, {"9.0"});
    offered("zz.qel.misc", Kind::other, {"1.0"});
    auto& state = installation.state;
    // b is recorded at 2.0, above its offered 1.9. c is at a beta of the offered 2.0. d is at 1.0
    // with true, which makes its row kept even though 3.0 is offered. gone is at 1.0 with nothing
    // offered any more.
    state.installed["zz.qel.b"] = {"2.0", false, {}};
    state.installed["zz.qel.c"] = {"2.0-beta", false, {}};
    state.installed["zz.qel.d"] = {"1.0", true, {}};
    state.installed["zz.qel.gone"] = {"1.0", false, {}};

    struct Expected {
        std::string id;
        RowState state;
        std::optional<std::string> newest;
    };
    std::vector<Expected> expected = {
        {"zz.qel.a", RowState::available, "2.0"},
        {"zz.qel.b", RowState::up_to_date, "1.9"},            // installed is greater than offered
        {"zz.qel.c", RowState::update_available, "2.0"},      // a release is above its beta
        {"zz.qel.d", RowState::kept, "3.0"},                  // kept whatever is offered
        {"zz.qel.gone", RowState::up_to_date, std::nullopt},  // no longer offered
        {"zz.qel.none", RowState::not_offered, std::nullopt},
    };
    auto rows = status_rows(installation, "windows-x64");
    ASSERT_EQ(rows.size(), expected.size());  // the program and "other" products have no row
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].state, expected[i].state) << rows[i].id;
        EXPECT_EQ(rows[i].newest, expected[i].newest) << rows[i].id;
    }
    // a is not installed, so its figure is what installing would take: the 500 set on its builds.
    EXPECT_EQ(rows[0].disk, 500u);
    EXPECT_EQ(rows[1].disk, 0u);  // installed, but its files are gone: 0, not none
    // none is neither installed nor offered, so it has no size at all.
    EXPECT_EQ(rows[5].disk, std::nullopt);
    // d is left out though 3.0 is newer, because it is kept. ids_to_install adds the available a
    // to the updatable c.
    EXPECT_EQ(updatable_ids(rows), std::vector<std::string>{"zz.qel.c"});
    EXPECT_EQ(ids_to_install(rows), (std::vector<std::string>{"zz.qel.a", "zz.qel.c"}));

    installation.index.reset();
    // Without an index there are no rows, and status_list reports the missing index as an error.
    EXPECT_TRUE(status_rows(installation).empty());
    EXPECT_EQ(status_list(installation).error().message(), "the vantry has not read the index yet");
}

TEST_F(StatusRowsTest, InstalledSizeIsWhatTheRecordedPathsTake) {
    auto& p = add_product("zz.qel.s", "S", Kind::plugin);
    add_version(p, "1.0",
                publish_zip("s.zip", {F::file("S.clap", std::string(1000, 'c')),
                                      F::file("S.vst3/a", std::string(300, 'a')),
                                      F::file("S.vst3/b/c", std::string(20, 'b'))}));
    ASSERT_TRUE(install_release(installation, "zz.qel.s", std::nullopt, win));
    auto r = row("zz.qel.s");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->installed, "1.0");
    // 1000 + 300 + 20 = 1320 bytes, summed over the files under the paths the install recorded,
    // including those in nested folders.
    EXPECT_EQ(r->disk, 1320u);
}

TEST(ExpectedInstallSize, PartsForTheChosenFormats) {
    Build build;
    build.installed = 0;
    State state;
    // An installed size of 0 means unknown, so there is no expectation.
    EXPECT_EQ(expected_install_size(state, build), std::nullopt);
    build.installed = 70;
    EXPECT_EQ(expected_install_size(state, build), 70u);

    build.parts = {{"clap", "c.zip", 1, "", 100},
                   {"vst3", "v.zip", 1, "", 0},
                   {std::nullopt, "common.zip", 1, "", 5}};
    // Once parts are present, build.installed (70) is no longer used. With no formats chosen every
    // part counts, and the vst3 part's 0 makes the total unknown.
    EXPECT_EQ(expected_install_size(state, build), std::nullopt);  // the vst3 part is unknown
    state.formats = std::vector<Format>{Format::clap};
    // With only clap chosen, the vst3 part is left out and the part without a format still counts:
    // 100 + 5 = 105.
    EXPECT_EQ(expected_install_size(state, build), 105u);
}

TEST(SizeOf, CountsLinksThemselvesNotTheirTargets) {
    VANTRY_SKIP_WITHOUT_SYMLINKS();
    testing::TempDir dir;
    write_file(dir / "tree/a", std::string(10, 'a'));
    write_file(dir / "big", std::string(5000, 'b'));
    fs::create_symlink(dir / "big", dir / "tree/link");
    // A symlink's own size is the length of its target path text, which size_of adds instead of
    // the 5000 bytes it points to.
    auto link_size = (dir / "big").string().size();
    EXPECT_EQ(size_of(dir / "tree"), 10 + link_size);
    // A path that does not exist measures 0 rather than failing.
    EXPECT_EQ(size_of(dir / "missing"), 0u);
}

}  // namespace
}  // namespace vantry
