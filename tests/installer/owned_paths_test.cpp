// What the installer may delete, replace or take: names compared as the system compares them,
// read-only files, deletions that fail, paths outside the managed folders or reached through a
// link, the program's own folder, and names the system refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "installer/fixture.hpp"
#include "installer/formats_change.hpp"
#include "installer/install_build.hpp"
#include "installer/journal.hpp"
#include "installer/operations.hpp"
#include "installer/place.hpp"
#include "path_text.hpp"
#include "setup/registration.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::placed_entries;
using testing::read_file;
using testing::write_file;
using F = ArchiveEntry;

class OwnedPaths : public testing::InstallerFixture {
  protected:
    OwnedPaths() {
        plugin("zz.qel.echo", "Echo", "Echo", {"1.0", "1.1"});
        plugin("zz.qel.shout", "Shout", "ECHO", {"1.0"});
    }
    // A plug-in whose files carry `file_name` and hold the version.
    void plugin(const std::string& id, const std::string& name, const std::string& file_name,
                std::vector<std::string> versions) {
        auto& p = add_product(id, name, Kind::plugin);
        for (const auto& v : versions)
            add_version(
                p, v,
                publish_zip(id + "-" + v + ".zip", {F::file(file_name + ".clap", v),
                                                    F::file(file_name + ".vst3/Contents/x", v),
                                                    F::file(file_name + ".presets/p", v)}));
    }
    const Paths& paths() const { return installation.paths; }
    std::vector<fs::path> recorded(const std::string& id) const {
        auto state = saved_state();
        auto it = state->installed.find(id);
        if (it == state->installed.end()) return {};
        return it->second.paths;
    }
    // Every entry whose name ends in the suffix, anywhere below the fixture's folder.
    std::vector<fs::path> named(const std::string& suffix) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (path_text(e.path().filename()).ends_with(suffix)) found.push_back(e.path());
        return found;
    }
    // Fails the deletion of the paths whose name is `name`, as a file in use would.
    void refuse_deleting(const std::string& name) {
        set_change_step_hook([name](ChangeStep step, const fs::path& path) -> Status {
            if (step == ChangeStep::remove && path_text(path.filename()) == name)
                return fail(Error::io(IoError::other("in use"), path_text(path)));
            return {};
        });
    }
    ~OwnedPaths() override { set_change_step_hook({}); }
};

// Echo ships Echo.clap, Shout ships ECHO.clap: one file where names ignore case.
TEST_F(OwnedPaths, NamesDifferingInCaseAreOneFileWhereTheSystemIgnoresCase) {
    ASSERT_TRUE(install_release(installation, "zz.qel.echo", std::nullopt, win));
    auto shout = install_release(installation, "zz.qel.shout", std::nullopt, win);
    if (testing::case_insensitive_names) {
        ASSERT_FALSE(shout);
        EXPECT_EQ(shout.error().message(),
                  "Shout can't be installed: " + path_text(paths().clap / "ECHO.clap") +
                      " belongs to echo");
        EXPECT_EQ(read_file(paths().clap / "Echo.clap"), "1.1");
        EXPECT_EQ(read_file(paths().vst3 / "Echo.vst3/Contents/x"), "1.1");
        EXPECT_FALSE(saved_state()->installed.contains("zz.qel.shout"));
        EXPECT_TRUE(named(".qel-old").empty());
    } else {
        ASSERT_TRUE(shout) << shout.error().message();
        EXPECT_EQ(read_file(paths().clap / "Echo.clap"), "1.1");
        EXPECT_EQ(read_file(paths().clap / "ECHO.clap"), "1.0");
    }
    EXPECT_EQ(recorded("zz.qel.echo").size(), 3u);

    // Apps Tool and TOOL: one folder where names ignore case.
    auto& tool = add_product("zz.qel.tool", "Tool", Kind::app);
    add_version(tool, "1.0", publish_zip("tool.zip", {F::file("tool.exe", "tool")}));
    auto& upper = add_product("zz.qel.tool2", "TOOL", Kind::app);
    add_version(upper, "1.0", publish_zip("tool2.zip", {F::file("tool.exe", "TOOL")}));
    ASSERT_TRUE(install_release(installation, "zz.qel.tool", std::nullopt, win));
    auto second = install_release(installation, "zz.qel.tool2", std::nullopt, win);
    EXPECT_EQ(second.has_value(), !testing::case_insensitive_names);
    EXPECT_EQ(read_file(paths().apps / "Tool/tool.exe"), "tool");
}

