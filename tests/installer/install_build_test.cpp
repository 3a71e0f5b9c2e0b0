#include "installer/install_build.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/fixture.hpp"
#include "platform/files.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::ArchiveFormat;
using testing::read_file;
using testing::write_file;
using F = ArchiveEntry;

class InstallBuildTest : public testing::InstallerFixture {
  protected:
    Result<Change> install(const std::string& id, size_t version_index = 0, bool kept = false) {
        auto& p = product(id);
        auto& v = p.versions.at(version_index);
        return install_build(installation, p, v, v.builds.at(0), kept);
    }
    const Paths& paths() const { return installation.paths; }
    bool staging_empty() const {
        auto staging = paths().home / "staging";
        return !fs::exists(staging) || fs::is_empty(staging);
    }
    bool downloads_empty() const {
        auto downloads = paths().home / "downloads";
        return !fs::exists(downloads) || fs::is_empty(downloads);
    }
};

TEST_F(InstallBuildTest, PlacesPluginByEndingAndRecordsEveryPath) {
    auto& synth = add_product("zz.qel.synth", "Synth", Kind::plugin);
    std::vector<F> entries{
        F::file("Synth.clap", "clap"), F::file("Synth.vst3/Contents/x.so", "vst3"),
        F::file("Synth.control-map.json", "{}"), F::file("Synth.presets/Init.preset", "init"),
        F::file("readme.txt", "not placed")};
    // Endings are matched case by case; Windows' names are one file whatever their case, so
    // there the archive cannot hold both spellings.
    if (!testing::case_insensitive_names) entries.push_back(F::file("Synth.CLAP", "wrong case"));
    add_version(synth, "1.0", publish_zip("p/synth-1.0.zip", entries));
    auto change = install("zz.qel.synth");
    ASSERT_TRUE(change) << change.error().message();
    EXPECT_EQ(*change, (Change{"zz.qel.synth", "Synth", std::nullopt, "1.0"}));

    std::vector<fs::path> expected{
        paths().clap / "Synth.clap", paths().clap / "Synth.control-map.json",
        paths().presets / "zz.qel.synth/factory/Synth.presets", paths().vst3 / "Synth.vst3"};
    EXPECT_EQ(read_file(paths().clap / "Synth.clap"), "clap");
    EXPECT_EQ(read_file(paths().vst3 / "Synth.vst3/Contents/x.so"), "vst3");
    EXPECT_EQ(read_file(paths().presets / "zz.qel.synth/factory/Synth.presets/Init.preset"),
              "init");
    if (!testing::case_insensitive_names) {
        EXPECT_FALSE(fs::exists(paths().clap / "Synth.CLAP"));
    }
    EXPECT_FALSE(fs::exists(paths().clap / "readme.txt"));

    auto saved = saved_state();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->installed.at("zz.qel.synth"), (Installed{"1.0", false, expected}));
    EXPECT_EQ(installation.state, *saved);
    EXPECT_TRUE(staging_empty());
    EXPECT_TRUE(downloads_empty());
}

