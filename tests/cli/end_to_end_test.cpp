// The real program against the loopback service, in a machine of its own: answers, exit codes,
// placed files and the state left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "cli/program_run.hpp"
#include "home_lock.hpp"
#include "main/answer.hpp"
#include "path_text.hpp"
#include "support/archives.hpp"
#include "support/catalogue.hpp"
#include "support/test_os.hpp"

namespace vantry::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Words = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string usage_line = "usage: qel-vantry [--json] [--service <url>] <command>";

// The address of a service that is gone: nothing listens on its port any more.
std::string closed_base() {
    LoopbackService gone;
    return gone.base_url();
}

class EndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (program_trusts_test_key()) catalogue_ = new SampleCatalogue;
    }
    static void TearDownTestSuite() {
        delete catalogue_;
        catalogue_ = nullptr;
    }
    void SetUp() override {
        require_program_trusting_test_key();
        catalogue_->publish(service, false);
        world.env["QEL_VANTRY_SERVICE"] = service.base_url();
    }
    ProgramRun run(const Words& words) const { return world.run(words); }
    // Runs a command that must succeed and gives its standard output.
    std::string ok(const Words& words) const {
        const ProgramRun r = world.run(words);
        EXPECT_EQ(r.code, 0) << ::testing::PrintToString(words) << "\n" << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    Json state() const { return Json::parse(read_file(world / "vantry/state.json")); }
    void go_offline() { world.env["QEL_VANTRY_SERVICE"] = closed_base(); }

    static SampleCatalogue* catalogue_;
    LoopbackService service;
    World world;
};
SampleCatalogue* EndToEnd::catalogue_ = nullptr;

// Windows opens no console window for a GUI-subsystem program, started from Explorer or from the
// uninstall entry; the program attaches to its parent's console itself.
TEST(ProgramFile, IsAWindowsGuiProgram) {
    if (!windows_program) GTEST_SKIP() << "a Linux program has no subsystem";
    const std::string file = read_file(QEL_VANTRY_EXE);
    auto number = [&file](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | std::uint8_t(file.at(at + i));
        return value;
    };
    const std::size_t pe = number(0x3C, 4);
    ASSERT_EQ(file.substr(pe, 4), std::string("PE\0\0", 4));
    // The optional header follows the 20-byte file header; its Subsystem field is at 68.
    EXPECT_EQ(number(pe + 24 + 68, 2), 2u);  // IMAGE_SUBSYSTEM_WINDOWS_GUI
}

TEST_F(EndToEnd, UsageErrorsInTextAndJson) {
    const std::vector<Words> cases = {
        {"--help"},
        {"Status"},
        {"status", "now"},
        {"install"},
        {"keep", "x"},
        {"install", "a", "b"},
        {"feedback", "list"},
        {"formats", "xyz"},
        {"feedback", "send", "--name", "Ann"},
        {"feedback", "send", "--thread", "12a", "hi"},
    };
    for (const Words& words : cases) {
        const ProgramRun text = run(words);
        EXPECT_EQ(text.code, 1) << ::testing::PrintToString(words);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "qel-vantry: " + cli::usage_text() + "\n")
            << ::testing::PrintToString(words);

        Words json_words = words;
        json_words.push_back("--json");
        const ProgramRun json = run(json_words);
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(json.err, "");
        EXPECT_EQ(json.out, Json::object({{"error", cli::usage_text()}}).dump() + "\n");
    }
    // "--json" alone reaches the dispatcher with nothing: the usage error, as JSON.
    const ProgramRun bare = run({"--json"});
    EXPECT_EQ(bare.code, 1);
    EXPECT_TRUE(bare.out.starts_with("{\"error\":\"" + usage_line + "\\n  status")) << bare.out;
    // Even a usage error opens the installation.
    EXPECT_EQ(state()["install_id"].get<std::string>().size(), 32u);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EndToEnd, WithoutADisplayTheWindowCannotOpenAndCommandsWork) {
    world.env["DISPLAY"] = std::nullopt;
    world.env["WAYLAND_DISPLAY"] = std::nullopt;
    const ProgramRun r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // The toolkit's own reason is named, as it gives it. Under Wine a program without a display
    // gets no window at all; GLFW appends the system's text for the failure, one line that ends
    // in a blank.
    const std::string reason =
        windows_program ? "Win32: Failed to create helper window: Resource data not found. "
                        : "X11: The DISPLAY environment variable is missing";
    EXPECT_EQ(r.err, "qel-vantry: the window can't open (" + reason +
                         "); the commands still work: qel-vantry --help\n");
    EXPECT_EQ(run({"formats"}).code, 0);
}

TEST_F(EndToEnd, AHomeThatCannotBeMadeFailsEvenAUsageError) {
    write_file(world / "blocked", "a file where a folder belongs");
    world.env["QEL_VANTRY_HOME"] = (world / "blocked" / "vantry").string();
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("qel-vantry: " + shown((world / "blocked" / "vantry").string()) +
                                  ": "))
        << r.err;
    // The system's message and its code, on Windows too (where the runtime reports an errno).
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(: [^:]+ \(os error [0-9]+\)\n$)"))) << r.err;
    EXPECT_EQ(r.err.find("usage"), std::string::npos);
}