TEST_F(OwnedPaths, ReadOnlyFilesAreReplacedAndRemovedWithoutBackupsLeft) {
    ASSERT_TRUE(install_release(installation, "zz.qel.echo", "1.0", win));
    for (auto path : {paths().clap / "Echo.clap", paths().vst3 / "Echo.vst3/Contents/x",
                      paths().vst3 / "Echo.vst3/Contents",
                      paths().presets / "zz.qel.echo/factory/Echo.presets/p"})
        testing::make_read_only(path);

    auto updated = install_release(installation, "zz.qel.echo", std::nullopt, win);
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(read_file(paths().clap / "Echo.clap"), "1.1");
    EXPECT_EQ(read_file(paths().vst3 / "Echo.vst3/Contents/x"), "1.1");
    EXPECT_TRUE(named(".qel-old").empty());

    testing::make_read_only(paths().clap / "Echo.clap");
    testing::make_read_only(paths().vst3 / "Echo.vst3/Contents/x");
    testing::make_read_only(paths().vst3 / "Echo.vst3/Contents");
    auto removed = remove_products(installation, "zz.qel.echo");
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(fs::exists(paths().clap / "Echo.clap"));
    EXPECT_FALSE(fs::exists(paths().vst3 / "Echo.vst3"));
    EXPECT_FALSE(saved_state()->installed.contains("zz.qel.echo"));
}

// A path that stays where it was is never reported as removed: it stays recorded and the change
// names it, at once and after a restart.
TEST_F(OwnedPaths, APathThatCannotBeDeletedStaysRecordedAndIsNamed) {
    ASSERT_TRUE(install_release(installation, "zz.qel.echo", "1.0", win));
    const auto clap = paths().clap / "Echo.clap";

    refuse_deleting("Echo.clap");
    auto removed = remove_products(installation, "zz.qel.echo");
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(left_in_place_outcome(*removed).error().message(), path_text(clap) + ": in use");
    EXPECT_TRUE(fs::exists(clap));
    EXPECT_FALSE(fs::exists(paths().vst3 / "Echo.vst3"));
    EXPECT_EQ(recorded("zz.qel.echo"), std::vector<fs::path>{clap});
    EXPECT_EQ(saved_state()->installed.at("zz.qel.echo").version, "1.0");
    EXPECT_EQ(installation.state.installed, saved_state()->installed);
    EXPECT_FALSE(fs::exists(journal_path(paths().home)));

    set_change_step_hook({});
    ASSERT_TRUE(remove_products(installation, "zz.qel.echo"));
    EXPECT_FALSE(fs::exists(clap));
    EXPECT_FALSE(saved_state()->installed.contains("zz.qel.echo"));
}

// A run killed between the saved record and its deletions: the next start deletes what the
// record no longer holds.
TEST_F(OwnedPaths, ARemovalKilledBeforeItsDeletionsIsFinishedAtTheNextStart) {
    struct Killed {};
    ASSERT_TRUE(install_release(installation, "zz.qel.echo", "1.0", win));
    testing::make_read_only(paths().clap / "Echo.clap");
    int removals = 0;
    set_change_step_hook([&](ChangeStep step, const fs::path&) -> Status {
        if (step == ChangeStep::remove && ++removals == 2) throw Killed{};
        return {};
    });
    EXPECT_THROW((void)remove_products(installation, "zz.qel.echo"), Killed);
    set_change_step_hook({});
    EXPECT_FALSE(saved_state()->installed.contains("zz.qel.echo"));
    EXPECT_TRUE(fs::exists(paths().vst3 / "Echo.vst3"));

    auto reopened =
        open_installation(paths(), make_client(service.base_url()), *lock_home(paths().home));
    ASSERT_TRUE(reopened) << reopened.error().message();
    for (const auto& path : {paths().clap / "Echo.clap", paths().vst3 / "Echo.vst3",
                             paths().presets / "zz.qel.echo/factory/Echo.presets"})
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(journal_path(paths().home)));
}

