// Answers that match the records: the real program, each case run once for its text and once for
// its JSON answer, each in a machine of its own; the state and the files are checked after both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cli/program_run.hpp"
#include "path_text.hpp"
#include "support/archives.hpp"
#include "support/catalogue.hpp"
#include "support/test_os.hpp"

namespace vantry::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Words = std::vector<std::string>;
using F = ArchiveEntry;

const std::string outside_text = " left in place: ";
// Appended to a path, this gives the whole error for a removal or update that leaves the program's
// own folder in place.
const std::string own_folder_text =
    " was left in place: it is the folder of QEL Vantry itself, which renews itself with update";

// Builds the error for paths left outside the managed folders, naming them in the given order: {a}
// gives "a was left…", {a, b} gives "a and b were…", and {a, b, c} gives "a, b and c were…".
std::string outside_left(const std::vector<fs::path>& paths) {
    if (paths.size() == 1)
        return path_text(paths[0]) +
               " was left in place: it lies outside the folders QEL Vantry manages now";
    std::string names = path_text(paths[0]);
    for (size_t i = 1; i < paths.size(); ++i)
        names += (i + 1 == paths.size() ? " and " : ", ") + path_text(paths[i]);
    return names + " were left in place: they lie outside the folders QEL Vantry manages now";
}

// A file's bytes, or "(absent)": a case goes on to its next check when a file is missing.
std::string contents(const fs::path& path) {
    // A directory also reads as "(absent)", so a check on a path that should be a file fails when
    // a folder stands there instead.
    return fs::is_regular_file(path) ? read_file(path) : "(absent)";
}

// Paths in the order given, in the program's spelling. Used both for JSON answers and for the
// recorded paths in state.json.
Json texts(const std::vector<fs::path>& paths) {
    Json list = Json::array();
    for (const auto& p : paths) list.push_back(path_text(p));
    return list;
}

// One entry of an answer's "done" list: a null from marks a fresh install and a null to marks a
// removal. For example, change("zz.qel.alpha", "alpha", "1.0.0", {}) is
// {"id":"zz.qel.alpha","name":"alpha","from":"1.0.0","to":null}.
Json change(const std::string& id, const std::string& name, std::optional<std::string> from,
            std::optional<std::string> to) {
    return Json::object({{"id", id},
                         {"name", name},
                         {"from", from ? Json(*from) : Json(nullptr)},
                         {"to", to ? Json(*to) : Json(nullptr)}});
}

// What a run is to end with: its exit code, its text on both streams, and its JSON answer.
struct Expected {
    // 0 unless the row expects a failure; every failing row here expects 1.
    int code = 0;
    // Standard output in text mode, compared exactly, final newline included.
    std::string out;
    std::string error;  // the failure's text, without "qel-vantry: "; empty when none
    Json json;          // without "error", which the failure's text adds
};

// One case of a table: before prepares a fresh World, the program runs with words, and the result
// is checked against expected and then by after.
struct Row {
    std::string name;
    // Prepares the fresh machine: earlier runs, moved folders, hand-written records or a changed
    // catalogue.
    std::function<void(World&)> before;
    Words words;
    // Called after the run, because the expected paths depend on the World's temporary root.
    std::function<Expected(const World&)> expected;
    std::function<void(const World&)> after;  // the state and the files
    // When set, the row is skipped if the program under test is the Windows build.
    bool native_only = false;
};