TEST_F(EndToEnd, StatusOnlineThenOffline) {
    const std::string base = service.base_url();
    const ProgramRun first = run({"status"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with("QEL Vantry 0.1.8 on ")) << first.out;
    EXPECT_NE(
        first.out.find("\nservice: " + base + " (online)\nformats: CLAP and VST3\ninstalled: 0\n"),
        std::string::npos)
        << first.out;

    const Json online = Json::parse(ok({"--json", "status"}));
    EXPECT_EQ(online["online"], true);
    EXPECT_TRUE(online["offline"].is_null());
    EXPECT_EQ(online["index_sequence"], 1);
    EXPECT_EQ(online["service"], base);
    EXPECT_EQ(online["missing"], Json::array());
    EXPECT_EQ(online["installed"], Json::object());
    EXPECT_EQ(online["places"]["clap"], (world / "clap").string());
    EXPECT_EQ(online["install_id"], state()["install_id"]);

    // Offline the stored sequence stands in; the address is shown as given, without a "/" added.
    std::string gone = closed_base();
    gone.pop_back();
    const Json offline = Json::parse(ok({"--json", "--service", gone, "status"}));
    EXPECT_EQ(offline["online"], false);
    EXPECT_TRUE(offline["offline"].get<std::string>().starts_with("io: ")) << offline["offline"];
    EXPECT_EQ(offline["index_sequence"], 1);
    EXPECT_EQ(offline["service"], gone);
    EXPECT_NE(ok({"--service", gone, "status"}).find("service: " + gone + " (offline)\n"),
              std::string::npos);
}

TEST_F(EndToEnd, InstallKeepUpdateAndRemove) {
    EXPECT_NE(
        ok({"list"}).find("Aurora Synth             -          1.0.0          0.4 MB  available\n"),
        std::string::npos);

    // The content serving the synth comes along.
    EXPECT_EQ(ok({"install", "Aurora Synth"}),
              "Aurora Synth 1.0.0: installed\nAurora Factory Library 1.0.0: installed\n");
    EXPECT_TRUE(fs::is_regular_file(world / "clap/Aurora Synth.clap"));
    EXPECT_TRUE(fs::is_regular_file(
        world / "vst3/Aurora Synth.vst3/Contents/x86_64-win/Aurora Synth.vst3"));
    EXPECT_TRUE(fs::is_regular_file(
        world / "presets/zz.qel.aurora-synth/factory/Aurora Synth.presets/Init.qpreset"));
    EXPECT_TRUE(fs::is_regular_file(world / "content/aurora-factory-library/Patches/read me.txt"));
    Json s = state();
    EXPECT_EQ(s["last_sequence"], 1);
    EXPECT_EQ(s["installed"]["zz.qel.aurora-synth"]["version"], "1.0.0");
    EXPECT_EQ(s["installed"]["zz.qel.aurora-synth"]["paths"].size(), 4u);
    EXPECT_EQ(s["installed"]["zz.qel.aurora-factory-library"]["paths"].size(), 3u);

    const Json kept = Json::parse(ok({"--json", "keep", "zz.qel.drum-forge", "1.0.0"}));
    EXPECT_EQ(kept, Json::parse(R"({"done": [{"from": null, "id": "zz.qel.drum-forge",
                                              "name": "Drum Forge", "to": "1.0.0"}]})"));
    EXPECT_EQ(state()["installed"]["zz.qel.drum-forge"]["kept"], true);

    // A later publication: everything but the kept product moves on.
    catalogue_->publish(service, true);
    EXPECT_EQ(ok({"update"}),
              "Aurora Synth 1.0.0 \u2192 1.1.0\nAurora Factory Library 1.0.0 \u2192 1.1.0\n");
    EXPECT_FALSE(fs::exists(world / "content/aurora-factory-library/Patches"));
    EXPECT_TRUE(fs::is_regular_file(world / "content/aurora-factory-library/Samples/Pad C5.wav"));
    EXPECT_EQ(state()["last_sequence"], 2);
    EXPECT_EQ(ok({"update"}), "nothing to do\n");
    EXPECT_EQ(ok({"install", "all"}),
              "Tape Echo 2.0.0: installed\nSample Manager 1.0.0: installed\n");
    EXPECT_EQ(ok({"--json", "install", "all"}), "{\n  \"done\": []\n}\n");

    const std::string list = ok({"list"});
    EXPECT_NE(list.find("Drum Forge               1.0.0      1.3.0  "), std::string::npos) << list;
    EXPECT_TRUE(list.find("  kept\n") != std::string::npos) << list;
    const Json rows = Json::parse(ok({"--json", "list"}))["products"];
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0]["id"], "zz.qel.aurora-synth");
    EXPECT_EQ(rows[0]["state"], "up_to_date");
    Words kinds;
    for (const Json& row : rows) kinds.push_back(row["kind"]);
    EXPECT_EQ(kinds, (Words{"plugin", "plugin", "plugin", "content", "app"}));
    EXPECT_EQ(rows[1]["state"], "kept");

    // Removing the synth takes the content that served only it; removals name the short id.
    EXPECT_EQ(ok({"remove", "Aurora Synth"}),
              "aurora-synth 1.1.0: removed\naurora-factory-library 1.1.0: removed\n");
    EXPECT_FALSE(fs::exists(world / "clap/Aurora Synth.clap"));
    EXPECT_FALSE(fs::exists(world / "content/aurora-factory-library"));
    EXPECT_FALSE(state()["installed"].contains("zz.qel.aurora-synth"));
}