// The same kill, with the deletion failing again at the next start: the path that stays goes back
// into the product's record before the journal goes. A start killed between the two (the record
// saved, the journal still there) is taken up by the next one as it is.
TEST_F(OwnedPaths, ADeletionThatFailsAgainAtTheNextStartStaysRecorded) {
    struct Killed {};
    ASSERT_TRUE(install_release(installation, "zz.qel.echo", "1.0", win));
    const auto clap = paths().clap / "Echo.clap";
    set_change_step_hook([&](ChangeStep step, const fs::path&) -> Status {
        if (step == ChangeStep::remove) throw Killed{};
        return {};
    });
    EXPECT_THROW((void)remove_products(installation, "zz.qel.echo"), Killed);
    ASSERT_FALSE(saved_state()->installed.contains("zz.qel.echo"));
    const auto journal = read_file(journal_path(paths().home));

    for (bool journal_left : {false, true}) {
        SCOPED_TRACE(journal_left ? "the journal left beside the saved record" : "the first start");
        if (journal_left) write_file(journal_path(paths().home), journal);
        set_change_step_hook([&](ChangeStep step, const fs::path& path) -> Status {
            if (step == ChangeStep::remove && path == clap) return fail(Error::custom("in use"));
            return {};
        });
        auto reopened =
            open_installation(paths(), make_client(service.base_url()), *lock_home(paths().home));
        set_change_step_hook({});
        ASSERT_TRUE(reopened) << reopened.error().message();
        EXPECT_TRUE(fs::exists(clap));
        EXPECT_FALSE(fs::exists(paths().vst3 / "Echo.vst3"));
        EXPECT_EQ(recorded("zz.qel.echo"), std::vector<fs::path>{clap});
        EXPECT_EQ(saved_state()->installed.at("zz.qel.echo").version, "1.0");
        EXPECT_FALSE(fs::exists(journal_path(paths().home)));
        installation = std::move(*reopened);
    }

    ASSERT_TRUE(remove_products(installation, "zz.qel.echo"));
    EXPECT_FALSE(fs::exists(clap));
    EXPECT_FALSE(saved_state()->installed.contains("zz.qel.echo"));
}

TEST_F(OwnedPaths, AnUpdateOrFormatChangeThatCannotDeleteKeepsThePathRecorded) {
    // 1.0 of Old ships Old.control-map.json, which 1.1 no longer has.
    auto& old = add_product("zz.qel.old", "Old", Kind::plugin);
    add_version(old, "1.0",
                publish_zip("old-1.0.zip", {F::file("Old.clap", "1.0"), F::file("Old.vst3/x", "1"),
                                            F::file("Old.control-map.json", "1.0")}));
    add_version(
        old, "1.1",
        publish_zip("old-1.1.zip", {F::file("Old.clap", "1.1"), F::file("Old.vst3/x", "1")}));
    ASSERT_TRUE(install_release(installation, "zz.qel.old", "1.0", win));
    const auto map = paths().clap / "Old.control-map.json";

    refuse_deleting("Old.control-map.json");
    auto updated = install_release(installation, "zz.qel.old", std::nullopt, win);
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(updated->left, (std::vector<LeftPath>{{map, path_text(map) + ": in use"}}));
    EXPECT_EQ(read_file(paths().clap / "Old.clap"), "1.1");
    EXPECT_EQ(recorded("zz.qel.old"),
              (std::vector<fs::path>{paths().clap / "Old.clap", paths().vst3 / "Old.vst3", map}));
    EXPECT_EQ(saved_state()->installed.at("zz.qel.old").version, "1.1");

    // Dropping CLAP deletes Old.clap; the control map still can't go and stays recorded.
    auto changed = change_formats(installation, {Format::vst3}, win);
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(left_in_place_outcome(*changed).error().message(), path_text(map) + ": in use");
    EXPECT_FALSE(fs::exists(paths().clap / "Old.clap"));
    EXPECT_EQ(recorded("zz.qel.old"), (std::vector<fs::path>{paths().vst3 / "Old.vst3", map}));
    EXPECT_EQ(saved_state()->formats, std::vector<Format>{Format::vst3});
}