class Records : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips before anything is built when the program would reject catalogues signed with the
        // test key.
        require_program_trusting_test_key();
        build_catalogue();
        cat.publish(service);
    }

    void build_catalogue() {
        // Adds the product only on its first call, so a second call for the same id only adds a
        // version. Every version made here offers clap and vst3.
        auto plugin = [&](const std::string& id, const std::string& name,
                          const std::vector<ArchiveEntry>& entries,
                          const std::string& version = "1.0.0") {
            if (!has(id)) cat.add_product(id, name);
            cat.add_version(id, version, build_archive(ArchiveFormat::zip, entries),
                            {"clap", "vst3"});
        };
        cat.add_product("zz.qel.alpha", "Alpha");
        // Alpha's version archive holds only a placeholder file. Its CLAP and VST3 files come in
        // separate parts, the VST3 one at alpha_vst3_part so that a row can withdraw it from the
        // service.
        cat.add_version("zz.qel.alpha", "1.0.0",
                        build_archive(ArchiveFormat::zip, {F::file("unused", "u")}),
                        {"clap", "vst3"});
        cat.add_part("zz.qel.alpha", "clap",
                     build_archive(ArchiveFormat::zip, {F::file("Alpha.clap", "a"),
                                                        F::file("Alpha.control-map.json", "{}"),
                                                        F::file("Alpha.presets/Init.p", "p")}));
        cat.add_part("zz.qel.alpha", "vst3",
                     build_archive(ArchiveFormat::zip,
                                   {F::file("Alpha.vst3/x", "a"), F::file("read me.txt", "r")}),
                     alpha_vst3_part);
        // Content that serves Alpha; the rows find its Kit/a.wav at content/alpha-kit/a.wav.
        auto& kit = cat.add_product("zz.qel.alpha-kit", "Alpha Kit", Kind::content);
        kit.folder = "alpha-kit";
        kit.serves = {"zz.qel.alpha"};
        cat.add_version("zz.qel.alpha-kit", "1.0.0",
                        build_archive(ArchiveFormat::zip, {F::file("Kit/a.wav", "w")}));
        // A product named like the next one's id.
        plugin("zz.qel.b", "zz.qel.c", {F::file("B.clap", "b"), F::file("B.vst3/x", "b")});
        plugin("zz.qel.c", "C", {F::file("C.clap", "c"), F::file("C.vst3/x", "c")});
        plugin("zz.qel.syn", "Syn", {F::file("Syn.clap", "s"), F::file("Syn.vst3/x", "s")});
        plugin("zz.qel.echo", "Echo", {F::file("Echo.clap", "e"), F::file("Echo.vst3/x", "e")});
        // Both Shout versions carry Echo.clap, the same path Echo installs, so Shout and Echo
        // contend for one file. Each version's files hold the version text.
        for (const char* version : {"1.0.0", "1.1.0"})
            plugin("zz.qel.shout", "Shout",
                   {F::file("Echo.clap", version), F::file("Shout.vst3/x", version)}, version);
        // Syn gets a second version here, so Syn 1.0.0 can be kept while 1.1.0 is its newest.
        plugin("zz.qel.syn", "Syn", {F::file("Syn.clap", "s"), F::file("Syn.vst3/x", "s")},
               "1.1.0");
        // A tool product; the rows expect its files under the apps folder, as Tool/tool.exe.
        cat.add_product("zz.qel.tool", "Tool", Kind::tool);
        for (const char* version : {"1.0.0", "1.1.0"})
            cat.add_version("zz.qel.tool", version,
                            build_archive(ArchiveFormat::zip, {F::file("Tool/tool.exe", version)}));
        // Pad starts with one version; rows publish 1.1.0 when an update needs something to do.
        plugin("zz.qel.pad", "Pad", {F::file("Pad.clap", "1.0.0"), F::file("Pad.vst3/x", "1.0.0")});
        auto& kits = cat.add_product("zz.qel.kits", "Kits", Kind::content);
        kits.folder = "kits";
        // Kits starts at 1.0.0; AFileThatBecomesAFolderAndBack publishes the later versions.
        add_kits("1.0.0");
    }
    // Kits holds a file Kits in 1.0.0, a folder Kits in 1.1.0, and a file again in 1.2.0.
    void add_kits(const std::string& version) {
        // For 1.1.0 the Kits entry is a folder holding deep/k.wav; for any other version it is a
        // file named Kits. Every version also holds read me.txt, with the version as its text.
        const std::vector<ArchiveEntry> entries = {
            F::file(version == "1.1.0" ? "Kits/deep/k.wav" : "Kits", version),
            F::file("read me.txt", version)};
        cat.add_version("zz.qel.kits", version, build_archive(ArchiveFormat::zip, entries));
    }
    // The catalogue as SetUp published it: a row that changes it starts from it.
    void start_catalogue() {
        // Each row runs twice and all rows share cat, so a row that republishes starts from a
        // fresh catalogue rather than from the edits of the row or run before it.
        cat = Catalogue{};
        build_catalogue();
        cat.publish(service);
    }
    // Publishes the catalogue changed by `edit`, as a later index.
    void republish(const std::function<void()>& edit) {
        edit();
        // Raises the sequence, so the index published now is numbered after the previous one.
        ++cat.index.sequence;
        cat.publish(service);
    }
    Product& product(const std::string& id) {
        for (auto& p : cat.index.products)
            if (p.id == id) return p;
        // A missing id throws, so a mistyped id in a row fails the test instead of editing
        // nothing.
        throw std::runtime_error("no product " + id);
    }
    bool has(const std::string& id) {
        for (const auto& p : cat.index.products)
            if (p.id == id) return true;
        return false;
    }

    std::unique_ptr<World> machine() const {
        auto world = std::make_unique<World>();
        // The World leaves the service variable unset; here it gets this fixture's service
        // address, which every machine of the test shares.
        world->env["QEL_VANTRY_SERVICE"] = service.base_url();
        return world;
    }
    static void ok(const World& world, const Words& words) {
        const ProgramRun r = world.run(words);
        // A failed assert here returns only from ok, which is why run_rows checks HasFatalFailure
        // after before. The message shows the words and the program's error output.
        ASSERT_EQ(r.code, 0) << ::testing::PrintToString(words) << "\n" << r.err;
    }
    static Json state(const World& world) {
        return Json::parse(read_file(world / "vantry/state.json"));
    }
    // Writes a record into state.json as an earlier run (or version) could have left it.
    static void record(const World& world, const std::string& id, const std::string& version,
                       const std::vector<fs::path>& paths) {
        // state.json must already exist, which is why rows run status before calling this. The
        // entry for id is replaced whole, with kept false.
        Json s = state(world);
        s["installed"][id] =
            Json::object({{"version", version}, {"kept", false}, {"paths", texts(paths)}});
        write_file(world / "vantry/state.json", s.dump(2));
    }
    // The folder the registered program lives in, and its parent as the apps folder.
    static fs::path own_folder(const World& world) { return world.registered_copy().parent_path(); }

    void run_rows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            if (row.native_only && windows_program) continue;
            // Each row runs twice, as text and with --json, each time on a new machine, so before
            // runs twice and must work from scratch.
            for (bool json : {false, true}) {
                SCOPED_TRACE(row.name + (json ? " (--json)" : " (text)"));
                auto world = machine();
                row.before(*world);
                // A fatal failure in before, such as a failed ok or ASSERT, ends the whole table
                // here, so the program never runs on a broken setup.
                if (::testing::Test::HasFatalFailure()) return;
                Words words = row.words;
                // --json goes first, ahead of the command.
                if (json) words.insert(words.begin(), "--json");
                const ProgramRun r = world->run(words);
                const Expected e = row.expected(*world);
                EXPECT_EQ(r.code, e.code);
                if (json) {
                    Json answer = e.json;
                    // In JSON mode the failure text lives in the answer's "error" field. stderr
                    // must be empty, and stdout must parse as one JSON document equal to the
                    // expected answer.
                    if (!e.error.empty()) answer["error"] = e.error;
                    EXPECT_EQ(r.err, "");
                    EXPECT_EQ(Json::parse(r.out), answer) << r.out;
                } else {
                    EXPECT_EQ(r.out, e.out);
                    // In text mode the error is one line with the program's prefix, and shown
                    // doubles its backslashes, so C:\Users becomes C:\\Users.
                    EXPECT_EQ(r.err, e.error.empty() ? "" : "qel-vantry: " + shown(e.error) + "\n");
                }
                // after runs for both modes and checks the files and state each run left.
                if (row.after) row.after(*world);
            }
        }
    }

    // Service path of Alpha's VST3 part. UpdateCompletesAPendingFormatAddition removes it to make
    // a format addition fail.
    const std::string alpha_vst3_part = "archives/alpha-vst3.zip";
    Catalogue cat;
    // One service for the whole test: every machine reads the index last published to it.
    LoopbackService service;
};