TEST_F(EndToEnd, FormatsDropOfflineAndAddOnline) {
    EXPECT_EQ(ok({"formats"}), "formats: CLAP and VST3\n");
    ASSERT_EQ(ok({"install", "zz.qel.tape-echo"}), "Tape Echo 2.0.0: installed\n");
    ASSERT_TRUE(fs::exists(world / "vst3/Tape Echo.vst3"));

    go_offline();  // dropping a format needs no index
    EXPECT_EQ(ok({"formats", "clap"}), "formats: CLAP\ntape-echo 2.0.0: installed again\n");
    EXPECT_FALSE(fs::exists(world / "vst3/Tape Echo.vst3"));
    EXPECT_TRUE(fs::exists(world / "clap/Tape Echo.clap"));
    EXPECT_EQ(state()["formats"], Json::array({"clap"}));

    const ProgramRun offline = run({"formats", "both"});  // adding one does
    EXPECT_EQ(offline.code, 1);
    EXPECT_TRUE(offline.err.starts_with("qel-vantry: the vantry's service can't be reached: "))
        << offline.err;
    EXPECT_EQ(state()["formats"], Json::array({"clap"}));

    world.env["QEL_VANTRY_SERVICE"] = service.base_url();
    EXPECT_EQ(
        Json::parse(ok({"--json", "formats", "vst3,clap"})),
        Json::parse(R"({"done": [{"from": "2.0.0", "id": "zz.qel.tape-echo", "name": "Tape Echo",
                                        "to": "2.0.0"}], "formats": ["clap", "vst3"]})"));
    EXPECT_TRUE(fs::exists(world / "vst3/Tape Echo.vst3"));
    EXPECT_EQ(ok({"--json", "formats"}),
              "{\n  \"formats\": [\n    \"clap\",\n    \"vst3\"\n  ]\n}\n");
}