// The CLAP folder moved (QEL_VANTRY_CLAP changed): the old folder is no longer managed, so its
// files stay, and so do their records; each change names them.
TEST_F(OwnedPaths, PathsOutsideTheManagedFoldersStayRecordedAndAreNamed) {
    ASSERT_TRUE(install_release(installation, "zz.qel.echo", "1.0", win));
    const auto old_clap = paths().clap / "Echo.clap";
    installation.paths.clap = dir / "moved-clap";
    const std::string outside = path_text(old_clap) +
                                " was left in place: it lies outside the folders QEL Vantry "
                                "manages now";

    auto updated = install_release(installation, "zz.qel.echo", std::nullopt, win);
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(left_in_place_outcome({*updated}).error().message(), outside);
    EXPECT_EQ(read_file(paths().clap / "Echo.clap"), "1.1");
    EXPECT_EQ(read_file(old_clap), "1.0");
    auto after_update = recorded("zz.qel.echo");
    EXPECT_EQ(after_update.back(), old_clap);
    EXPECT_EQ(after_update.size(), 4u);

    auto removed = remove_products(installation, "zz.qel.echo");
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(left_in_place_outcome(*removed).error().message(), outside);
    EXPECT_TRUE(fs::exists(old_clap));
    EXPECT_FALSE(fs::exists(paths().clap / "Echo.clap"));
    EXPECT_FALSE(fs::exists(paths().vst3 / "Echo.vst3"));
    EXPECT_EQ(recorded("zz.qel.echo"), std::vector<fs::path>{old_clap});
    EXPECT_EQ(installation.state.installed, saved_state()->installed);

    // With the folder managed again, the removal completes.
    installation.paths.clap = old_clap.parent_path();
    ASSERT_TRUE(remove_products(installation, "zz.qel.echo"));
    EXPECT_FALSE(fs::exists(old_clap));
    EXPECT_FALSE(saved_state()->installed.contains("zz.qel.echo"));
}

// One rule for writing and deleting: a folder inside a managed folder that the user replaced by a
// link (a sound library moved to another drive) is installed through, updated through and
// removed through; the link itself stays. A recorded path that is itself a link goes as a link.
TEST_F(OwnedPaths, AContentFolderMovedBehindALinkInstallsUpdatesAndRemoves) {
    VANTRY_SKIP_WITHOUT_SYMLINKS();
    auto& library = add_product("zz.qel.library", "Library", Kind::content);
    library.folder = "Library";
    add_version(library, "1.0",
                publish_zip("library-1.0.zip", {F::file("Library/a.wav", "1.0"),
                                                F::file("Library/old/b.wav", "1.0")}));
    add_version(library, "1.1", publish_zip("library-1.1.zip", {F::file("Library/a.wav", "1.1")}));
    const auto drive = dir / "other-drive/Library";
    write_file(drive / "mine.wav", "mine");
    fs::create_directories(paths().content);
    fs::create_directory_symlink(drive, paths().content / "Library");

    ASSERT_TRUE(install_release(installation, "zz.qel.library", "1.0", win));
    EXPECT_EQ(read_file(drive / "a.wav"), "1.0");
    EXPECT_EQ(read_file(drive / "old/b.wav"), "1.0");

    auto updated = install_release(installation, "zz.qel.library", std::nullopt, win);
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_TRUE(updated->left.empty());
    EXPECT_EQ(read_file(drive / "a.wav"), "1.1");
    EXPECT_FALSE(fs::exists(drive / "old"));
    EXPECT_EQ(recorded("zz.qel.library"), std::vector<fs::path>{paths().content / "Library/a.wav"});

    auto removed = remove_products(installation, "zz.qel.library");
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_TRUE(left_in_place(*removed).empty());
    EXPECT_FALSE(fs::exists(drive / "a.wav"));
    EXPECT_EQ(read_file(drive / "mine.wav"), "mine");
    EXPECT_TRUE(fs::is_symlink(paths().content / "Library"));
    EXPECT_FALSE(saved_state()->installed.contains("zz.qel.library"));

    // A recorded path that is itself a link: the link goes, what it points at stays.
    const auto outside = dir / "documents";
    write_file(outside / "Echo.clap", "mine");
    fs::create_directories(paths().clap);
    fs::create_directory_symlink(outside, paths().clap / "linked");
    installation.state.installed["zz.qel.echo"] =
        Installed{"1.0", false, {paths().clap / "linked"}};
    ASSERT_TRUE(remove_products(installation, "zz.qel.echo"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(paths().clap / "linked")));
    EXPECT_EQ(read_file(outside / "Echo.clap"), "mine");
}