// A product whose record stays is never reported as removed: its paths left in place are named,
// and the run ends with exit code 1.
TEST_F(Records, ARemovalReportsOnlyWhatTheRecordsNoLongerHold) {
    // Points a folder variable at a new place, so whatever was installed in the old folder now
    // lies outside the managed folders.
    auto moved = [](World& w, const char* variable, const char* folder) {
        w.env[variable] = path_text(w / folder);
    };
    const std::vector<Row> rows = {
        {"a plug-in folder that moved",
         [&](World& w) {
             ok(w, {"install", "Alpha"});
             moved(w, "QEL_VANTRY_CLAP", "moved-clap");
         },
         {"remove", "Alpha"},
         [](const World& w) {
             // Alpha's CLAP part files, left behind in the old CLAP folder.
             const std::vector<fs::path> left = {w / "clap" / "Alpha.clap",
                                                 w / "clap" / "Alpha.control-map.json"};
             // done is empty because Alpha's record still holds the paths left behind, so Alpha is
             // not reported as removed.
             return Expected{1,
                             "",
                             outside_left(left),
                             {{"done", Json::array()}, {"left_in_place", texts(left)}}};
         },
         [](const World& w) {
             const Json s = state(w);
             // The record now holds exactly the two paths left behind; the VST3 bundle is gone
             // from the record and from disk.
             EXPECT_EQ(s["installed"]["zz.qel.alpha"]["paths"],
                       texts({w / "clap" / "Alpha.clap", w / "clap" / "Alpha.control-map.json"}));
             EXPECT_TRUE(s["installed"].contains("zz.qel.alpha-kit"));
             EXPECT_FALSE(fs::exists(w / "vst3/Alpha.vst3"));
             EXPECT_TRUE(fs::exists(w / "clap/Alpha.clap"));
         }},
        {"orphaned content in a folder that moved",
         [&](World& w) {
             ok(w, {"install", "Alpha"});
             moved(w, "QEL_VANTRY_CONTENT", "moved-content");
         },
         {"remove", "Alpha"},
         [](const World& w) {
             // Alpha goes, but the content that served it lies in the moved content folder and
             // stays.
             const std::vector<fs::path> left = {w / "content" / "alpha-kit" / "a.wav"};
             return Expected{1,
                             "alpha 1.0.0: removed\n",
                             outside_left(left),
                             {{"done", Json::array({change("zz.qel.alpha", "alpha", "1.0.0", {})})},
                              {"left_in_place", texts(left)}}};
         },
         [](const World& w) {
             const Json s = state(w);
             EXPECT_FALSE(s["installed"].contains("zz.qel.alpha"));
             // The content's record remains, at its version.
             EXPECT_EQ(s["installed"]["zz.qel.alpha-kit"]["version"], "1.0.0");
         }},
        {"a record of the program's own folder",
         [&](World& w) {
             // Makes the apps folder the one that holds the registered copy's folder, so the
             // program's own folder lies inside it.
             moved(w, "QEL_VANTRY_APPS", "home/.local/share/Programs");
             write_file(own_folder(w) / "qel-vantry", "the program");
             // Run first so that state.json exists for record.
             ok(w, {"status"});
             // A record that claims the program's own folder for Tool.
             record(w, "zz.qel.tool", "1.1.0", {own_folder(w)});
         },
         {"remove", "Tool"},
         [](const World& w) {
             // Nothing is removed, and the own folder stays recorded. The folder is named with the
             // own-folder text, not the outside-folders one.
             return Expected{1,
                             "",
                             path_text(own_folder(w)) + own_folder_text,
                             {{"done", Json::array()}, {"left_in_place", texts({own_folder(w)})}}};
         },
         [](const World& w) {
             EXPECT_EQ(contents(own_folder(w) / "qel-vantry"), "the program");
             EXPECT_EQ(state(w)["installed"]["zz.qel.tool"]["paths"], texts({own_folder(w)}));
         },
         true},
        {"an update that drops the program's own folder",
         [&](World& w) {
             moved(w, "QEL_VANTRY_APPS", "home/.local/share/Programs");
             write_file(own_folder(w) / "qel-vantry", "the program");
             ok(w, {"status"});
             // Tool is recorded at 1.0.0, so update has 1.1.0 to bring.
             record(w, "zz.qel.tool", "1.0.0", {own_folder(w)});
         },
         {"update"},
         [](const World& w) {
             return Expected{
                 1,
                 "Tool 1.0.0 \u2192 1.1.0\n",
                 path_text(own_folder(w)) + own_folder_text,
                 {{"done", Json::array({change("zz.qel.tool", "Tool", "1.0.0", "1.1.0")})},
                  {"left_in_place", texts({own_folder(w)})}}};
         },
         [](const World& w) {
             EXPECT_EQ(contents(own_folder(w) / "qel-vantry"), "the program");
             const auto apps = own_folder(w).parent_path();
             // The new record keeps both the new Tool folder and the own folder it could not drop.
             EXPECT_EQ(state(w)["installed"]["zz.qel.tool"],
                       Json::object({{"version", "1.1.0"},
                                     {"kept", false},
                                     {"paths", texts({apps / "Tool", own_folder(w)})}}));
             EXPECT_EQ(contents(apps / "Tool/tool.exe"), "1.1.0");
         },
         true},
        {"uninstall with a record of the program's own folder",
         [&](World& w) {
             moved(w, "QEL_VANTRY_APPS", "home/.local/share/Programs");
             write_file(own_folder(w) / "qel-vantry", "the program");
             ok(w, {"status"});
             record(w, "zz.qel.tool", "1.1.0", {own_folder(w)});
         },
         {"uninstall"},
         [](const World&) {
             // The folder goes with the program, and the product with it.
             return Expected{0,
                             "tool 1.1.0: removed\nQEL Vantry is removed\n",
                             "",
                             {{"done", Json::array({change("zz.qel.tool", "tool", "1.1.0", {})})},
                              {"uninstalled", true}}};
         },
         [](const World& w) { EXPECT_FALSE(fs::exists(w / "vantry/state.json")); },
         true},
    };
    run_rows(rows);
}