// An addition that fails part-way is stored at once, and the same choice run again installs only
// the plug-ins that did not get the added format.
TEST_F(EndToEnd, AFailedAdditionIsFinishedByTheSameChoice) {
    ok({"formats", "clap"});
    ok({"install", "zz.qel.aurora-synth"});
    ok({"install", "zz.qel.tape-echo"});
    service.remove("archives/tape-echo-2.0.0-vst3.tar.gz");
    const ProgramRun failed = run({"formats", "both"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("404"), std::string::npos) << failed.err;
    EXPECT_EQ(ok({"formats"}), "formats: CLAP and VST3\n");
    EXPECT_TRUE(fs::exists(world / "vst3/Aurora Synth.vst3"));
    EXPECT_FALSE(fs::exists(world / "vst3/Tape Echo.vst3"));

    catalogue_->publish(service, false);
    EXPECT_EQ(ok({"formats", "both"}),
              "formats: CLAP and VST3\nTape Echo 2.0.0: installed again\n");
    EXPECT_TRUE(fs::exists(world / "vst3/Tape Echo.vst3"));
    EXPECT_EQ(ok({"formats", "both"}), "formats: CLAP and VST3\n");
}

TEST_F(EndToEnd, FailuresThatMatter) {
    const ProgramRun unknown = run({"install", "nope"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "qel-vantry: no product called nope\n");
    EXPECT_EQ(run({"--json", "install", "nope"}).out, "{\"error\":\"no product called nope\"}\n");

    ASSERT_EQ(ok({"install", "Drum Forge"}), "Drum Forge 1.2.0: installed\n");
    // Keeping the version it has installs it again and marks it kept.
    EXPECT_EQ(ok({"keep", "Drum Forge", "1.2.0"}), "Drum Forge 1.2.0: installed again\n");
    EXPECT_EQ(state()["installed"]["zz.qel.drum-forge"]["kept"], true);

    // A changed byte: the index no longer matches its signature; nothing is read from it.
    std::string tampered = catalogue_->index_json(false);
    tampered[tampered.find("1.2.0")] = '7';
    service.put("index.json", tampered);
    for (const Words& words : std::vector<Words>{{"list"}, {"status"}, {"update"}}) {
        const ProgramRun r = run(words);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "qel-vantry: the index does not match its signature\n");
    }
    // Offline every command that needs the index fails; removal by id still works.
    go_offline();
    const ProgramRun list = run({"--json", "list"});
    EXPECT_EQ(list.code, 1);
    EXPECT_TRUE(list.out.starts_with("{\"error\":\"the vantry's service can't be reached: io: "))
        << list.out;
    EXPECT_EQ(list.err, "");
    const ProgramRun by_name = run({"remove", "Drum Forge"});
    EXPECT_EQ(by_name.err, "qel-vantry: no product called Drum Forge (not installed)\n");
    EXPECT_EQ(ok({"remove", "zz.qel.drum-forge"}), "drum-forge 1.2.0: removed\n");
    EXPECT_FALSE(fs::exists(world / "clap/Drum Forge.clap"));
    EXPECT_EQ(state()["installed"], Json::object());
}

// Plug-in files as Windows users meet them: names that differ only in case are one file there,
// a read-only file is still removed, and a file in a plug-in folder that moved away is left in
// place, stays recorded and fails the removal.
TEST_F(EndToEnd, OneNameInTwoCasesReadOnlyFilesAndAMovedFolder) {
    Catalogue cat;
    auto plugin = [&](const std::string& id, const std::string& name, const std::string& file) {
        cat.add_product(id, name);
        cat.add_version(
            id, "1.0.0",
            build_archive(ArchiveFormat::zip, {ArchiveEntry::file(file + ".clap", name),
                                               ArchiveEntry::file(file + ".vst3/x", name)}),
            {"clap", "vst3"});
    };
    plugin("zz.qel.echo", "Echo", "Echo");
    plugin("zz.qel.shout", "Shout", "ECHO");
    cat.publish(service);

    EXPECT_EQ(ok({"install", "Echo"}), "Echo 1.0.0: installed\n");
    const ProgramRun shout = run({"install", "Shout"});
    if (case_insensitive_names) {
        EXPECT_EQ(shout.code, 1);
        EXPECT_EQ(shout.err, "qel-vantry: Shout can't be installed: " +
                                 shown(path_text(world / "clap" / "ECHO.clap")) +
                                 " belongs to echo\n");
        EXPECT_FALSE(state()["installed"].contains("zz.qel.shout"));
    } else {
        EXPECT_EQ(shout.code, 0) << shout.err;
    }
    EXPECT_EQ(read_file(world / "clap/Echo.clap"), "Echo");
    EXPECT_EQ(read_file(world / "vst3/Echo.vst3/x"), "Echo");

    make_read_only(world / "clap/Echo.clap");
    make_read_only(world / "vst3/Echo.vst3/x");
    EXPECT_EQ(ok({"install", "Echo"}), "Echo 1.0.0: installed again\n");
    make_read_only(world / "clap/Echo.clap");
    world.env["QEL_VANTRY_VST3"] = path_text(world / "moved-vst3");
    const ProgramRun removed = run({"remove", "Echo"});
    // The path left in place keeps Echo recorded, so it is not reported removed; the path fails
    // the run, named once.
    EXPECT_EQ(removed.code, 1);
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(removed.err, "qel-vantry: " + shown(path_text(world / "vst3" / "Echo.vst3")) +
                               " was left in place: it lies outside the folders QEL Vantry "
                               "manages now\n");
    EXPECT_FALSE(fs::exists(world / "clap/Echo.clap"));
    EXPECT_EQ(read_file(world / "vst3/Echo.vst3/x"), "Echo");
    EXPECT_EQ(state()["installed"]["zz.qel.echo"]["paths"],
              Json::array({path_text(world / "vst3" / "Echo.vst3")}));
    EXPECT_NE(ok({"list"}).find("Echo "), std::string::npos);
}

// Names of any language, in every form an archive carries them, are placed, recorded, updated
// and removed exactly. The Windows tests run this under code pages 1252, 932 and 1251.
TEST_F(EndToEnd, EntryNamesInAnyLanguageInstallUpdateAndRemove) {
    const std::vector<std::string>& names = names_in_any_language;
    auto archive = [&](ArchiveFormat format, size_t count, const std::string& version) {
        std::vector<ArchiveEntry> entries;
        for (size_t i = 0; i < count; ++i) entries.push_back(ArchiveEntry::file(names[i], version));
        return build_archive(format, entries);
    };
    // Each library moves from one form to the other and drops its last file on the update.
    struct Library {
        std::string id, name;
        ArchiveFormat first, next;
        std::string ending;
    };
    const std::vector<Library> libraries = {
        {"zz.qel.tarred", "Tarred", ArchiveFormat::pax_utf8, ArchiveFormat::gnu_tar_utf8,
         ".tar.gz"},
        {"zz.qel.zipped", "Zipped", ArchiveFormat::zip_utf8, ArchiveFormat::zip_unflagged, ".zip"},
    };
    Catalogue cat;
    for (const auto& l : libraries) {
        cat.add_product(l.id, l.name, Kind::content).folder =
            l.name == "Tarred" ? "tarred" : "zipped";
        cat.add_version(l.id, "1.0.0", archive(l.first, names.size(), "1"), {}, {},
                        l.id + "-1" + l.ending);
    }
    cat.publish(service);
    auto files_of = [&](const Library& l, size_t count) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i)
            paths.push_back(
                path_text(world / "content" / (l.name == "Tarred" ? "tarred" : "zipped") /
                          path_from_text(names[i]).make_preferred()));
        return paths;
    };
    auto recorded = [&](const Library& l) {
        std::vector<std::string> paths;
        const Json saved = state();
        for (const auto& p : saved["installed"][l.id]["paths"]) paths.push_back(p);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    for (const auto& l : libraries) {
        EXPECT_EQ(ok({"install", l.name}), l.name + " 1.0.0: installed\n");
        for (const auto& file : files_of(l, names.size()))
            EXPECT_EQ(read_file(path_from_text(file)), "1") << file;
        EXPECT_EQ(recorded(l), sorted(files_of(l, names.size())));
    }

    for (const auto& l : libraries)
        cat.add_version(l.id, "1.1.0", archive(l.next, names.size() - 1, "2"), {}, {},
                        l.id + "-2" + l.ending);
    cat.index.sequence = 2;
    cat.publish(service);
    ok({"update"});
    for (const auto& l : libraries) {
        auto files = files_of(l, names.size());
        for (size_t i = 0; i + 1 < files.size(); ++i)
            EXPECT_EQ(read_file(path_from_text(files[i])), "2") << files[i];
        EXPECT_FALSE(fs::exists(path_from_text(files.back()))) << files.back();
        files.pop_back();
        EXPECT_EQ(recorded(l), sorted(files));
    }

    for (const auto& l : libraries) {
        ok({"remove", l.name});
        EXPECT_FALSE(state()["installed"].contains(l.id));
        EXPECT_FALSE(fs::exists(world / "content" / (l.name == "Tarred" ? "tarred" : "zipped")));
    }
}

