#include "installation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class OpenInstallation : public ::testing::Test {
  protected:
    TempDir root;
    Paths paths() const {
        Paths p;
        p.home = root / "home" / "nested";
        p.clap = root / "clap";
        p.vst3 = root / "vst3";
        p.presets = root / "presets";
        p.apps = root / "apps";
        p.content = root / "content";
        return p;
    }
    Result<Installation> open() {
        return open_installation(paths(), make_client("http://x"), *lock_home(paths().home));
    }
};

TEST_F(OpenInstallation, FirstStartMakesTheHomeAndAnId) {
    auto first = open();
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_TRUE(std::regex_match(first->state.install_id, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(fs::exists(paths().home / "state.json"));
    EXPECT_FALSE(fs::exists(paths().home / "state.json.previous"));
    EXPECT_FALSE(first->index.has_value());
    EXPECT_EQ(first->trusted_keys.size(), 1u);
    // Only the home folder is made.
    EXPECT_FALSE(fs::exists(paths().clap));
    EXPECT_FALSE(fs::exists(paths().apps));

    auto second = open();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->state.install_id, first->state.install_id);
    EXPECT_EQ(read_file(paths().home / "state.json.previous"),
              read_file(paths().home / "state.json"));
}

TEST_F(OpenInstallation, AnEmptyIdIsReplacedAndAnyOtherKept) {
    write_file(paths().home / "state.json", R"({"install_id": ""})");
    auto fresh = open();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->state.install_id.size(), 32u);

    write_file(paths().home / "state.json", R"({"install_id": "ABC"})");
    auto kept = open();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state.install_id, "ABC");
}

TEST_F(OpenInstallation, AHomeThatCannotBeMadeNamesIt) {
    write_file(root / "home", "a file where the home folder's parent belongs");
    auto opened = open();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is<Error::Io>());
    EXPECT_TRUE(opened.error().message().starts_with(paths().home.string() + ": "))
        << opened.error().message();
}

TEST_F(OpenInstallation, AStateThatCannotBeWrittenStopsTheRun) {
    const fs::path partial = platform::temporary_path(paths().home / "state.json");
    fs::create_directories(partial / "x");
    auto opened = open();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().message().starts_with(partial.string() + ": "));
}

// Downloads and staging are used only under the home lock that opening holds: everything there
// is a stopped run's, finished archives too, but a download a running process still writes.
TEST_F(OpenInstallation, SweepsDownloadsAndStaging) {
    const fs::path downloads = paths().home / "downloads";
    const std::string ended = std::to_string(0x7ffffff0u);  // above any process id in use
    const std::string running = std::to_string(platform::current_process_id());
    write_file(downloads / "synth.zip.partial", "half");
    write_file(downloads / ("synth.zip." + ended + ".partial"), "half");
    write_file(downloads / ("keys.zip." + running + ".partial"), "being written");
    write_file(downloads / "synth.zip", "a whole archive");
    write_file(downloads / "odd" / "thing", "whatever stands there");
    write_file(paths().home / "staging" / "Synth-1.0" / "Synth.clap", "unpacked");
    write_file(paths().home / "staging" / "Synth-1.0.menu", "menu entry");
    ASSERT_TRUE(open());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(downloads))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keys.zip." + running + ".partial"});
    EXPECT_FALSE(fs::exists(paths().home / "staging"));
}

// A user short of space points "downloads" or "staging" at another drive with a link. The start's
// sweep never follows it: the link stays, and so does everything it points at.
TEST_F(OpenInstallation, TheSweepNeverFollowsALinkInPlaceOfDownloadsOrStaging) {
    VANTRY_SKIP_WITHOUT_SYMLINKS();
    for (const char* name : {"downloads", "staging"}) {
        SCOPED_TRACE(name);
        const fs::path elsewhere = root / (std::string("elsewhere-") + name);
        const std::vector<fs::path> users = {elsewhere / "my-archive.zip", elsewhere / "notes.txt",
                                             elsewhere / "Synth-1.0" / "Synth.clap",
                                             elsewhere / "keys.zip.1.partial"};
        for (const auto& file : users) write_file(file, "mine");
        fs::create_directories(paths().home);
        fs::create_directory_symlink(elsewhere, paths().home / name);
        for (int start = 0; start < 2; ++start) ASSERT_TRUE(open());
        for (const auto& file : users) EXPECT_EQ(read_file(file), "mine") << file;
        EXPECT_TRUE(fs::is_symlink(paths().home / name));
    }
}