// The program's own folder is known however the apps folder spells it: an app named like the
// program is refused through a link to the folder that holds it, as with the usual spelling, and a
// record of it is left in place. (Under Wine the program's folder is the prefix user's own: the
// installer's tests check the Windows spellings there.)
TEST_F(Records, TheProgramsOwnFolderThroughAnotherSpelling) {
    // An app named like the program, which would install into the folder that holds the program.
    cat.add_product("zz.qel.own-name", "QEL Vantry", Kind::app);
    cat.add_version("zz.qel.own-name", "1.0.0",
                    build_archive(ArchiveFormat::zip, {F::file("readme.txt", "app")}));
    // Published without a new sequence. No row here resets the catalogue, so every row uses this
    // one.
    cat.publish(service);
    // The folder that holds the program, and that folder reached through a link.
    auto through_link = [](World& w) {
        // Creates the apps folder and a link to it at apps-link, then makes the link the apps
        // folder, so every path is spelled through the link.
        fs::create_directories(own_folder(w).parent_path());
        fs::create_directory_symlink(own_folder(w).parent_path(), w / "apps-link");
        w.env["QEL_VANTRY_APPS"] = path_text(w / "apps-link");
        write_file(own_folder(w) / "qel-vantry", "the program");
    };
    // The program's own folder as spelled through the link.
    auto spelled = [](const World& w) { return w / "apps-link" / "QEL Vantry"; };
    auto program_kept = [](const World& w) {
        EXPECT_EQ(contents(own_folder(w) / "qel-vantry"), "the program");
        // The app's readme must not have reached the program's folder.
        EXPECT_FALSE(fs::exists(own_folder(w) / "readme.txt"));
    };
    const std::vector<Row> rows = {
        {"an app named like the program",
         through_link,
         {"install", "QEL Vantry"},
         [&](const World& w) {
             // Refused before anything is placed; the JSON answer holds only the error.
             return Expected{1,
                             "",
                             "QEL Vantry can't be installed: " + path_text(spelled(w)) +
                                 " is the folder of QEL Vantry itself, which renews itself with "
                                 "update",
                             {}};
         },
         [&](const World& w) {
             program_kept(w);
             EXPECT_FALSE(state(w)["installed"].contains("zz.qel.own-name"));
         },
         true},
        {"a record of the program's folder",
         [&](World& w) {
             through_link(w);
             ok(w, {"status"});
             // Records the folder in its link spelling.
             record(w, "zz.qel.own-name", "1.0.0", {spelled(w)});
         },
         {"remove", "zz.qel.own-name"},
         [&](const World& w) {
             return Expected{1,
                             "",
                             path_text(spelled(w)) + own_folder_text,
                             {{"done", Json::array()}, {"left_in_place", texts({spelled(w)})}}};
         },
         [&](const World& w) {
             program_kept(w);
             // The record is kept as written, in the link spelling.
             EXPECT_EQ(state(w)["installed"]["zz.qel.own-name"]["paths"], texts({spelled(w)}));
         },
         true},
        {"uninstall with a record of the program's folder",
         [&](World& w) {
             through_link(w);
             ok(w, {"status"});
             record(w, "zz.qel.own-name", "1.0.0", {spelled(w)});
         },
         {"uninstall"},
         [](const World&) {
             // The folder goes with the program, and the product with it.
             return Expected{
                 0,
                 "own-name 1.0.0: removed\nQEL Vantry is removed\n",
                 "",
                 {{"done", Json::array({change("zz.qel.own-name", "own-name", "1.0.0", {})})},
                  {"uninstalled", true}}};
         },
         [](const World& w) { EXPECT_FALSE(fs::exists(w / "vantry/state.json")); },
         true},
    };
    run_rows(rows);
}

// A journal whose placement names the program's folder (none written by this installer; an older
// or damaged one) for a product state.json does not list, with the apps folder its folder: the
// next start undoes it and keeps the folder, however the placement spells it.
TEST_F(Records, RecoveryKeepsTheProgramsOwnFolder) {
    // In the Windows build the program's own folder lies outside the sandbox.
    if (windows_program) GTEST_SKIP() << "the program's folder is the Wine user's own";
    const std::vector<std::pair<std::string, std::function<fs::path(World&)>>> spellings = {
        {"as the program names it", [](World& w) { return own_folder(w); }},
        {"through a link",
         [](World& w) {
             fs::create_directories(own_folder(w).parent_path());
             fs::create_directory_symlink(own_folder(w).parent_path(), w / "apps-link");
             return w / "apps-link" / "QEL Vantry";
         }},
    };
    for (const auto& [name, spelling] : spellings) {
        SCOPED_TRACE(name);
        auto world = machine();
        World& w = *world;
        write_file(own_folder(w) / "qel-vantry", "the program");
        ok(w, {"status"});
        const auto destination = spelling(w);
        // The apps folder is set to the destination's parent, so the placement lies inside it, in
        // the spelling under test.
        w.env["QEL_VANTRY_APPS"] = path_text(destination.parent_path());
        // One record for a product that state.json lacks, one placement into the program's own
        // folder that replaced nothing, and no removals.
        Json journal = {
            {"records",
             Json::array(
                 {{{"id", "zz.qel.own-name"},
                   {"installed",
                    {{"version", "1.0.0"}, {"kept", false}, {"paths", texts({destination})}}},
                   {"before", nullptr}}})},
            {"placements",
             Json::array({{{"destination", path_text(destination)}, {"replaces", false}}})},
            {"removals", Json::array()}};
        write_file(w / "vantry/journal.json", journal.dump(2));
        // This start finds the journal and undoes it.
        ok(w, {"status"});
        // The program file survives the undo, the journal is gone, and no record was added.
        EXPECT_EQ(contents(own_folder(w) / "qel-vantry"), "the program");
        EXPECT_FALSE(fs::exists(w / "vantry/journal.json"));
        EXPECT_FALSE(state(w)["installed"].contains("zz.qel.own-name"));
    }
}