// Names and versions from a signed index stay on their own line and in their own column in every
// text answer: a line feed, a tab, a line separator or a right-to-left override in them is written
// as an escape, and a backslash as two, in answers and error lines alike (the arguments that carry
// them too), while the JSON answers carry them unchanged. A name holding the text of an escape
// reads apart from the name holding what it stands for.
TEST_F(EndToEnd, NamesAndVersionsOfTheIndexStayOnTheirLines) {
    const std::string name = "Evil\nGood Synth";
    const std::string first = "1.0.0-x\nzz", next = "1.0.1-y\tz\u202e";
    const std::string shown = "Evil\\u000aGood Synth", first_shown = "1.0.0-x\\u000azz",
                      next_shown = "1.0.1-y\\u0009z\\u202e";
    const std::string spelled = R"(Evil\u000aGood Synth)", separated = "1.0.0-x\u2028zz";
    Catalogue cat;
    cat.add_product("zz.qel.evil", name);
    cat.add_product("zz.qel.spelled", spelled);
    auto add = [&](const std::string& id, const std::string& version, const std::string& file) {
        cat.add_version(id, version,
                        build_archive(ArchiveFormat::zip, {ArchiveEntry::file("Evil.clap", file)}),
                        {"clap"}, {}, file);
    };
    add("zz.qel.evil", first, "evil-1.zip");
    add("zz.qel.spelled", separated, "spelled-1.zip");
    cat.publish(service);

    const std::string list = ok({"list"});
    EXPECT_TRUE(list.starts_with(shown + "     -          " + first_shown + " ")) << list;
    EXPECT_NE(list.find("\n"
                        R"(Evil\\u000aGood Synth)"
                        "    -          1.0.0-x\\u2028zz  "),
              std::string::npos)
        << list;
    EXPECT_TRUE(list.ends_with("  available\n")) << list;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2) << list;
    const Json rows = Json::parse(ok({"--json", "list"}))["products"];
    EXPECT_EQ(rows[0]["name"], name);
    EXPECT_EQ(rows[0]["newest"], first);
    EXPECT_EQ(rows[1]["name"], spelled);
    EXPECT_EQ(rows[1]["newest"], separated);

    EXPECT_EQ(ok({"install", "zz.qel.evil"}), shown + " " + first_shown + ": installed\n");
    const Json again = Json::parse(ok({"--json", "install", "zz.qel.evil"}));
    EXPECT_EQ(again["done"][0], Json::parse(R"({"id": "zz.qel.evil", "name": "Evil\nGood Synth",
        "from": "1.0.0-x\nzz", "to": "1.0.0-x\nzz"})"));
    const std::string status = ok({"status"});
    EXPECT_TRUE(status.ends_with("installed: 1\n  evil " + first_shown + "\n")) << status;

    add("zz.qel.evil", next, "evil-2.zip");
    cat.index.sequence = 2;
    cat.publish(service);
    EXPECT_EQ(ok({"update"}), shown + " " + first_shown + " \u2192 " + next_shown + "\n");
    EXPECT_EQ(ok({"remove", "zz.qel.evil"}), "evil " + next_shown + ": removed\n");
    EXPECT_EQ(ok({"keep", "zz.qel.evil", first}), shown + " " + first_shown + ": installed\n");

    const ProgramRun unknown = run({"install", "Bad\nName\t\u202e"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "qel-vantry: no product called Bad\\u000aName\\u0009\\u202e\n");
    EXPECT_EQ(Json::parse(run({"--json", "install", "Bad\nName\t\u202e"}).out),
              Json::object({{"error", "no product called Bad\nName\t\u202e"}}));

    EXPECT_EQ(ok({"uninstall"}), "evil " + first_shown + ": removed\nQEL Vantry is removed\n");
}

// Every recorded path of state.json is there: the state and the files agree.
void expect_every_recorded_path_there(const Json& state) {
    for (const auto& [id, record] : state["installed"].items())
        for (const auto& path : record["paths"])
            EXPECT_TRUE(fs::exists(path_from_text(path.get<std::string>()))) << id << " " << path;
}