TEST_F(InstallBuildTest, PluginWithoutPluginForTheChosenFormatsPlacesNothing) {
    struct Case {
        std::vector<ArchiveEntry> entries;
        std::optional<std::vector<Format>> formats;
        std::string message;
    };
    std::vector<Case> cases = {
        // A lone bundle folder becomes the root itself: its entries have no plug-in ending.
        {{F::file("Synth.vst3/Contents/x.so", "x")},
         std::nullopt,
         "Synth holds no plugin in CLAP or VST3"},
        // The presets are placed and taken back again.
        {{F::file("Synth.clap", "c"), F::file("Synth.presets/a", "p")},
         std::vector<Format>{Format::vst3},
         "Synth holds no plugin in VST3"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto& synth = add_product("zz.qel.synth" + std::to_string(i), "Synth", Kind::plugin);
        add_version(synth, "1.0", publish_zip("s" + std::to_string(i) + ".zip", cases[i].entries));
        installation.state.formats = cases[i].formats;
        auto change = install(synth.id);
        ASSERT_FALSE(change);
        EXPECT_EQ(change.error().message(), "the archive can't be unpacked: " + cases[i].message);
        for (auto folder : {paths().clap, paths().vst3, paths().presets}) {
            if (!fs::exists(folder)) continue;
            for (auto& e : fs::recursive_directory_iterator(folder)) {
                EXPECT_TRUE(e.is_directory()) << e.path();
            }
        }
        EXPECT_FALSE(installation.state.installed.contains(synth.id));
        EXPECT_TRUE(staging_empty());
    }
}

TEST_F(InstallBuildTest, ContentUpdateDeletesDroppedFilesAndTheFoldersTheyEmptied) {
    auto& pack = add_product("zz.qel.pack", "Pack", Kind::content);
    pack.folder = "pack";
    add_version(
        pack, "1.0",
        publish("pack-1.0.tar.gz",
                testing::build_archive(ArchiveFormat::tar_gz, {F::file("Pack/a/b/old.wav", "old"),
                                                               F::file("Pack/a/keep.wav", "k1")})));
    add_version(pack, "2.0",
                publish("pack-2.0.tar.gz", testing::build_archive(ArchiveFormat::tar_gz,
                                                                  {F::file("Pack/a/keep.wav", "k2"),
                                                                   F::file("Pack/new.wav", "n")})));
    write_file(paths().content / "other/file", "someone else's");

    ASSERT_TRUE(install("zz.qel.pack", 0));
    EXPECT_EQ(installation.state.installed.at("zz.qel.pack").paths,
              (std::vector<fs::path>{paths().content / "pack/a/b/old.wav",
                                     paths().content / "pack/a/keep.wav"}));

    auto update = install("zz.qel.pack", 1);
    ASSERT_TRUE(update) << update.error().message();
    EXPECT_EQ(*update, (Change{"zz.qel.pack", "Pack", "1.0", "2.0"}));
    EXPECT_FALSE(fs::exists(paths().content / "pack/a/b"));  // emptied folder removed
    EXPECT_EQ(read_file(paths().content / "pack/a/keep.wav"), "k2");
    EXPECT_EQ(read_file(paths().content / "pack/new.wav"), "n");
    EXPECT_TRUE(fs::exists(paths().content / "other/file"));

    // Installing the same version again records the same paths and deletes nothing.
    auto again = install("zz.qel.pack", 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->from, again->to);
    EXPECT_EQ(read_file(paths().content / "pack/a/keep.wav"), "k2");
    EXPECT_EQ(installation.state.installed.at("zz.qel.pack").paths.size(), 2u);
}

TEST_F(InstallBuildTest, ContentWithoutFolderFails) {
    auto& pack = add_product("zz.qel.pack", "Pack", Kind::content);
    add_version(pack, "1.0", publish_zip("p.zip", {F::file("a.wav", "a")}));
    auto change = install("zz.qel.pack");
    ASSERT_FALSE(change);
    EXPECT_EQ(change.error().message(),
              "the archive can't be unpacked: Pack names no folder to go in");
}

TEST_F(InstallBuildTest, AppIsNamedAfterProductWithRewrittenMenuEntry) {
    installation.paths.menu = dir / "menu";
    auto& app = add_product("zz.qel.tool", "Tool", Kind::app);
    add_version(app, "1.0",
                publish_zip("tool.zip", {F::file("Tool.desktop",
                                                 "[Desktop Entry]\r\nName=Tool\r\nExec=old %f\r\n"
                                                 "Icon=tool\r\nExec=second"),
                                         F::file("Tool", "binary", 0755)}));
    auto change = install("zz.qel.tool");
    ASSERT_TRUE(change) << change.error().message();
    auto folder = paths().apps / "Tool";
    EXPECT_EQ(read_file(folder / "Tool"), "binary");
    auto exec = "Exec=\"" + (folder / "Tool").string() + "\"\n";
    EXPECT_EQ(read_file(dir / "menu/Tool.desktop"),
              "[Desktop Entry]\nName=Tool\n" + exec + "Icon=tool\n" + exec);
    EXPECT_EQ(installation.state.installed.at("zz.qel.tool").paths,
              (std::vector<fs::path>{folder, dir / "menu/Tool.desktop"}));

    // A desktop entry that cannot be read as text (here a folder) adds nothing to the menu, and
    // the menu entry of the previous version goes with it.
    add_version(
        app, "2.0",
        publish_zip("tool2.zip", {F::folder("Tool.desktop/"), F::file("Tool", "binary 2", 0755)}));
    auto update = install("zz.qel.tool", 1);
    ASSERT_TRUE(update) << update.error().message();
    EXPECT_FALSE(fs::exists(dir / "menu/Tool.desktop"));
    EXPECT_EQ(installation.state.installed.at("zz.qel.tool").paths, std::vector<fs::path>{folder});
}

TEST_F(InstallBuildTest, SingleFileAppGetsItsOwnFolderAndReplacesTheOldOne) {
    auto& app = add_product("zz.qel.tool", "Tool", Kind::tool);
    add_version(app, "1.0", publish_zip("t1.zip", {F::file("tool.exe", "v1")}));
    add_version(app, "2.0", publish_zip("t2.zip", {F::file("tool.exe", "v2")}));
    ASSERT_TRUE(install("zz.qel.tool", 0));
    EXPECT_EQ(read_file(paths().apps / "Tool/tool.exe"), "v1");
    ASSERT_TRUE(install("zz.qel.tool", 1));
    EXPECT_EQ(read_file(paths().apps / "Tool/tool.exe"), "v2");
    EXPECT_FALSE(fs::exists(paths().apps / "Tool.qel-old"));
    EXPECT_TRUE(fs::exists(paths().apps / "Tool"));  // recorded again, not deleted as "old"
}

TEST_F(InstallBuildTest, PartsFollowTheChosenFormats) {
    Build build;
    build.platform = "windows-x64";
    build.file = "own.zip";
    auto add_part = [&](std::optional<std::string> format, std::string file,
                        std::vector<ArchiveEntry> entries) {
        auto published = publish_zip(file, entries);
        build.parts.push_back(
            {std::move(format), published.file, published.size, published.sha256, 0});
    };
    add_part("clap", "s-clap.zip", {F::file("S.clap", "c"), F::file("S.presets/p", "p")});
    add_part("vst3", "s-vst3.zip", {F::file("S.vst3/x", "v"), F::file("S.presets/p", "p")});
    add_part(std::nullopt, "s-common.zip", {F::file("S.control-map.json", "m")});

    EXPECT_EQ(archives_of_build(build, {"vst3"}).size(), 2u);
    EXPECT_EQ(archives_of_build(build, {}).size(), 1u);
    Build plain = build;
    plain.parts.clear();
    EXPECT_EQ(archives_of_build(plain, {"clap"}),
              (std::vector<ArchiveRef>{{"own.zip", plain.size, plain.sha256}}));

    auto& synth = add_product("zz.qel.s", "S", Kind::plugin);
    add_version(synth, "1.0", build);
    installation.state.formats = std::vector<Format>{Format::vst3};
    ASSERT_TRUE(install("zz.qel.s"));
    EXPECT_FALSE(service.count("s-clap.zip"));
    EXPECT_FALSE(service.count("own.zip"));
    EXPECT_TRUE(fs::exists(paths().vst3 / "S.vst3/x"));
    EXPECT_FALSE(fs::exists(paths().clap / "S.clap"));

    // Nothing for the chosen formats: nothing fetched, and the missing staging folder fails.
    synth.versions[0].builds[0].parts.pop_back();
    synth.versions[0].builds[0].parts.pop_back();
    installation.state.formats = std::vector<Format>{Format::vst3};
    synth.versions[0].builds[0].parts[0].format = "clap";
    auto nothing = install("zz.qel.s");
    ASSERT_FALSE(nothing);
    EXPECT_TRUE(nothing.error().is<Error::Io>());
    EXPECT_TRUE(nothing.error().message().starts_with(
        (paths().home / "staging" / "S-1.0").string() + ": "));
}

// Whatever step fails, the product's previous record stays as it was, in memory and on disk.
TEST_F(InstallBuildTest, FailureAtAnyStepKeepsThePreviousRecord) {
    auto& synth = add_product("zz.qel.synth", "Synth", Kind::plugin);
    add_version(
        synth, "1.0",
        publish_zip("ok.zip", {F::file("Synth.clap", "v1"), F::file("Synth.vst3/x", "v1")}));
    ASSERT_TRUE(install("zz.qel.synth"));
    const auto before = installation.state;

    auto bad_digest = publish_zip("bad.zip", {F::file("Synth.clap", "v2")});
    bad_digest.sha256 = std::string(64, 'a');
    auto hostile = publish_zip("hostile.zip", {F::file("../Synth.clap", "v2")});
    auto no_plugin = publish_zip("none.zip", {F::file("x.txt", "x"), F::file("y.txt", "y")});
    auto missing = publish_zip("gone.zip", {F::file("Synth.clap", "v2")});
    service.remove("gone.zip");
    auto good = publish_zip("v2.zip", {F::file("Synth.clap", "v2"), F::file("Synth.vst3/x", "v2")});

    for (auto& build : {bad_digest, hostile, no_plugin, missing}) {
        add_version(synth, "2.0", build);
        EXPECT_FALSE(install("zz.qel.synth", 1)) << build.file;
        EXPECT_EQ(installation.state, before) << build.file;
        EXPECT_EQ(*saved_state(), before) << build.file;
        synth.versions.pop_back();
    }

    // A state file that cannot be saved: the new files are in place but the record is not.
    add_version(synth, "2.0", good);
    fs::create_directories(platform::temporary_path(state_file()) / "blocked");
    auto unsaved = install("zz.qel.synth", 1);
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(installation.state, before);
    EXPECT_EQ(*saved_state(), before);
    EXPECT_TRUE(fs::exists(paths().vst3 / "Synth.vst3/x"));  // the previous paths stay on disk
}

TEST_F(InstallBuildTest, NameThatWouldLeaveItsFolderIsRefused) {
    for (std::string name : {"..", "../escape", "a\\b", "C:x", ""}) {
        auto& app = add_product("zz.qel.bad" + std::to_string(name.size()), name, Kind::app);
        add_version(app, "1.0", publish_zip("bad.zip", {F::file("x", "x")}));
        auto change = install(app.id);
        ASSERT_FALSE(change) << name;
        EXPECT_TRUE(change.error().is<Error::Custom>()) << name;
        installation.index->products.pop_back();
    }
    EXPECT_FALSE(fs::exists(paths().apps));
    EXPECT_EQ(service.count("bad.zip"), 0u);
}

TEST(RewriteExecLine, EveryExecLineAndLfEndings) {
    EXPECT_EQ(rewrite_exec_line("A\r\nExec=x\nexec=y\nExec=z", "/apps/T/T"),
              "A\nExec=\"/apps/T/T\"\nexec=y\nExec=\"/apps/T/T\"\n");
    EXPECT_EQ(rewrite_exec_line("", "/p"), "");
}

TEST(RemoveRecordedPath, StopsAtTheContentFolderAndAtNonEmptyFolders) {
    testing::TempDir dir;
    auto content = dir / "content";
    write_file(content / "a/b/c/file", "x");
    write_file(content / "a/other", "y");
    EXPECT_TRUE(remove_recorded_path(content, content / "a/b/c/file"));
    EXPECT_FALSE(fs::exists(content / "a/b"));
    EXPECT_TRUE(fs::exists(content / "a/other"));

    write_file(content / "only/file", "x");
    fs::remove(content / "a/other");
    EXPECT_TRUE(remove_recorded_path(content, content / "only/file"));
    EXPECT_TRUE(remove_recorded_path(content, content / "a"));
    EXPECT_TRUE(fs::exists(content));
    EXPECT_TRUE(fs::is_empty(content));

    // Outside the content folder only the path itself goes.
    write_file(dir / "clap/sub/Foo.clap", "x");
    EXPECT_TRUE(remove_recorded_path(content, dir / "clap/sub/Foo.clap"));
    EXPECT_TRUE(fs::exists(dir / "clap/sub"));
}

}  // namespace
}  // namespace vantry