// With the default apps folder, a product named "QEL Vantry" would go into the registered
// program's folder. (Under Wine that folder is the prefix user's own, which the set-up tests use:
// nothing is written into it here.)
TEST_F(OwnedPaths, TheProgramsOwnFolderIsNeitherInstalledIntoNorRemoved) {
    auto target = install_target();
    ASSERT_TRUE(target);
    const auto folder = target->parent_path();
    installation.paths.apps = folder.parent_path();
    auto& own = add_product("zz.qel.qel-vantry", "QEL Vantry", Kind::vantry);
    add_version(own, "9.0", publish_zip("own.zip", {F::file("placed-by-a-test", "other")}));

    const std::string refusal =
        " is the folder of QEL Vantry itself, which renews itself with "
        "update";
    for (std::optional<std::string> version : {std::optional<std::string>(), {"9.0"}}) {
        auto installed = install_release(installation, "zz.qel.qel-vantry", version, win);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().message(),
                  "QEL Vantry can't be installed: " + path_text(folder) + refusal);
    }
    EXPECT_FALSE(fs::exists(folder / "placed-by-a-test"));
    EXPECT_FALSE(saved_state() && saved_state()->installed.contains("zz.qel.qel-vantry"));

    // An app whose folder lies in the program's folder, or holds it, is refused in those words.
    struct Meeting {
        const char* how;
        fs::path apps;
        fs::path app;  // the app's name: its folder in the apps folder
        std::string id;
    };
    const auto programs = folder.parent_path();
    for (const Meeting& m :
         {Meeting{"lies in", folder, "Inner", "zz.qel.inner"},
          Meeting{"holds", programs.parent_path(), programs.filename(), "zz.qel.outer"}}) {
        SCOPED_TRACE(m.how);
        installation.paths.apps = m.apps;
        const std::string& id = m.id;
        auto& app = add_product(id, path_text(m.app), Kind::app);
        add_version(app, "1.0", publish_zip(id + ".zip", {F::file("placed-by-a-test", "app")}));
        auto installed = install_release(installation, id, std::nullopt, win);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().message(),
                  path_text(m.app) + " can't be installed: " + path_text(m.apps / m.app) + " " +
                      m.how + " the folder of QEL Vantry itself, which renews itself with update");
        EXPECT_FALSE(fs::exists(m.apps / m.app / "placed-by-a-test"));
    }
    installation.paths.apps = programs;

    // A record of that folder (left by an earlier version) keeps it: the removal leaves it in
    // place, recorded, and names it; the product is not reported removed.
    if (!testing::windows_program) testing::write_file(folder / "qel-vantry", "the program");
    installation.state.installed["zz.qel.qel-vantry"] = Installed{"9.0", false, {folder}};
    ASSERT_TRUE(save_state(installation));
    std::error_code ec;
    if (!fs::exists(folder, ec)) return;  // under Wine only: nothing there to keep
    auto removed = remove_products(installation, "QEL Vantry");
    ASSERT_TRUE(removed) << removed.error().message();
    ASSERT_EQ(removed->size(), 1u);
    EXPECT_FALSE(removed->front().reported);
    EXPECT_EQ(
        left_in_place(*removed),
        (std::vector<LeftPath>{{folder, path_text(folder) + " was left in place: it" + refusal}}));
    EXPECT_TRUE(fs::exists(folder, ec));
    EXPECT_EQ(saved_state()->installed.at("zz.qel.qel-vantry").paths,
              std::vector<fs::path>{folder});

    // A record of the program's file, which lies in that folder, is left in those words.
    if (!fs::exists(*target, ec)) return;
    installation.state.installed["zz.qel.qel-vantry"] = Installed{"9.0", false, {*target}};
    removed = remove_products(installation, "QEL Vantry");
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(left_in_place(*removed),
              (std::vector<LeftPath>{
                  {*target, path_text(*target) +
                                " was left in place: it lies in the folder of QEL Vantry itself, "
                                "which renews itself with update"}}));
    EXPECT_TRUE(fs::exists(*target, ec));
}