// The plug-in folders moved (QEL_VANTRY_CLAP and QEL_VANTRY_VST3 point elsewhere): one update
// brings every product to its newest version, names each path left in the old folders once at the
// end, and ends with exit code 1 so that a script sees it; with --json the changes stay in the
// answer beside the error.
TEST_F(EndToEnd, AfterThePluginFoldersMovedOneUpdateReachesEveryProduct) {
    for (const char* product : {"Aurora Synth", "Drum Forge", "Tape Echo"})
        ASSERT_EQ(run({"install", product}).code, 0) << product;
    std::vector<std::string> old_paths;
    const Json installed = state()["installed"];
    for (const char* id : {"zz.qel.aurora-synth", "zz.qel.drum-forge", "zz.qel.tape-echo"})
        for (const auto& path : installed[id]["paths"]) {
            const std::string text = path;
            if (text.find("presets") == std::string::npos) old_paths.push_back(text);
        }
    world.env["QEL_VANTRY_CLAP"] = path_text(world / "moved-clap");
    world.env["QEL_VANTRY_VST3"] = path_text(world / "moved-vst3");
    catalogue_->publish(service, true);

    const ProgramRun updated = run({"update"});
    EXPECT_EQ(updated.code, 1);
    EXPECT_EQ(updated.out,
              "Aurora Synth 1.0.0 \u2192 1.1.0\nDrum Forge 1.2.0 \u2192 1.3.0\n"
              "Aurora Factory Library 1.0.0 \u2192 1.1.0\n");
    EXPECT_TRUE(updated.err.starts_with("qel-vantry: ")) << updated.err;
    EXPECT_EQ(std::count(updated.err.begin(), updated.err.end(), '\n'), 1) << updated.err;
    EXPECT_NE(updated.err.find(" were left in place: they lie outside the folders QEL Vantry "
                               "manages now"),
              std::string::npos);
    Json s = state();
    EXPECT_EQ(s["installed"]["zz.qel.aurora-synth"]["version"], "1.1.0");
    EXPECT_EQ(s["installed"]["zz.qel.drum-forge"]["version"], "1.3.0");
    EXPECT_TRUE(fs::is_regular_file(world / "moved-clap/Aurora Synth.clap"));
    EXPECT_TRUE(fs::is_regular_file(world / "moved-clap/Drum Forge.clap"));
    for (const std::string& path : old_paths) {
        EXPECT_TRUE(fs::exists(path_from_text(path))) << path;      // left in place, still recorded
        if (path.find("Tape Echo") != std::string::npos) continue;  // not updated, not named
        std::size_t named = 0;
        for (auto at = updated.err.find(shown(path)); at != std::string::npos;
             at = updated.err.find(shown(path), at + shown(path).size()))
            ++named;
        EXPECT_EQ(named, 1u) << path;
    }
    expect_every_recorded_path_there(s);
    EXPECT_EQ(ok({"update"}), "nothing to do\n");

    // Installing Tape Echo again (the same goes for a format change) does the same, and --json
    // keeps the changes beside the error and lists what was left.
    const ProgramRun again = run({"--json", "install", "Tape Echo"});
    EXPECT_EQ(again.code, 1);
    const Json answer = Json::parse(again.out);
    EXPECT_EQ(answer["done"], Json::parse(R"([{"from": "2.0.0", "id": "zz.qel.tape-echo",
                                               "name": "Tape Echo", "to": "2.0.0"}])"));
    Json expected_left = Json::array();
    for (const std::string& path : old_paths)
        if (path.find("Tape Echo") != std::string::npos) expected_left.push_back(path);
    EXPECT_EQ(answer["left_in_place"], expected_left);
    EXPECT_NE(answer["error"].get<std::string>().find(" left in place"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(world / "moved-clap/Tape Echo.clap"));
    expect_every_recorded_path_there(state());
}