// Plug-in folders that nest or moved: a recorded path belongs to the deepest managed folder it
// lies below, and outside them its ending tells its format.
TEST_F(Records, FormatsWithNestedOrMovedFolders) {
    // Returns a before step that sets both plug-in folders, with separators made native, and
    // installs Alpha into them.
    auto folders = [](const char* clap, const char* vst3) {
        return [=](World& w) {
            w.env["QEL_VANTRY_CLAP"] = path_text(w / fs::path(clap).make_preferred());
            w.env["QEL_VANTRY_VST3"] = path_text(w / fs::path(vst3).make_preferred());
            ok(w, {"install", "Alpha"});
        };
    };
    const std::vector<Row> rows = {
        {"the VST3 folder inside the CLAP folder",
         folders("plugins", "plugins/VST3"),
         {"formats", "vst3"},
         [](const World&) {
             return Expected{
                 0,
                 "formats: VST3\nalpha 1.0.0: installed again\n",
                 "",
                 {{"formats", Json::array({"vst3"})},
                  {"done", Json::array({change("zz.qel.alpha", "alpha", "1.0.0", "1.0.0")})}}};
         },
         [](const World& w) {
             // With nested folders each path goes to the deepest managed folder: the bundle in
             // plugins/VST3 stays, and the CLAP files in plugins itself go.
             EXPECT_EQ(contents(w / "plugins/VST3/Alpha.vst3/x"), "a");
             EXPECT_FALSE(fs::exists(w / "plugins/Alpha.clap"));
             EXPECT_FALSE(fs::exists(w / "plugins/Alpha.control-map.json"));
             // The last recorded path is the VST3 bundle in the nested folder.
             EXPECT_EQ(state(w)["installed"]["zz.qel.alpha"]["paths"].back(),
                       path_text(w / "plugins" / "VST3" / "Alpha.vst3"));
         }},
        {"the CLAP folder inside the VST3 folder",
         folders("plugins/CLAP", "plugins"),
         {"formats", "clap"},
         [](const World&) {
             return Expected{
                 0,
                 "formats: CLAP\nalpha 1.0.0: installed again\n",
                 "",
                 {{"formats", Json::array({"clap"})},
                  {"done", Json::array({change("zz.qel.alpha", "alpha", "1.0.0", "1.0.0")})}}};
         },
         [](const World& w) {
             EXPECT_EQ(contents(w / "plugins/CLAP/Alpha.clap"), "a");
             EXPECT_TRUE(fs::exists(w / "plugins/CLAP/Alpha.control-map.json"));
             EXPECT_FALSE(fs::exists(w / "plugins/Alpha.vst3"));
             // Three paths remain, against four in the next row, where nothing was removed.
             EXPECT_EQ(state(w)["installed"]["zz.qel.alpha"]["paths"].size(), 3u);
         }},
        {"the CLAP folder moved",
         [&](World& w) {
             ok(w, {"install", "Alpha"});
             w.env["QEL_VANTRY_CLAP"] = path_text(w / "moved-clap");
         },
         {"formats", "vst3"},
         [](const World& w) {
             const std::vector<fs::path> left = {w / "clap" / "Alpha.clap",
                                                 w / "clap" / "Alpha.control-map.json"};
             // The CLAP files now lie outside both folders, so they are left in place and named,
             // and the run exits 1.
             return Expected{1,
                             "formats: VST3\n",
                             outside_left(left),
                             {{"formats", Json::array({"vst3"})},
                              {"done", Json::array()},
                              {"left_in_place", texts(left)}}};
         },
         [](const World& w) {
             EXPECT_TRUE(fs::exists(w / "clap/Alpha.clap"));
             // The files left behind stay recorded, so the record keeps all four paths while the
             // stored formats become vst3 alone.
             EXPECT_EQ(state(w)["installed"]["zz.qel.alpha"]["paths"].size(), 4u);
             EXPECT_EQ(state(w)["formats"], Json::array({"vst3"}));
         }},
    };
    run_rows(rows);
}

// A format addition stopped part-way leaves the choice stored; `update` brings the missing
// format to the plug-ins that lack it, once.
TEST_F(Records, UpdateCompletesAPendingFormatAddition) {
    const std::vector<Row> rows = {
        {"a VST3 part that was missing",
         [&](World& w) {
             ok(w, {"formats", "clap"});
             ok(w, {"install", "Alpha"});
             // With the VST3 part withdrawn, the format addition cannot finish and exits 1.
             service.remove(alpha_vst3_part);
             EXPECT_EQ(w.run({"formats", "both"}).code, 1);
             // Publishing again puts the part back before the update.
             cat.publish(service);
             ASSERT_FALSE(fs::exists(w / "vst3/Alpha.vst3"));
         },
         {"update"},
         [](const World&) {
             return Expected{
                 0,
                 "Alpha 1.0.0: installed again\n",
                 "",
                 {{"done", Json::array({change("zz.qel.alpha", "Alpha", "1.0.0", "1.0.0")})}}};
         },
         [](const World& w) {
             EXPECT_EQ(contents(w / "vst3/Alpha.vst3/x"), "a");
             // A second update finds nothing left to bring.
             EXPECT_EQ(w.run({"update"}).out, "nothing to do\n");
         }},
    };
    run_rows(rows);
}

