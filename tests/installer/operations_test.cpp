/*
 * Checks the install, update and removal operations against InstallerFixture's installation and a
 * small catalogue of plug-ins and content packs. Installing a product also brings content that
 * serves it. A named version marks the record kept, so update_installed skips it. Updates run in
 * order and stop at the first failure, keeping earlier ones saved. Removal also deletes content
 * that no installed product uses any more. Without an index, removal takes its text only as an
 * exact id. Paths owned by another product, or lying outside the managed folders, are never taken
 * or deleted.
 */
#include "installer/operations.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/fixture.hpp"
#include "installer/install_build.hpp"
#include "path_text.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using F = ArchiveEntry;

// A catalogue of two plug-ins and three content packs:
//   bass-sounds serves bass; shared-sounds serves bass and keys; old-sounds serves nothing listed.
class OperationsTest : public testing::InstallerFixture {
  protected:
    // The catalogue is rebuilt for each test. With no version named, Bass installs as 1.1, the
    // later of its two versions, as the expectations below show.
    OperationsTest() {
        plugin("zz.qel.bass", "Bass", {"1.0", "1.1"});
        plugin("zz.qel.keys", "Keys", {"2.0"});
        content("zz.qel.bass-sounds", "Bass Sounds", "bass-sounds", {"zz.qel.bass"});
        content("zz.qel.shared-sounds", "Shared Sounds", "shared", {"zz.qel.bass", "zz.qel.keys"});
    }
    // Each version gets its own zip holding a .clap file and a .vst3 bundle whose bytes are the
    // version string, so reading an installed file tells which version landed.
    void plugin(const std::string& id, const std::string& name, std::vector<std::string> versions) {
        auto& p = add_product(id, name, Kind::plugin);
        for (const auto& v : versions)
            add_version(p, v,
                        publish_zip(id + "-" + v + ".zip",
                                    {F::file(name + ".clap", v), F::file(name + ".vst3/x", v)}));
    }
    // folder names the subfolder of paths().content the pack installs into. The tests expect the
    // wav directly under that folder, without the archive's Sounds/ level.
    void content(const std::string& id, const std::string& name, const std::string& folder,
                 std::vector<std::string> serves) {
        auto& p = add_product(id, name, Kind::content);
        p.folder = folder;
        p.serves = std::move(serves);
        add_version(p, "1.0", publish_zip(id + ".zip", {F::file("Sounds/" + name + ".wav", "w")}));
    }
    // The expected lists are alphabetical, so callers rely on installed iterating in id order.
    std::vector<std::string> installed_ids() const {
        std::vector<std::string> ids;
        for (const auto& [id, record] : installation.state.installed) ids.push_back(id);
        return ids;
    }
    const Paths& paths() const { return installation.paths; }
};

// Shared Sounds is installed beforehand, so Bass brings only Bass Sounds. Each Change is expected
// as id, name, recorded version before, and version after.
TEST_F(OperationsTest, InstallBringsTheContentThatServesTheProduct) {
    ASSERT_TRUE(install_release(installation, "zz.qel.shared-sounds", std::nullopt, win));
    auto changes = install_products(installation, "Bass", win);
    ASSERT_TRUE(changes) << changes.error().message();
    EXPECT_EQ(*changes, (std::vector<Change>{
                            {"zz.qel.bass", "Bass", std::nullopt, "1.1"},
                            {"zz.qel.bass-sounds", "Bass Sounds", std::nullopt, "1.0"},
                        }));
    EXPECT_TRUE(fs::exists(paths().content / "bass-sounds/Bass Sounds.wav"));
    // Equality with the file on disk shows the operation saved its state before returning.
    EXPECT_EQ(*saved_state(), installation.state);
    // No version was named, so the record stays open to updates.
    EXPECT_FALSE(installation.state.installed.at("zz.qel.bass").kept);

    // Installing again reinstalls the product; installed content is not touched.
    auto again = install_products(installation, "zz.qel.bass", win);
    ASSERT_TRUE(again);
    // A reinstall is reported as 1.1 to 1.1, and the already installed Bass Sounds brings no
    // second change.
    EXPECT_EQ(*again, (std::vector<Change>{{"zz.qel.bass", "Bass", "1.1", "1.1"}}));
}

// Bass pinned at 1.0 is kept, and Keys is already at its only version 2.0, so the update has
// nothing to change.
TEST_F(OperationsTest, NamedVersionIsKeptAndNotUpdated) {
    auto change = install_release(installation, "zz.qel.bass", std::string("1.0"), win);
    ASSERT_TRUE(change);
    EXPECT_TRUE(installation.state.installed.at("zz.qel.bass").kept);
    ASSERT_TRUE(install_release(installation, "zz.qel.keys", std::string("2.0"), win));
    auto updates = update_installed(installation, win);
    ASSERT_TRUE(updates);
    EXPECT_TRUE(updates->changes.empty());
    EXPECT_EQ(installation.state.installed.at("zz.qel.bass").version, "1.0");
}