// The program's folder is known by what the file system says it is, not by the text that names
// it: the apps folder reached through a link, Wine's drive Z: for the same folder, the app named
// with the folder's short name, or the folder written in Windows' "\\?\" or "\\.\" form. The
// install and the update are refused, a record of it is left in place by the removal, a bundle
// recorded in it by a format that is dropped stays, and a journal that placed it (an older or
// damaged one) keeps it when it is undone.
TEST_F(OwnedPaths, TheProgramsOwnFolderIsKnownHoweverItIsSpelled) {
    auto target = install_target();
    ASSERT_TRUE(target);
    const auto folder = target->parent_path();
    const auto programs = folder.parent_path();
    // Under Wine the folder is the prefix user's own: what is made here goes again at the end.
    std::error_code ec;
    const bool made = !fs::exists(folder, ec);
    const auto program_file = folder / (testing::windows_program ? "kept-by-a-test" : "qel-vantry");
    write_file(program_file, "the program");
    // Its bytes, or "(absent)" once a case took the folder: the next case still runs.
    auto kept = [&] { return fs::exists(program_file) ? read_file(program_file) : "(absent)"; };
    struct Cleanup {
        fs::path made;
        ~Cleanup() {
            std::error_code ignored;
            if (!made.empty()) fs::remove_all(made, ignored);
        }
    } cleanup{!testing::windows_program ? fs::path() : made ? folder : program_file};

    struct Case {
        std::string name;
        std::optional<fs::path> apps;  // none: the spelling does not exist on this system
        std::string product;
    };
    std::vector<Case> cases;
    if (testing::symlinks_work) {
        fs::create_directory_symlink(programs, dir.path() / "linked-programs");
        cases.push_back({"through a link", dir.path() / "linked-programs", "QEL Vantry"});
    }
    cases.push_back({"on Wine's drive Z:", testing::wine_host_spelling(programs), "QEL Vantry"});
    auto short_name = testing::short_spelling(folder);
    cases.push_back({"by its short name", short_name ? std::optional(programs) : std::nullopt,
                     short_name ? path_text(short_name->filename()) : ""});
    for (const char* prefix : {R"(\\?\)", R"(\\.\)"})
        cases.push_back({std::string("after ") + prefix,
                         testing::windows_program
                             ? std::optional(path_from_text(prefix + path_text(programs)))
                             : std::nullopt,
                         "QEL Vantry"});

    const std::string refusal =
        " is the folder of QEL Vantry itself, which renews itself with update";
    int n = 0;
    for (const auto& c : cases) {
        if (!c.apps) continue;
        SCOPED_TRACE(c.name);
        installation.paths.apps = *c.apps;
        const std::string id = "zz.qel.app-" + std::to_string(++n);
        auto& app = add_product(id, c.product, Kind::app);
        for (const char* v : {"1.0", "1.1"})
            add_version(app, v, publish_zip(id + "-" + v + ".zip", {F::file("readme.txt", v)}));
        const auto spelled = *c.apps / path_from_text(c.product);

        auto installed = install_release(installation, id, std::nullopt, win);
        EXPECT_FALSE(installed);
        if (!installed)
            EXPECT_EQ(installed.error().message(),
                      c.product + " can't be installed: " + path_text(spelled) + refusal);
        EXPECT_EQ(kept(), "the program");
        EXPECT_FALSE(fs::exists(folder / "readme.txt"));

        // A record of it, as an earlier version could leave one: not updated, left in place by
        // the removal, still recorded.
        installation.state.installed[id] = Installed{"1.0", false, {spelled}};
        ASSERT_TRUE(save_state(installation));
        auto updated = update_installed(installation, win);
        EXPECT_FALSE(updated);
        if (!updated)
            EXPECT_EQ(updated.error().message(),
                      c.product + " can't be installed: " + path_text(spelled) + refusal);
        EXPECT_EQ(kept(), "the program");
        EXPECT_FALSE(fs::exists(folder / "readme.txt"));
        installation.state.installed[id] = Installed{"1.0", false, {spelled}};
        auto removed = remove_products(installation, id);
        ASSERT_TRUE(removed) << removed.error().message();
        EXPECT_EQ(left_in_place(*removed),
                  (std::vector<LeftPath>{
                      {spelled, path_text(spelled) + " was left in place: it" + refusal}}));
        EXPECT_EQ(kept(), "the program");
        EXPECT_EQ(recorded(id), std::vector<fs::path>{spelled});

        // A journal that placed it for a product state.json does not list is undone at the next
        // start without deleting it.
        installation.state.installed.erase(id);
        Journal journal;
        journal.records.push_back({id, Installed{"1.0", false, {spelled}}, std::nullopt});
        journal.placements.push_back({spelled, false});
        ASSERT_TRUE(begin_change(installation.paths, journal));
        ASSERT_TRUE(recover_change(installation.paths, installation.state));
        EXPECT_EQ(kept(), "the program");
        EXPECT_FALSE(fs::exists(journal_path(installation.paths.home)));

        // The VST3 folder so spelled, with a bundle recorded in it: dropping VST3 leaves it.
        const auto vst3 = installation.paths.vst3;
        installation.paths.vst3 = spelled;
        const auto bundle = folder / "Echo.vst3";
        write_file(bundle / "x", "bundle");
        installation.state.installed["zz.qel.echo"] =
            Installed{"1.0", false, {spelled / "Echo.vst3"}};
        ASSERT_TRUE(save_state(installation));
        auto changed = change_formats(installation, {Format::clap}, win);
        ASSERT_TRUE(changed) << changed.error().message();
        const auto left = left_in_place(*changed);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].path, spelled / "Echo.vst3");
        EXPECT_EQ(fs::exists(bundle / "x") ? read_file(bundle / "x") : "(absent)", "bundle");
        std::error_code ignored;
        fs::remove_all(bundle, ignored);
        installation.state.installed.erase("zz.qel.echo");
        installation.state.formats.reset();
        installation.paths.vst3 = vst3;
    }
    RecordProperty("spellings", n);
    if (n == 0) GTEST_SKIP() << "no other spelling of the folder exists here";
}