// A plug-in that a format addition could not install again never blocks `update`: the run makes
// and reports every change it can, then names the plug-in with the ways out, and exits with 1.
TEST_F(Records, APendingReinstallThatCantBeDoneNeverBlocksUpdate) {
    // The closing part of the error for a plug-in still without CLAP, listing its ways out.
    const auto lacks = [](const std::string& name) {
        return "; " + name + " still lacks CLAP: choose the formats without CLAP, keep another " +
               "version of " + name + ", or remove it";
    };
    std::vector<Row> rows = {
        {"a kept version that is no longer offered",
         [&](World& w) {
             start_catalogue();
             ok(w, {"formats", "vst3"});
             // Syn is kept at 1.0.0 with VST3 alone.
             ok(w, {"keep", "Syn", "1.0.0"});
             ok(w, {"install", "Pad"});
             // Withdraws Syn 1.0.0, so Syn cannot be installed again with CLAP.
             republish([&] {
                 std::erase_if(product("zz.qel.syn").versions,
                               [](const Version& v) { return v.version == "1.0.0"; });
             });
             EXPECT_EQ(w.run({"formats", "both"}).code, 1);
             // Gives update a change it can make: Pad 1.1.0.
             republish([&] {
                 cat.add_version(
                     "zz.qel.pad", "1.1.0",
                     build_archive(ArchiveFormat::zip,
                                   {F::file("Pad.clap", "1.1.0"), F::file("Pad.vst3/x", "1.1.0")}),
                     {"clap", "vst3"});
             });
         },
         {"update"},
         [&](const World&) {
             // Pad's update is made and reported; Syn is named afterwards, and the exit code is 1.
             return Expected{
                 1,
                 "Pad 1.0.0 \u2192 1.1.0\n",
                 "Syn 1.0.0 is no longer offered, so it can't be installed again" + lacks("Syn"),
                 {{"done", Json::array({change("zz.qel.pad", "Pad", "1.0.0", "1.1.0")})}}};
         },
         [&](const World& w) {
             EXPECT_EQ(contents(w / "clap/Pad.clap"), "1.1.0");
             EXPECT_EQ(state(w)["installed"]["zz.qel.pad"]["version"], "1.1.0");
             EXPECT_FALSE(fs::exists(w / "clap/Syn.clap"));
             // Every later update says so again, and nothing more, until the user chooses.
             const ProgramRun again = w.run({"update"});
             EXPECT_EQ(again.code, 1);
             EXPECT_EQ(again.out, "");
             EXPECT_NE(again.err.find(lacks("Syn")), std::string::npos) << again.err;
             // Keeping an offered version is one of the ways out: Syn 1.1.0 brings its CLAP file.
             ok(w, {"keep", "Syn", "1.1.0"});
             EXPECT_EQ(contents(w / "clap/Syn.clap"), "s");
             EXPECT_EQ(w.run({"update"}).out, "nothing to do\n");
         }},
    };
    // A path another product holds: the ways out name that product, and another version of the
    // plug-in only while one is offered.
    for (bool another : {true, false}) {
        // another is captured by value because the rows run after this loop has ended.
        rows.push_back(
            {another ? "a path another product holds, before a plug-in that can be done"
                     : "a path another product holds, no other version offered",
             [&, another](World& w) {
                 start_catalogue();
                 ok(w, {"formats", "vst3"});
                 ok(w, {"install", "Echo"});
                 ok(w, {"install", "Shout"});
                 ok(w, {"install", "Pad"});
                 // Echo brings its CLAP file, which Shout's build holds too; Pad is not reached.
                 EXPECT_EQ(w.run({"formats", "both"}).code, 1);
                 // The failed addition stopped at Shout, before Pad got its CLAP file.
                 ASSERT_FALSE(fs::exists(w / "clap/Pad.clap"));
                 // Without Shout 1.0.0 no other version is offered, so that way out drops from the
                 // error.
                 if (!another)
                     republish([&] {
                         std::erase_if(product("zz.qel.shout").versions,
                                       [](const Version& v) { return v.version == "1.0.0"; });
                     });
             },
             {"update"},
             [another](const World& w) {
                 // Pad, which the addition never reached, is done by this update; Shout is named,
                 // with Echo as the holder.
                 return Expected{
                     1,
                     "Pad 1.0.0: installed again\n",
                     "Shout can't be installed: " + path_text(w / "clap" / "Echo.clap") +
                         " belongs to echo; Shout still lacks CLAP: choose the formats without "
                         "CLAP, remove Echo, " +
                         (another ? "keep another version of Shout, " : "") + "or remove Shout",
                     {{"done", Json::array({change("zz.qel.pad", "Pad", "1.0.0", "1.0.0")})}}};
             },
             [&](const World& w) {
                 EXPECT_EQ(contents(w / "clap/Pad.clap"), "1.0.0");
                 // Echo's CLAP file still holds Echo's content.
                 EXPECT_EQ(contents(w / "clap/Echo.clap"), "e");
                 // Each way out named works: the holder removed, Shout gets its CLAP file.
                 ok(w, {"remove", "Echo"});
                 ok(w, {"update"});
                 // Once Echo is removed, the update gives Shout the file, now holding its own
                 // version's text.
                 EXPECT_EQ(contents(w / "clap/Echo.clap"), "1.1.0");
                 EXPECT_EQ(w.run({"update"}).out, "nothing to do\n");
             }});
    }
    run_rows(rows);
}