TEST_F(OperationsTest, UpdateInstallsNewestOfUpdatableProductsAndStopsAtFirstFailure) {
    ASSERT_TRUE(install_release(installation, "zz.qel.bass", std::nullopt, win));
    ASSERT_TRUE(install_release(installation, "zz.qel.keys", std::nullopt, win));
    // Lowering the recorded versions makes both products updatable without publishing newer
    // archives.
    installation.state.installed.at("zz.qel.bass").version = "0.9";
    installation.state.installed.at("zz.qel.keys").version = "1.0";
    auto updates = update_installed(installation, win);
    ASSERT_TRUE(updates) << updates.error().message();
    EXPECT_EQ(updates->changes, (std::vector<Change>{{"zz.qel.bass", "Bass", "0.9", "1.1"},
                                                     {"zz.qel.keys", "Keys", "1.0", "2.0"}}));

    // Bass fails (its archive is gone): keys, later in order, is not attempted.
    installation.state.installed.at("zz.qel.bass").version = "0.9";
    installation.state.installed.at("zz.qel.keys").version = "1.0";
    // Without its archive, Bass's update fails; Keys comes after it and stays at its faked 1.0.
    service.remove("zz.qel.bass-1.1.zip");
    EXPECT_FALSE(update_installed(installation, win));
    EXPECT_EQ(installation.state.installed.at("zz.qel.keys").version, "1.0");

    // With no index there is nothing to compare versions against, so the update fails outright
    // with this message.
    installation.index.reset();
    EXPECT_EQ(update_installed(installation, win).error().message(),
              "the vantry has not read the index yet");
}

// Here the second product fails, and Bass's update to 1.1 is already in the saved state.
TEST_F(OperationsTest, UpdateFailureKeepsEarlierProductsUpdatedAndSaved) {
    ASSERT_TRUE(install_release(installation, "zz.qel.bass", std::nullopt, win));
    ASSERT_TRUE(install_release(installation, "zz.qel.keys", std::nullopt, win));
    installation.state.installed.at("zz.qel.bass").version = "0.9";
    installation.state.installed.at("zz.qel.keys").version = "1.0";
    service.remove("zz.qel.keys-2.0.zip");
    EXPECT_FALSE(update_installed(installation, win));
    EXPECT_EQ(saved_state()->installed.at("zz.qel.bass").version, "1.1");
    EXPECT_EQ(saved_state()->installed.at("zz.qel.keys").version, "1.0");
}

// Bass brings Bass Sounds and Keys brings Shared Sounds, giving four records.
TEST_F(OperationsTest, RemovingTheLastServedProductRemovesItsContent) {
    ASSERT_TRUE(install_products(installation, "zz.qel.bass", win));
    ASSERT_TRUE(install_products(installation, "zz.qel.keys", win));
    EXPECT_EQ(installed_ids(), (std::vector<std::string>{"zz.qel.bass", "zz.qel.bass-sounds",
                                                         "zz.qel.keys", "zz.qel.shared-sounds"}));

    // Shared sounds still serve keys; bass sounds serve nothing installed any more.
    auto removed = remove_products(installation, "Bass");
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed,
              (std::vector<Change>{{"zz.qel.bass", "bass", "1.1", std::nullopt},
                                   {"zz.qel.bass-sounds", "bass-sounds", "1.0", std::nullopt}}));
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.clap"));
    // The pack's whole folder goes, not just its file.
    EXPECT_FALSE(fs::exists(paths().content / "bass-sounds"));
    EXPECT_TRUE(fs::exists(paths().content / "shared/Shared Sounds.wav"));

    // Keys was the last product using Shared Sounds, so that pack goes with it, leaving no
    // records.
    ASSERT_TRUE(remove_products(installation, "zz.qel.keys"));
    EXPECT_TRUE(installation.state.installed.empty());
    EXPECT_TRUE(saved_state()->installed.empty());
}

TEST_F(OperationsTest, RemovalWithoutIndexUsesTheTextAsId) {
    ASSERT_TRUE(install_products(installation, "zz.qel.bass", win));
    installation.index.reset();
    // Without an index, names can't be resolved, so "Bass" is looked up as an id and not found.
    auto by_name = remove_product(installation, "Bass");
    ASSERT_FALSE(by_name);
    EXPECT_EQ(by_name.error().message(), "no product called Bass (not installed)");
    auto removed = remove_products(installation, "zz.qel.bass");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->size(), 1u);  // no orphans are looked for without an index
    EXPECT_TRUE(installation.state.installed.contains("zz.qel.bass-sounds"));
}