// `setup-machine` runs under the lock of the `setup` that started it: whatever an install has in
// progress in the home folder at that moment, it touches none of it and does not save the state.
TEST_F(EndToEnd, SetupMachineLeavesTheHomeOfTheRunHoldingIt) {
    ASSERT_EQ(run({"install", "Drum Forge"}).code, 0);
    const fs::path home = world / "vantry";
    const std::string ended = std::to_string(0x7ffffff0u);  // no process runs with this id
    struct Case {
        const char* step;
        std::vector<fs::path> in_progress;
    };
    const std::vector<Case> cases = {
        {"unpacking", {home / "staging/Drum Forge-1.3.0/Drum Forge.clap"}},
        {"downloading", {home / ("downloads/forge.zip." + ended + ".partial")}},
        {"downloaded", {home / "downloads/forge.zip"}},
        {"placing",
         {home / "journal.json", world / "clap/Drum Forge.clap.qel-old",
          world / "clap/Drum Forge.clap.qel-new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto held = lock_home(home);
        ASSERT_TRUE(held);
        for (const auto& path : c.in_progress) write_file(path, "in progress");
        const std::string before = read_file(home / "state.json");
        const auto previous = fs::exists(home / "state.json.previous")
                                  ? read_file(home / "state.json.previous")
                                  : std::string();
        (void)run({"setup-machine"});  // its exit code is the machine's; the home is what counts
        for (const auto& path : c.in_progress) EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(read_file(home / "state.json"), before);
        if (!previous.empty()) {
            EXPECT_EQ(read_file(home / "state.json.previous"), previous);
        }
        for (const auto& path : c.in_progress) fs::remove(path);
    }
}

TEST_F(EndToEnd, SetupRegistersTheProgramForTheUser) {
    fs::create_directories(world / "clap");
    fs::create_directories(world / "vst3");
    const fs::path copy = world.registered_copy();
    EXPECT_EQ(ok({"setup"}), "QEL Vantry is in " + shown(copy.string()) + "\n");
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(Json::parse(ok({"--json", "setup"})),
              Json::object({{"setup", Json::array({"QEL Vantry is in " + copy.string()})}}));

    // Only the installed copy updates itself, to the greatest version offered.
    catalogue_->publish(service, true);
    EXPECT_EQ(ok({"update"}), "nothing to do\n");
    const ProgramRun own = world.run_copy(copy, {"update"});
    EXPECT_EQ(own.code, 0) << own.err;
    EXPECT_EQ(own.out, "qel-vantry 0.1.8 \u2192 0.2.0\n");
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(world.run_copy(copy, {"formats"}).code, 0);  // the new program runs
}

// With the plug-in folders missing the set-up asks for the administrator's part, and says so
// first: before the text answer, and beside (never inside) the JSON one.
TEST_F(EndToEnd, SetupNoticeKeepsTheJsonAnswerWhole) {
    const std::string notice =
        "Windows will ask once to let QEL Vantry set up the QEL plugin folders.\n";
    const fs::path copy = world.registered_copy();
    const ProgramRun json = run({"--json", "setup"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out),
              Json::object({{"setup", Json::array({"QEL Vantry is in " + copy.string(),
                                                   "the QEL plugin folders set up"})}}));
    EXPECT_EQ(json.err, notice);

    fs::remove_all(world / "clap");
    const ProgramRun text = run({"setup"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, notice + "QEL Vantry is in " + shown(copy.string()) +
                            "\nthe QEL plugin folders set up\n");
    EXPECT_EQ(text.err, "");
}

TEST_F(EndToEnd, UninstallRemovesEverything) {
    ASSERT_EQ(run({"install", "Sample Manager"}).code, 0);
    ASSERT_EQ(run({"install", "Tape Echo"}).code, 0);
    EXPECT_TRUE(fs::is_regular_file(world / "menu/Sample Manager.desktop"));
    EXPECT_EQ(ok({"uninstall"}),
              "sample-manager 1.0.0: removed\ntape-echo 2.0.0: removed\nQEL Vantry is removed\n");
    EXPECT_FALSE(fs::exists(world / "vantry"));
    EXPECT_FALSE(fs::exists(world / "apps/Sample Manager"));
    EXPECT_FALSE(fs::exists(world / "clap"));
    EXPECT_EQ(Json::parse(ok({"--json", "uninstall"})),
              Json::parse(R"({"done": [], "uninstalled": true})"));
}

// Paths left in place stop the removal before the program is touched: the answer still names
// every product removed, beside the error and the paths, as every command that stops so answers.
TEST_F(EndToEnd, AnUninstallStoppedByPathsLeftInPlaceNamesWhatItRemoved) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        World machine;
        machine.env["QEL_VANTRY_SERVICE"] = service.base_url();
        for (const char* product : {"Aurora Synth", "Sample Manager", "Tape Echo"})
            ASSERT_EQ(machine.run({"install", product}).code, 0) << product;
        const Json before = Json::parse(read_file(machine / "vantry/state.json"))["installed"];
        ASSERT_TRUE(before.contains("zz.qel.aurora-factory-library"));
        Json left = Json::array();
        for (const char* id : {"zz.qel.aurora-synth", "zz.qel.tape-echo"})
            for (const std::string path : before[id]["paths"])
                if (path_from_text(path).parent_path() == machine / "clap") left.push_back(path);
        ASSERT_EQ(left.size(), 4u);  // each plug-in's .clap and control map
        machine.env["QEL_VANTRY_CLAP"] = path_text(machine / "moved-clap");

        const ProgramRun r = machine.run(json ? Words{"--json", "uninstall"} : Words{"uninstall"});
        EXPECT_EQ(r.code, 1);
        const std::string library = "aurora-factory-library 1.0.0: removed\n";
        const std::string manager = "sample-manager 1.0.0: removed\n";
        if (json) {
            EXPECT_EQ(r.err, "");
            const Json answer = Json::parse(r.out);
            std::vector<std::string> done;
            for (const auto& change : answer["done"]) done.push_back(change["id"]);
            for (const char* id : {"zz.qel.aurora-factory-library", "zz.qel.sample-manager"})
                EXPECT_NE(std::find(done.begin(), done.end(), id), done.end()) << id;
            EXPECT_EQ(answer["left_in_place"], left);
            EXPECT_NE(answer["error"].get<std::string>().find(
                          " were left in place: they lie outside the folders QEL Vantry manages"),
                      std::string::npos);
            EXPECT_EQ(answer["uninstalled"], false);
        } else {
            EXPECT_NE(r.out.find(library), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(manager), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("QEL Vantry is removed"), std::string::npos) << r.out;
            EXPECT_TRUE(r.err.starts_with("qel-vantry: ")) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            for (const std::string path : left)
                EXPECT_NE(r.err.find(shown(path)), std::string::npos);
        }
        // The program stays with its home, whose state records what stays in place.
        const Json after = Json::parse(read_file(machine / "vantry/state.json"))["installed"];
        EXPECT_FALSE(after.contains("zz.qel.aurora-factory-library"));
        EXPECT_FALSE(after.contains("zz.qel.sample-manager"));
        EXPECT_TRUE(after.contains("zz.qel.aurora-synth"));
        EXPECT_TRUE(after.contains("zz.qel.tape-echo"));
        for (const std::string path : left) EXPECT_TRUE(fs::exists(path_from_text(path)));
        EXPECT_FALSE(fs::exists(machine / "apps/Sample Manager"));
    }
}

// Windows starts the uninstall entry with no standard stream and no console: "uninstall" alone
// then opens the window on its removal confirmation (here, without a display, the window can't
// open) and removes nothing; with "--json" it is the command, as from a console.
TEST_F(EndToEnd, TheUninstallEntryAsksBeforeRemovingAnything) {
    ASSERT_EQ(run({"install", "Tape Echo"}).code, 0);
    world.env["DISPLAY"] = std::nullopt;
    world.env["WAYLAND_DISPLAY"] = std::nullopt;
    world.no_streams = true;
    EXPECT_EQ(run({"uninstall"}).code, 1);
    EXPECT_TRUE(state()["installed"].contains("zz.qel.tape-echo"));
    EXPECT_TRUE(fs::is_directory(world / "clap"));

    EXPECT_EQ(run({"uninstall", "--json"}).code, 0);
    EXPECT_FALSE(fs::exists(world / "vantry"));
    EXPECT_FALSE(fs::exists(world / "clap"));
}

// Runs each command line at once, each on its own thread, and gives what they did. Runs that
// overlap on one home wait for each other, so no record is lost and no run sees a state file
// half replaced.
std::vector<ProgramRun> side_by_side(const World& world, const std::vector<Words>& runs) {
    std::vector<std::future<ProgramRun>> started;
    for (const auto& words : runs)
        started.push_back(
            std::async(std::launch::async, [&world, words] { return world.run(words); }));
    std::vector<ProgramRun> done;
    for (auto& f : started) done.push_back(f.get());
    return done;
}

TEST_F(EndToEnd, InstallsAndStatusRunsSideBySideAllCount) {
    const std::vector<Words> runs = {{"install", "Drum Forge"},
                                     {"install", "Tape Echo"},
                                     {"install", "Sample Manager"},
                                     {"status"},
                                     {"status"},
                                     {"--json", "status"},
                                     {"status"},
                                     {"list"}};
    for (const ProgramRun& r : side_by_side(world, runs)) EXPECT_EQ(r.code, 0) << r.err;
    const Json state = Json::parse(read_file(world / "vantry/state.json"));
    for (const char* id : {"zz.qel.drum-forge", "zz.qel.tape-echo", "zz.qel.sample-manager"})
        EXPECT_TRUE(state["installed"].contains(id)) << id << "\n" << state.dump(2);
}

// A run that finds the home in use says so once on standard error and goes on when it is free.
TEST_F(EndToEnd, ARunWaitsForTheHomeAndSaysSo) {
    auto held = lock_home(world / "vantry");
    ASSERT_TRUE(held);
    auto later = std::async(std::launch::async, [this] { return world.run({"formats"}); });
    // The holder lets go once the run has said that it waits (its standard error is a file of
    // the sandbox), however slowly the run starts on a loaded machine.
    const auto said_so = [this] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(world.root(), ec))
            if (e.path().extension() == ".err" && e.file_size(ec) > 0) return true;
        return false;
    };
    for (int i = 0; i < 600 && !said_so(); ++i)
        ASSERT_EQ(later.wait_for(100ms), std::future_status::timeout);  // it waits for the holder
    { HomeLock gone = std::move(*held); }
    const ProgramRun r = later.get();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "qel-vantry: waiting for another qel-vantry using " +
                         shown((world / "vantry").string()) + "\xE2\x80\xA6\n");
}