// A plug-in the index no longer lists at all can't get an added format, so no run reports the
// addition as done: each names it with the ways out and exits with 1, it stays listed, and the
// first update that finds it offered again brings the format.
TEST_F(Records, APluginTheIndexNoLongerListsStaysPending) {
    const std::string lacks =
        "syn 1.1.0 is no longer offered, so it can't be installed again; syn "
        "still lacks CLAP: choose the formats without CLAP, or remove it";
    // Installs Syn and Pad with VST3 alone, then publishes an index without Syn at all.
    const auto unlist_syn = [&](World& w) {
        start_catalogue();
        ok(w, {"formats", "vst3"});
        ok(w, {"install", "Syn"});
        ok(w, {"install", "Pad"});
        republish([&] {
            std::erase_if(cat.index.products,
                          [](const Product& p) { return p.id == "zz.qel.syn"; });
        });
    };
    const auto pending = [](const World& w) {
        // The pending list names Syn alone.
        EXPECT_EQ(Json::parse(read_file(w / "vantry/reinstalls.json"))["products"],
                  Json::array({"zz.qel.syn"}));
    };
    // Offered again, Syn gets its CLAP file from the next update, and nothing is pending after.
    const auto completed_once_offered = [&](const World& w) {
        // Syn still has no CLAP file, though both formats are stored.
        EXPECT_FALSE(fs::exists(w / "clap/Syn.clap"));
        EXPECT_EQ(state(w)["formats"], Json::array({"clap", "vst3"}));
        pending(w);
        // Lists Syn again, with the version that is installed.
        republish([&] {
            cat.add_product("zz.qel.syn", "Syn");
            cat.add_version("zz.qel.syn", "1.1.0",
                            build_archive(ArchiveFormat::zip,
                                          {F::file("Syn.clap", "s"), F::file("Syn.vst3/x", "s")}),
                            {"clap", "vst3"});
        });
        const ProgramRun update = w.run({"update"});
        EXPECT_EQ(update.code, 0) << update.err;
        EXPECT_EQ(update.out, "Syn 1.1.0: installed again\n");
        EXPECT_EQ(contents(w / "clap/Syn.clap"), "s");
        // Once the format is brought, the pending list file is removed.
        EXPECT_FALSE(fs::exists(w / "vantry/reinstalls.json"));
        EXPECT_EQ(w.run({"update"}).out, "nothing to do\n");
    };
    const std::vector<Row> rows = {
        {"formats: the other plug-ins get the format, the one unlisted is named",
         unlist_syn,
         {"formats", "both"},
         [&](const World&) {
             // No done list: the JSON answer holds only the error.
             return Expected{1, "", lacks, Json::object()};
         },
         [&](const World& w) {
             EXPECT_EQ(contents(w / "clap/Pad.clap"), "1.0.0");
             // Choosing the same formats again names it again, and keeps it listed.
             const ProgramRun again = w.run({"formats", "both"});
             EXPECT_EQ(again.code, 1);
             EXPECT_EQ(again.err, "qel-vantry: " + lacks + "\n");
             completed_once_offered(w);
         }},
        {"update: every other change is made and reported, then the unlisted one is named",
         [&](World& w) {
             unlist_syn(w);
             // The addition fails and leaves Syn pending before Pad 1.1.0 is published.
             EXPECT_EQ(w.run({"formats", "both"}).code, 1);
             republish([&] {
                 cat.add_version(
                     "zz.qel.pad", "1.1.0",
                     build_archive(ArchiveFormat::zip,
                                   {F::file("Pad.clap", "1.1.0"), F::file("Pad.vst3/x", "1.1.0")}),
                     {"clap", "vst3"});
             });
         },
         {"update"},
         [&](const World&) {
             return Expected{
                 1,
                 "Pad 1.0.0 \u2192 1.1.0\n",
                 lacks,
                 {{"done", Json::array({change("zz.qel.pad", "Pad", "1.0.0", "1.1.0")})}}};
         },
         [&](const World& w) {
             EXPECT_EQ(contents(w / "clap/Pad.clap"), "1.1.0");
             completed_once_offered(w);
         }},
        {"removing it is a way out: nothing is pending after",
         [&](World& w) {
             unlist_syn(w);
             EXPECT_EQ(w.run({"formats", "both"}).code, 1);
         },
         {"remove", "zz.qel.syn"},
         [&](const World&) {
             return Expected{0,
                             "syn 1.1.0: removed\n",
                             "",
                             {{"done", Json::array({change("zz.qel.syn", "syn", "1.1.0", {})})}}};
         },
         [&](const World& w) {
             // After the removal both formats can be chosen without error, and nothing stays
             // pending.
             ok(w, {"formats", "both"});
             EXPECT_EQ(contents(w / "clap/Pad.clap"), "1.0.0");
             EXPECT_FALSE(fs::exists(w / "vantry/reinstalls.json"));
         }},
    };
    run_rows(rows);
}