// Removal text is matched exactly: no case folding, no trimming of spaces, and no listing name
// stands in for the id.
TEST_F(OperationsTest, RemovalWithoutIndexTrimsAndCompletesNothing) {
    ASSERT_TRUE(install_products(installation, "zz.qel.bass", win));
    installation.index.reset();
    // "bass" is how the listings without an index show zz.qel.bass, but only the id is its key.
    for (const char* text : {"bass", " zz.qel.bass", "zz.qel.bass "}) {
        auto removed = remove_product(installation, text);
        ASSERT_FALSE(removed) << text;
        EXPECT_EQ(removed.error().message(),
                  "no product called " + std::string(text) + " (not installed)");
    }
    // The failed attempts leave both the saved record and the files untouched.
    EXPECT_TRUE(saved_state()->installed.contains("zz.qel.bass"));
    EXPECT_TRUE(fs::exists(paths().clap / "Bass.clap"));
}

TEST_F(OperationsTest, ThePathsOfAnotherProductAreNeverTakenOrDeleted) {
    ASSERT_TRUE(install_products(installation, "zz.qel.bass", win));
    // A second plug-in whose archive holds a bundle of the same name as Bass's.
    auto& clone = add_product("zz.qel.clone", "Clone", Kind::plugin);
    add_version(clone, "1.0",
                publish_zip("clone.zip",
                            {F::file("Bass.clap", "clone"), F::file("Clone.vst3/x", "clone")}));
    // Clone's archive has a Bass.clap that would overwrite Bass's file, so the install is refused
    // and names the owner.
    auto taken = install_release(installation, "zz.qel.clone", std::nullopt, win);
    ASSERT_FALSE(taken);
    EXPECT_EQ(
        taken.error().message(),
        "Clone can't be installed: " + (paths().clap / "Bass.clap").string() + " belongs to bass");
    // Bass's file still holds 1.1. Clone's VST3 bundle is absent too, so the refusal comes before
    // anything is placed.
    EXPECT_EQ(testing::read_file(paths().clap / "Bass.clap"), "1.1");
    EXPECT_FALSE(fs::exists(paths().vst3 / "Clone.vst3"));
    EXPECT_FALSE(installation.state.installed.contains("zz.qel.clone"));

    // A record that claims another product's path, or a path outside the program's folders
    // (a hand-edited state.json), deletes neither when it is removed.
    auto outside = dir / "documents/letter.txt";
    testing::write_file(outside, "mine");
    installation.state.installed["zz.qel.stray"] =
        Installed{"1.0", false, {paths().clap / "Bass.clap", outside, paths().clap / ".."}};
    auto stray = remove_product(installation, "zz.qel.stray");
    ASSERT_TRUE(stray) << stray.error().message();
    // Only the outside path is reported; its text is filled in by left_in_place_outcome.
    EXPECT_EQ(stray->left, (std::vector<LeftPath>{{outside, std::nullopt}}));
    EXPECT_EQ(left_in_place_outcome({*stray}).error().message(),
              path_text(outside) +
                  " was left in place: it lies outside the folders QEL Vantry manages now");
    // The path left in place stays recorded; the paths that hold or are another product's are
    // that product's record's.
    EXPECT_EQ(saved_state()->installed.at("zz.qel.stray").paths, std::vector<fs::path>{outside});
    EXPECT_TRUE(fs::exists(paths().clap / "Bass.clap"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(paths().clap));
}

// Keys is installed before Bass, but without an index the removal still runs in id order, each
// product followed by the content it orphans.
TEST_F(OperationsTest, RemoveAllGoesInIdOrderWithoutIndex) {
    ASSERT_TRUE(install_products(installation, "zz.qel.keys", win));
    ASSERT_TRUE(install_products(installation, "zz.qel.bass", win));
    installation.index.reset();
    auto removed = remove_all_products(installation);
    ASSERT_TRUE(removed);
    std::vector<std::string> ids;
    for (const auto& c : *removed) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zz.qel.bass", "zz.qel.bass-sounds", "zz.qel.keys",
                                             "zz.qel.shared-sounds"}));
    EXPECT_TRUE(saved_state()->installed.empty());
    // fs::is_empty fails on a missing path, so this also shows the removal empties the managed
    // folders without deleting them.
    for (auto folder : {paths().clap, paths().vst3, paths().content})
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
}

// Loops has an empty serves list, so removing Keys takes Shared Sounds but never treats Loops as
// orphaned.
TEST_F(OperationsTest, OrphanedContentNeedsANonEmptyServesList) {
    auto& standalone = add_product("zz.qel.loops", "Loops", Kind::content);
    standalone.folder = "loops";
    add_version(standalone, "1.0", publish_zip("loops.zip", {F::file("l.wav", "l")}));
    ASSERT_TRUE(install_products(installation, "zz.qel.loops", win));
    ASSERT_TRUE(install_products(installation, "zz.qel.keys", win));
    auto removed = remove_products(installation, "zz.qel.keys");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->size(), 2u);  // keys and shared sounds; loops serve nobody and stay
    EXPECT_TRUE(installation.state.installed.contains("zz.qel.loops"));
}

}  // namespace
}  // namespace vantry