// Runs that wait while `uninstall` removes the home end with the removal's text, and none makes
// the home (or a lock file, or a state) again.
TEST_F(EndToEnd, RunsWaitingWhileTheHomeIsRemovedEndWithTheRemoval) {
    ASSERT_EQ(run({"install", "Tape Echo"}).code, 0);
    ASSERT_EQ(run({"remove", "Tape Echo"}).code, 0);
    const fs::path home = world / "vantry";
    auto held = lock_home(home);
    ASSERT_TRUE(held);
    const std::vector<Words> commands{{"status"}, {"install", "Tape Echo"}, {"list"}};
    std::vector<std::future<ProgramRun>> waiting;
    for (const auto& words : commands)
        waiting.push_back(
            std::async(std::launch::async, [this, words] { return world.run(words); }));
    // The removal goes on once every run has said that it waits (its standard error is a file of
    // the sandbox), however slowly they start on a loaded machine.
    const auto told = [this] {
        std::size_t count = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(world.root(), ec))
            if (e.path().extension() == ".err" && e.file_size(ec) > 0) ++count;
        return count;
    };
    for (int i = 0; i < 600 && told() < commands.size(); ++i) std::this_thread::sleep_for(100ms);
    remove_home(*held);  // as `uninstall` does once the products are gone
    for (auto& run : waiting) {
        const ProgramRun r = run.get();
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "qel-vantry: waiting for another qel-vantry using " +
                             shown(path_text(home)) +
                             "\xE2\x80\xA6\nqel-vantry: QEL Vantry was removed while this run "
                             "waited for it (" +
                             shown(path_text(home)) + " is gone)\n");
    }
    EXPECT_FALSE(fs::exists(home));
}

// A reader that went away costs the text, not the outcome: the exit code still holds, also when
// the set-up prints its notice before the answer.
TEST_F(EndToEnd, AClosedOutputKeepsTheExitCode) {
    world.output_closed = true;
    for (const Words& words : std::vector<Words>{{"--json", "status"}, {"setup"}}) {
        const ProgramRun r = run(words);
        EXPECT_EQ(r.code, 0) << ::testing::PrintToString(words) << "\n" << r.err;
    }
    EXPECT_TRUE(fs::is_directory(world / "clap"));  // the set-up's machine part ran
}

// The catalogue tool is pointed at a folder: it clears only what it wrote there before, and a
// word that looks like an option is no folder.
TEST(DemoCatalogue, LeavesOtherFilesAlone) {
    TempDir dir;
    write_file(dir / "mine.txt", "not the catalogue's");
    TempDir logs;
    auto tool = [&](std::vector<std::string> arguments) {
        return run_child({QEL_VANTRY_DEMO_CATALOGUE, std::move(arguments), environment(),
                          logs / "out", logs / "err"});
    };
    const std::string folder = dir.path().string();
    ASSERT_EQ(tool({folder, "--many", "2"}), 0);
    ASSERT_EQ(tool({folder, "--many", "1"}), 0);
    EXPECT_EQ(read_file(dir / "mine.txt"), "not the catalogue's");
    EXPECT_NE(read_file(dir / "index.json").find("demo-plugin-0001"), std::string::npos);
    EXPECT_EQ(read_file(dir / "index.json").find("demo-plugin-0002"), std::string::npos);

    EXPECT_NE(tool({"--help"}), 0);
    EXPECT_NE(tool({folder + "/out", "--many"}), 0);
    EXPECT_FALSE(fs::exists(dir / "--help"));
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace vantry::testing