// Content whose file becomes a folder in the next version, or the other way round, updates: the
// old entry moves aside for the new one, and nothing of either is lost or left behind.
TEST_F(Records, AFileThatBecomesAFolderAndBack) {
    const auto kits = [](const World& w) { return w / "content" / "kits" / "Kits"; };
    // Adds the given Kits version and publishes it as a later index.
    const auto publish_kits = [&](const std::string& version) {
        republish([&] { add_kits(version); });
    };
    // Builds the expected answer for an update of Kits from one version to another.
    const auto updated = [](const std::string& from, const std::string& to) {
        return [=](const World&) {
            return Expected{0,
                            "Kits " + from + " \u2192 " + to + "\n",
                            "",
                            {{"done", Json::array({change("zz.qel.kits", "Kits", from, to)})}}};
        };
    };
    // The product's files are the new version's, all recorded, and nothing else stands there.
    const auto only = [](const World& w, const fs::path& path) {
        const std::vector<fs::path> files = {path, w / "content" / "kits" / "read me.txt"};
        EXPECT_EQ(state(w)["installed"]["zz.qel.kits"]["paths"], texts(files));
        std::vector<fs::path> entries;
        // Every file under content, whatever product it belongs to.
        for (const auto& e : fs::recursive_directory_iterator(w / "content"))
            if (!e.is_directory()) entries.push_back(e.path());
        // Sorted because directory order is unspecified; files is written in sorted order, with
        // the Kits entry before read me.txt.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, files);
    };
    const std::vector<Row> rows = {
        {"a file that becomes a folder",
         [&](World& w) {
             start_catalogue();
             ok(w, {"install", "Kits"});
             publish_kits("1.1.0");
         },
         {"update"},
         updated("1.0.0", "1.1.0"),
         [&](const World& w) {
             EXPECT_EQ(contents(kits(w) / "deep/k.wav"), "1.1.0");
             only(w, kits(w) / "deep" / "k.wav");
         }},
        {"a folder that becomes a file",
         [&](World& w) {
             start_catalogue();
             ok(w, {"install", "Kits"});
             publish_kits("1.1.0");
             // Goes through 1.1.0 first, so the update under test starts from Kits as a folder.
             ok(w, {"update"});
             publish_kits("1.2.0");
         },
         {"update"},
         updated("1.1.0", "1.2.0"),
         [&](const World& w) {
             EXPECT_EQ(contents(kits(w)), "1.2.0");
             only(w, kits(w));
         }},
    };
    run_rows(rows);
}

// A text names the first product in index order whose id or name it is; without an index the
// removal's key is the text as typed.
TEST_F(Records, OneProductPerText) {
    const std::vector<Row> rows = {
        {"install: a name before an id",
         [](World&) {},
         {"install", "zz.qel.c"},
         [](const World&) {
             // The text matches zz.qel.b's name before zz.qel.c's id, so zz.qel.b is installed and
             // shown by its name.
             return Expected{
                 0,
                 "zz.qel.c 1.0.0: installed\n",
                 "",
                 {{"done", Json::array({change("zz.qel.b", "zz.qel.c", {}, "1.0.0")})}}};
         },
         [](const World& w) {
             EXPECT_TRUE(state(w)["installed"].contains("zz.qel.b"));
             EXPECT_FALSE(state(w)["installed"].contains("zz.qel.c"));
         }},
        {"remove: a name before an id",
         [&](World& w) {
             ok(w, {"install", "zz.qel.b"});
             // Both products are installed, so the removal has to choose between them.
             ok(w, {"install", "C"});
         },
         {"remove", "zz.qel.c"},
         [](const World&) {
             // zz.qel.b goes, chosen by its name, and zz.qel.c stays.
             return Expected{0,
                             "b 1.0.0: removed\n",
                             "",
                             {{"done", Json::array({change("zz.qel.b", "b", "1.0.0", {})})}}};
         },
         [](const World& w) {
             EXPECT_FALSE(state(w)["installed"].contains("zz.qel.b"));
             EXPECT_TRUE(state(w)["installed"].contains("zz.qel.c"));
         }},
        {"remove offline: the text is the key",
         [&](World& w) {
             ok(w, {"install", "Syn"});
             // gone is destroyed when this step returns, leaving the run an address with no
             // service behind it.
             LoopbackService gone;
             w.env["QEL_VANTRY_SERVICE"] = gone.base_url();
         },
         {"remove", "syn"},
         [](const World&) {
             // syn matches no record's key (the record is zz.qel.syn), so nothing is removed and
             // the run exits 1.
             return Expected{1, "", "no product called syn (not installed)", {}};
         },
         [](const World& w) {
             EXPECT_TRUE(state(w)["installed"].contains("zz.qel.syn"));
             EXPECT_TRUE(fs::exists(w / "clap/Syn.clap"));
         }},
    };
    run_rows(rows);
}

// A path another product's record holds is refused to a product that does not hold it yet; one
// its own record holds is placed again, even where two records hold it.
TEST_F(Records, APathTwoRecordsHoldIsPlacedAgainByEither) {
    const std::vector<Row> rows = {
        {"a path that belongs to another product",
         [&](World& w) {
             ok(w, {"install", "Echo"});
         },
         {"install", "Shout"},
         [](const World& w) {
             // Echo's record holds Echo.clap, so Shout, which does not hold it yet, is refused.
             return Expected{1,
                             "",
                             "Shout can't be installed: " + path_text(w / "clap" / "Echo.clap") +
                                 " belongs to echo",
                             {}};
         },
         [](const World& w) { EXPECT_FALSE(state(w)["installed"].contains("zz.qel.shout")); }},
        {"two records of one path",
         [&](World& w) {
             ok(w, {"install", "Echo"});
             // Writes Shout's VST3 file so that the record below matches what is on disk.
             write_file(w / "vst3/Shout.vst3/x", "1.0.0");
             // Shout's record also claims Echo.clap, which Echo's record holds too.
             record(w, "zz.qel.shout", "1.0.0",
                    {w / "clap" / "Echo.clap", w / "vst3" / "Shout.vst3"});
         },
         {"update"},
         [](const World&) {
             return Expected{
                 0,
                 "Shout 1.0.0 \u2192 1.1.0\n",
                 "",
                 {{"done", Json::array({change("zz.qel.shout", "Shout", "1.0.0", "1.1.0")})}}};
         },
         [](const World& w) {
             // Shout's update places Echo.clap again with its own content, and Echo's record
             // stays.
             EXPECT_EQ(contents(w / "clap/Echo.clap"), "1.1.0");
             EXPECT_EQ(contents(w / "vst3/Shout.vst3/x"), "1.1.0");
             EXPECT_EQ(state(w)["installed"]["zz.qel.shout"]["version"], "1.1.0");
             EXPECT_TRUE(state(w)["installed"].contains("zz.qel.echo"));
         }},
    };
    run_rows(rows);
}

}  // namespace
}  // namespace vantry::testing