// A name Windows refuses, or would read as another entry's, fails the install with a text naming
// it, wherever it stands: the app's folder, the content's folder, an entry of the archive; nothing
// is placed and nothing recorded. Only a name that is a path's component counts: Aux the plug-in
// stages in "Aux-1.0" and installs. Linux takes every one of these names.
TEST_F(OwnedPaths, NamesWindowsRefusesFailNamingThemWithNothingPlaced) {
    struct Case {
        std::string name;
        Kind kind;
        std::optional<std::string> folder;
        std::vector<ArchiveEntry> entries;
        std::string refusal;  // on Windows; empty: it installs there too
    };
    const std::vector<Case> cases = {
        {"Aux",
         Kind::plugin,
         {},
         {F::file("Aux Bus.clap", "a"), F::file("Aux Bus.vst3/x", "a")},
         ""},
        {"CON",
         Kind::app,
         {},
         {F::file("app.exe", "c")},
         "the product name CON can't be used as a folder name: CON is a name Windows reserves"},
        {"Dot App.",
         Kind::app,
         {},
         {F::file("dot.exe", "d")},
         "the product name Dot App. can't be used as a folder name: \"Dot App.\" ends in a dot, "
         "which Windows drops from names"},
        {"Dot App ",
         Kind::app,
         {},
         {F::file("dot.exe", "d")},
         "the product name Dot App  can't be used as a folder name: \"Dot App \" ends in a space, "
         "which Windows drops from names"},
        {"Null",
         Kind::plugin,
         {},
         {F::file("Null.clap", "n"), F::file("Null.vst3/NUL.txt", "n")},
         "the archive can't be unpacked: Null.vst3/NUL.txt: NUL.txt is a name Windows reserves"},
        {"Port",
         Kind::plugin,
         {},
         {F::file("Port.vst3/x", "p"), F::file("COM1.clap", "p")},
         "the archive can't be unpacked: COM1.clap is a name Windows reserves"},
        {"Nul Lib",
         Kind::content,
         "nul",
         {F::file("a.wav", "a")},
         "Nul Lib can't be installed: nul is a name Windows reserves"},
        {"Spaced",
         Kind::content,
         "spaced",
         {F::file("ok.wav", "o"), F::file("Space /b.txt", "b")},
         "the archive can't be unpacked: Space /b.txt: \"Space \" ends in a space, which Windows "
         "drops from names"},
        {"Asks",
         Kind::content,
         "asks",
         {F::file("ok.wav", "o"), F::file("what?.wav", "w")},
         "the archive can't be unpacked: what?.wav holds ?, which Windows refuses in names"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto id = "zz.qel.case" + std::to_string(i);
        auto& product = add_product(id, c.name, c.kind);
        product.folder = c.folder;
        add_version(product, "1.0", publish_zip(id + ".zip", c.entries));
        auto before = placed_entries(paths());
        auto state_before = fs::exists(state_file()) ? read_file(state_file()) : "";

        auto installed = install_release(installation, id, std::nullopt, win);
        if (!testing::windows_program || c.refusal.empty()) {
            EXPECT_TRUE(installed) << c.name << ": " << installed.error().message();
            continue;
        }
        ASSERT_FALSE(installed) << c.name;
        EXPECT_EQ(installed.error().message(), c.refusal);
        EXPECT_EQ(placed_entries(paths()), before) << c.name;
        EXPECT_EQ(fs::exists(state_file()) ? read_file(state_file()) : "", state_before) << c.name;
    }
}

// On Windows "Dot App." is the folder "Dot App": a path recorded under one of these names is
// another product's path for the other, as names differing in case are.
TEST_F(OwnedPaths, NamesWindowsReadsAsOneAreOneFolderThere) {
    auto& dot = add_product("zz.qel.dot", "Dot App", Kind::app);
    add_version(dot, "1.0", publish_zip("dot.zip", {F::file("dot.exe", "mine")}));
    // As an earlier version, which took such names, recorded another app.
    write_file(paths().apps / "Dot App./other.exe", "other");
    installation.state.installed["zz.qel.other"] =
        Installed{"1.0", false, {paths().apps / "Dot App."}};
    ASSERT_TRUE(save_state(installation));

    auto installed = install_release(installation, "zz.qel.dot", std::nullopt, win);
    if (testing::windows_program) {
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().message(),
                  "Dot App can't be installed: " + path_text(paths().apps / "Dot App") +
                      " belongs to other");
        EXPECT_EQ(read_file(paths().apps / "Dot App/other.exe"), "other");
        EXPECT_FALSE(saved_state()->installed.contains("zz.qel.dot"));
    } else {
        ASSERT_TRUE(installed) << installed.error().message();
        EXPECT_EQ(read_file(paths().apps / "Dot App./other.exe"), "other");
    }
}