// A copy left under its incoming name once no journal names it goes when it stands beside a
// recorded path or is a plug-in the installer places; so does a backup beside a recorded path in
// the presets and content folders (a deletion that failed there). Any other file with those
// endings stays.
TEST_F(OpenInstallation, SweepsStrayIncomingCopiesAndBackupsBesideWhatTheProgramPlaces) {
    const auto q = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
    const fs::path outside = root / "elsewhere" / "x.wav";
    write_file(paths().home / "state.json",
               R"({"install_id": "0123", "installed": {"zz.qel.synth": {"version": "1.0",
                   "paths": [)" +
                   q(paths().clap / "Synth.clap") + ", " + q(paths().content / "Drums" / "a.wav") +
                   ", " + q(paths().presets / "zz.qel.synth" / "factory" / "Synth.presets") + ", " +
                   q(outside) + "]}}}");
    const std::vector<fs::path> strays = {
        paths().clap / "Synth.clap.qel-new",
        paths().clap / "New.clap.qel-new",
        paths().clap / "New.control-map.json.qel-new",
        paths().vst3 / "New.vst3.qel-new",
        paths().content / "Drums" / "a.wav.qel-new",
        paths().content / "Drums" / "a.wav.qel-old",
        paths().presets / "zz.qel.synth" / "factory" / "Synth.presets.qel-old",
    };
    const std::vector<fs::path> kept = {
        paths().clap / "Synth.clap",
        paths().content / "Drums" / "a.wav",
        paths().clap / "notes.txt.qel-new",
        paths().clap / ".qel-new",
        paths().content / "Drums" / "mine.wav.qel-new",
        paths().content / "Drums" / "mine.wav.qel-old",
        paths().presets / "zz.qel.other" / "factory" / "Other.presets.qel-old",
        paths().apps / "Other.qel-new",
        root / "elsewhere" / "x.wav.qel-new",
        root / "elsewhere" / "x.wav.qel-old",
    };
    for (const auto& path : strays) write_file(path / "inside", "half a copy");
    for (const auto& path : kept) write_file(path, "kept");
    ASSERT_TRUE(open());
    for (const auto& path : strays) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// A save's temporary file is swept once the run that wrote it is gone; one of a run that still
// goes on (the window's feedback conversation saves while another run holds the home) stays.
TEST_F(OpenInstallation, SweepsTheTemporaryFilesOfEndedRunsOnly) {
    const fs::path home = paths().home;
    const std::string ended = std::to_string(0x7ffffff0u);  // above any process id in use
    const std::string running = std::to_string(platform::current_process_id());
    for (const char* name : {"state.json.partial", "journal.json.partial"})
        write_file(home / name, "older run");
    for (const std::string& id : {ended, running})
        write_file(home / ("feedback.json." + id + ".partial"), "a run");
    write_file(home / "notes.partial.txt", "not a temporary file");
    ASSERT_TRUE(open());
    EXPECT_FALSE(fs::exists(home / "state.json.partial"));
    EXPECT_FALSE(fs::exists(home / "journal.json.partial"));
    EXPECT_FALSE(fs::exists(home / ("feedback.json." + ended + ".partial")));
    EXPECT_TRUE(fs::exists(home / ("feedback.json." + running + ".partial")));
    EXPECT_TRUE(fs::exists(home / "notes.partial.txt"));
}

TEST_F(OpenInstallation, AStoppedChangeIsUndoneBeforeLeftoversAreSwept) {
    // A run stopped after moving the old plug-in aside and the new one in, before recording it.
    write_file(paths().clap / "Synth.clap", "new");
    write_file(paths().clap / "Synth.clap.qel-old", "old");
    write_file(paths().clap / "Added.clap", "new");
    // Paths as JSON strings (a Windows path's backslashes are escaped).
    const auto q = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
    const std::string synth = q(paths().clap / "Synth.clap");
    const std::string added = q(paths().clap / "Added.clap");
    write_file(paths().home / "journal.json",
               R"({"records": [{"id": "zz.qel.synth", "installed": {"version": "2.0", "kept": false,
                   "paths": [)" +
                   synth + ", " + added + R"(]}}],
                   "placements": [{"destination": )" +
                   synth + R"(, "replaces": true},
                                  {"destination": )" +
                   added + R"(, "replaces": false}],
                   "removals": []})");
    ASSERT_TRUE(open());
    EXPECT_EQ(read_file(paths().clap / "Synth.clap"), "old");
    EXPECT_FALSE(fs::exists(paths().clap / "Synth.clap.qel-old"));
    EXPECT_FALSE(fs::exists(paths().clap / "Added.clap"));
    EXPECT_FALSE(fs::exists(paths().home / "journal.json"));

    // A journal that cannot be read is dropped without acting on it.
    write_file(paths().home / "journal.json", "{");
    ASSERT_TRUE(open());
    EXPECT_FALSE(fs::exists(paths().home / "journal.json"));
    EXPECT_EQ(read_file(paths().clap / "Synth.clap"), "old");
}

TEST(RemoveLeftovers, DeletesOnlyQelOldEntries) {
    VANTRY_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    write_file(dir / "Synth.clap.qel-old" / "inside", "x");
    write_file(dir / "Synth.clap", "plugin");
    write_file(dir / "Other.QEL-OLD", "stays");
    write_file(dir / ".qel-old", "goes");
    write_file(dir / "outside" / "target", "kept");
    fs::create_directory_symlink(dir / "outside", dir / "link.qel-old");
    // A link inside a leftover folder goes with the folder; its target stays.
    write_file(dir / "Bundle.vst3.qel-old" / "Contents" / "x", "x");
    fs::create_directory_symlink(dir / "outside", dir / "Bundle.vst3.qel-old" / "Contents" / "l");
    write_file(dir / "file.qel-old", "goes");
    remove_leftovers(dir.path());
    EXPECT_FALSE(fs::exists(dir / "Synth.clap.qel-old"));
    EXPECT_FALSE(fs::exists(dir / "Bundle.vst3.qel-old"));
    EXPECT_FALSE(fs::exists(dir / "file.qel-old"));
    EXPECT_FALSE(fs::exists(dir / ".qel-old"));
    EXPECT_FALSE(fs::is_symlink(dir / "link.qel-old"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "target"));  // a link goes, never its target
    EXPECT_TRUE(fs::exists(dir / "Synth.clap"));
    EXPECT_TRUE(fs::exists(dir / "Other.QEL-OLD"));
    remove_leftovers(dir / "missing");  // nothing to do, no failure
}

}  // namespace
}  // namespace vantry