// Lengths are judged where the files land: on every path a folder placed whole (an app, a VST3
// bundle) makes, and never in the staging folder, whose paths are longer than the content's.
TEST_F(OwnedPaths, PathLengthsAreJudgedWhereTheFilesLand) {
    const std::string too_long =
        " is longer than the 251 characters QEL Vantry can place on Windows";
    auto& deep = add_product("zz.qel.deep", "Deep", Kind::plugin);
    const std::string bundle_file = std::string(250, 'd');
    add_version(deep, "1.0",
                publish_zip("deep.zip",
                            {F::file("Deep.clap", "d"), F::file("Deep.vst3/" + bundle_file, "d")}));
    auto& app = add_product("zz.qel.long", "Long", Kind::app);
    const std::string app_file = std::string(250, 'y');
    add_version(app, "1.0",
                publish_zip("long.zip",
                            {F::file("Long/long.exe", "l"), F::file("Long/sub/" + app_file, "l")}));
    // A file whose installed path leaves room for the 8 characters of ".qel-new" and ".qel-old"
    // within 259; in the staging folder it has more.
    auto& fits = add_product("zz.qel.fits", "Fits", Kind::content);
    fits.folder = "fits";
    const auto fits_folder = paths().content / "fits";
    const size_t fits_length = 259 - 8 - path_text(fits_folder).size() - 1;
    ASSERT_LT(fits_length, 250u);
    const std::string fits_file = std::string(fits_length, 'f');
    add_version(fits, "1.0", publish_zip("fits.zip", {F::file(fits_file, "f")}));

    auto bundle = install_release(installation, "zz.qel.deep", std::nullopt, win);
    auto long_app = install_release(installation, "zz.qel.long", std::nullopt, win);
    auto fitting = install_release(installation, "zz.qel.fits", std::nullopt, win);
    ASSERT_TRUE(fitting) << fitting.error().message();
    EXPECT_EQ(read_file(fits_folder / fits_file), "f");
    if (testing::windows_program) {
        ASSERT_FALSE(bundle);
        EXPECT_EQ(bundle.error().message(),
                  "Deep can't be installed: " +
                      path_text(paths().vst3 / "Deep.vst3" / bundle_file) + too_long);
        ASSERT_FALSE(long_app);
        EXPECT_EQ(long_app.error().message(),
                  "Long can't be installed: " +
                      path_text(paths().apps / "Long" / "sub" / app_file) + too_long);
        EXPECT_FALSE(fs::exists(paths().clap / "Deep.clap"));
        EXPECT_FALSE(fs::exists(paths().apps / "Long"));
        EXPECT_FALSE(saved_state()->installed.contains("zz.qel.deep"));
        EXPECT_FALSE(saved_state()->installed.contains("zz.qel.long"));
    } else {
        EXPECT_TRUE(bundle) << bundle.error().message();
        EXPECT_TRUE(long_app) << long_app.error().message();
    }
}

}  // namespace
}  // namespace vantry
