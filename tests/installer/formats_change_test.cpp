/*
 * Tests change_formats, which switches the installed plug-in formats between CLAP and VST3, along
 * with formats_to_bring and format_of_recorded_path. FormatsChangeTest publishes two plug-ins,
 * Bass and Keys, each with one archive holding a CLAP file, a control map, a VST3 bundle and
 * presets, and installs both in most tests. recorded_formats reads the saved state and reports,
 * per product, which formats its recorded paths fall under, while checking that every recorded
 * path exists and every entry in the CLAP and VST3 folders is recorded. The sequence test alters
 * the service, the index or the stored state step by step, runs choose or install commands, and
 * compares the error, the reported products, the archives fetched, the stored choice and the
 * recorded files after each one.
 */
#include "installer/formats_change.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/fixture.hpp"
#include "installer/operations.hpp"
#include "installer/pending_reinstalls.hpp"
#include "installer/place.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using F = ArchiveEntry;

// Each test starts with "zz.qel.bass" and "zz.qel.keys" published at version 1.0, with nothing
// installed yet.
class FormatsChangeTest : public testing::InstallerFixture {
  protected:
    FormatsChangeTest() {
        for (std::string name : {"Bass", "Keys"}) {
            auto id = "zz.qel." + name;
            // ::tolower on each character turns "zz.qel.Bass" into "zz.qel.bass"; the capitalized
            // name stays as the product's index name.
            std::transform(id.begin(), id.end(), id.begin(), ::tolower);
            auto& p = add_product(id, name, Kind::plugin);
            // The bytes are stored first and then published, so the map holds exactly what the
            // service serves.
            auto& bytes = archives[id + ".zip"];
            bytes = build_archive(
                testing::ArchiveFormat::zip,
                {F::file(name + ".clap", "c"), F::file(name + ".control-map.json", "m"),
                 F::file(name + ".vst3/x", "v"), F::file(name + ".presets/p", "p")});
            add_version(p, "1.0", publish(id + ".zip", bytes));
        }
    }
    // Keyed by archive file name, so "offer" and each sequence's restore can serve an archive
    // again after "lose" removed it.
    std::map<std::string, std::string> archives;  // as served
    const Paths& paths() const { return installation.paths; }
    // Both are installed with whatever formats the stored choice holds at that moment; an ASSERT
    // here returns from this helper only, not from the calling test.
    void install_both() {
        ASSERT_TRUE(install_release(installation, "zz.qel.bass", std::nullopt, win));
        ASSERT_TRUE(install_release(installation, "zz.qel.keys", std::nullopt, win));
    }

    // The formats each product's record holds files of, as "bass:clap+vst3 keys:-", after
    // checking that every recorded path stands and that nothing unrecorded stands in the plug-in
    // folders.
    std::string recorded_formats() {
        auto state = saved_state();
        EXPECT_TRUE(state);
        if (!state) return {};
        std::vector<fs::path> recorded;
        std::string text;
        for (const auto& [id, record] : state->installed) {
            std::string formats;
            // A format counts when any recorded path of the product lies below that format's
            // folder.
            for (auto [format, folder] :
                 {std::pair{"clap", paths().clap}, std::pair{"vst3", paths().vst3}}) {
                bool has = false;
                for (const auto& path : record.paths) {
                    // Runs once per format, so each recorded path is checked twice; a missing one
                    // fails the test but still counts toward the format.
                    EXPECT_TRUE(fs::exists(path)) << path;
                    has |= path_is_below(path, folder);
                }
                if (has) formats += (formats.empty() ? "" : "+") + std::string(format);
            }
            recorded.insert(recorded.end(), record.paths.begin(), record.paths.end());
            // substr(7) drops the seven characters of "zz.qel.", so "zz.qel.bass" is reported as
            // "bass", and a product with neither format shows "-".
            text +=
                (text.empty() ? "" : " ") + id.substr(7) + ":" + (formats.empty() ? "-" : formats);
        }
        // Only entries directly in each folder are checked, and a folder not yet made is skipped.
        for (const auto* folder : {&paths().clap, &paths().vst3}) {
            if (!fs::exists(*folder)) continue;
            for (const auto& e : fs::directory_iterator(*folder))
                EXPECT_NE(std::find(recorded.begin(), recorded.end(), e.path()), recorded.end())
                    << "unrecorded " << e.path();
        }
        return text;
    }
};

TEST_F(FormatsChangeTest, FirstChoiceDropsTheOtherFormatWithoutIndex) {
    install_both();
    // Dropping a format must work from the records alone, so the index is taken away first.
    installation.index.reset();
    auto changes = change_formats(installation, {Format::vst3}, win);
    ASSERT_TRUE(changes) << changes.error().message();
    // Each product is reported once, going from 1.0 to 1.0, since only its files change.
    EXPECT_EQ(*changes, (std::vector<Change>{{"zz.qel.bass", "bass", "1.0", "1.0"},
                                             {"zz.qel.keys", "keys", "1.0", "1.0"}}));
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.clap"));
    // The control map goes with the CLAP file, as both belong to that format.
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.control-map.json"));
    EXPECT_TRUE(fs::exists(paths().vst3 / "Bass.vst3/x"));
    EXPECT_TRUE(fs::exists(paths().presets / "zz.qel.bass/factory/Bass.presets"));
    // The record keeps the presets and the VST3 bundle, with the CLAP paths removed.
    EXPECT_EQ(installation.state.installed.at("zz.qel.bass").paths,
              (std::vector<fs::path>{paths().presets / "zz.qel.bass/factory/Bass.presets",
                                     paths().vst3 / "Bass.vst3"}));
    EXPECT_EQ(*saved_state(), installation.state);
    EXPECT_EQ(installation.state.formats, std::vector<Format>{Format::vst3});
}

// What a choice brings: what it adds to the stored choice, and what an unfinished earlier
// addition still owes, when the choice holds it.
TEST_F(FormatsChangeTest, FormatsToBring) {
    using V = std::vector<Format>;
    // Cases: no stored choice brings nothing; duplicates in a choice collapse, so clap then
    // clap,vst3,vst3 brings vst3 once; an empty stored choice brings all of clap; a pending vst3
    // is owed only while the choice holds vst3, and brought once when also newly added.
    const V clap{Format::clap}, vst3{Format::vst3}, both{Format::clap, Format::vst3};
    struct Case {
        std::optional<V> stored;
        std::optional<V> pending;
        V choice;
        V brought;
    } cases[] = {
        {std::nullopt, std::nullopt, both, {}},
        {std::nullopt, std::nullopt, vst3, {}},
        {clap, std::nullopt, {Format::vst3, Format::clap, Format::vst3}, vst3},
        {clap, std::nullopt, clap, {}},
        {V{}, std::nullopt, clap, clap},
        {vst3, std::nullopt, clap, clap},
        {both, vst3, both, vst3},
        {both, vst3, clap, {}},
        {both, vst3, vst3, vst3},
        {clap, vst3, both, vst3},
    };
    for (const auto& c : cases) {
        installation.state.formats = c.stored;
        // Pending reinstalls from the previous case are cleared, so each case sees only its own.
        ASSERT_TRUE(clear_pending_reinstalls(paths().home));
        if (c.pending) {
            // The pending record names the formats still owed and the products that owe them.
            ASSERT_TRUE(save_pending_reinstalls(paths().home, {*c.pending, {"zz.qel.bass"}}));
        }
        EXPECT_EQ(formats_to_bring(installation, c.choice), c.brought)
            << ::testing::PrintToString(c.stored) << " " << ::testing::PrintToString(c.choice);
    }
}

// One step of a sequence: what changes around the program, or a command it runs.
struct Step {
    std::string action;   // "choose clap,vst3", "install keys", "lose keys", "offer keys",
                          // "unlist keys", "relist keys", "store clap", "offline", "online"
    std::string error;    // a part of the command's error text; empty: it succeeds
    std::string report;   // the reported products, as "Bass keys" (index name or short id)
    std::string fetched;  // the archives downloaded, as "bass keys"
    std::string stored;   // the stored choice afterwards, as "clap,vst3"
    std::string files;    // what the records hold afterwards (recorded_formats)
};

// A change around the program: it runs nothing.
Step happen(std::string what) {
    // Only the action is set: the loop goes on past these steps before any field below is
    // compared.
    Step step;
    step.action = std::move(what);
    return step;
}

struct Sequence {
    std::string name;
    std::string start;  // the stored choice the plug-ins are installed with
    std::vector<Step> steps;
};

// The stored choice in the state file must match the in-memory choice and the recorded files after
// every command, failed or not.
TEST_F(FormatsChangeTest, TheStoredChoiceAlwaysDescribesTheFiles) {
    // A removed archive makes the service answer 404, and the error text carries it.
    const std::string not_found = "404";
    // Part of the error text when a format is to be added while the index is held back.
    const std::string offline = "the vantry has not read the index yet";
    const std::vector<Sequence> sequences = {
        {"a failed addition that also drops a format is finished by the same choice",
         "vst3",
         {
             happen("lose keys"),
             {"choose clap", not_found, "", "bass keys", "clap", "bass:clap keys:-"},
             {"install keys", not_found, "", "keys", "clap", "bass:clap keys:-"},
             happen("offer keys"),
             {"choose clap", "", "Keys", "keys", "clap", "bass:clap keys:clap"},
             {"choose clap", "", "", "", "clap", "bass:clap keys:clap"},
         }},
        {"a failed addition leaves nothing behind once the format is dropped again",
         "clap",
         {
             happen("lose keys"),
             {"choose clap,vst3", not_found, "", "bass keys", "clap,vst3",
              "bass:clap+vst3 keys:clap"},
             {"choose clap", "", "bass", "", "clap", "bass:clap keys:clap"},
             happen("offer keys"),
             {"choose clap", "", "", "", "clap", "bass:clap keys:clap"},
         }},
        {"a failed addition resumed by another choice installs only what that choice lacks",
         "clap",
         {
             happen("lose keys"),
             {"choose clap,vst3", not_found, "", "bass keys", "clap,vst3",
              "bass:clap+vst3 keys:clap"},
             happen("offer keys"),
             {"choose vst3", "", "bass Keys", "keys", "vst3", "bass:vst3 keys:vst3"},
         }},
        {"an install after a failed addition takes the stored choice",
         "vst3",
         {
             happen("lose keys"),
             {"choose clap", not_found, "", "bass keys", "clap", "bass:clap keys:-"},
             happen("offer keys"),
             {"install keys", "", "Keys", "keys", "clap", "bass:clap keys:clap"},
         }},
        {"adding a format offline stores it and is finished once online",
         "vst3",
         {
             happen("offline"),
             {"choose clap,vst3,clap", offline, "", "", "clap,vst3", "bass:vst3 keys:vst3"},
             happen("online"),
             {"choose vst3,clap", "", "Bass Keys", "bass keys", "clap,vst3",
              "bass:clap+vst3 keys:clap+vst3"},
         }},
        {"a plug-in the index no longer offers stops the addition there",
         "vst3",
         {
             happen("unlist bass"),
             {"choose clap,vst3", "Bass 1.0", "", "", "clap,vst3", "bass:vst3 keys:vst3"},
             happen("relist bass"),
             {"choose clap,vst3", "", "Bass Keys", "bass keys", "clap,vst3",
              "bass:clap+vst3 keys:clap+vst3"},
         }},
        {"files of a format the stored choice lacks go when that format is left out",
         "",
         {
             happen("store clap"),  // as an older version left it after a failed addition
             {"choose clap", "", "bass keys", "", "clap", "bass:clap keys:clap"},
         }},
        {"switching formats lists each plug-in once",
         "vst3",
         {
             {"choose clap", "", "Bass Keys", "bass keys", "clap", "bass:clap keys:clap"},
         }},
        {"dropping a format needs no index",
         "",
         {
             happen("offline"),
             {"choose vst3", "", "bass keys", "", "vst3", "bass:vst3 keys:vst3"},
         }},
    };

    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Each sequence starts from empty folders and an empty record, then installs both plug-ins
        // with its own start choice.
        fs::remove_all(dir.path());
        fs::create_directories(paths().home);
        installation.state.installed.clear();
        installation.state.formats = parse_formats(sequence.start);
        install_both();
        // Holds the index while a sequence is "offline".
        std::optional<Index> unread;
        // Puts back a held index and every archive, so the next sequence starts with a full
        // service; an unlisted version is not put back here, and each sequence relists its own.
        auto restore = [&] {
            if (unread) installation.index = std::move(unread);
            for (const auto& [file, bytes] : archives) service.put(file, bytes);
        };

        for (const auto& step : sequence.steps) {
            SCOPED_TRACE(step.action);
            // For "offline" there is no space, so the operand is empty and id is just the prefix,
            // unused by those verbs.
            auto space = step.action.find(' ');
            auto verb = step.action.substr(0, space);
            auto operand = space == std::string::npos ? "" : step.action.substr(space + 1);
            auto id = "zz.qel." + operand;
            // Requests are cleared before each step, so fetched lists only this command's
            // downloads.
            service.clear_requests();
            Result<std::vector<Change>> done = std::vector<Change>{};
            if (verb == "lose") {
                service.remove(id + ".zip");
                continue;
            } else if (verb == "offer") {
                service.put(id + ".zip", archives.at(id + ".zip"));
                continue;
            } else if (verb == "unlist" || verb == "relist") {
                // Renaming the first version to "2.0" leaves the installed 1.0 unoffered; "relist"
                // sets it back to "1.0".
                product(id).versions.front().version = verb == "unlist" ? "2.0" : "1.0";
                continue;
            } else if (verb == "store") {
                installation.state.formats = parse_formats(operand);
                // The choice is written straight to the state file, with no files changed to match
                // it.
                ASSERT_TRUE(save_state(installation));
                continue;
            } else if (verb == "offline") {
                // A moved-from std::optional stays engaged, so the index must also be reset for
                // the program to see none.
                unread = std::move(installation.index);
                installation.index.reset();
                continue;
            } else if (verb == "online") {
                installation.index = std::move(unread);
                unread.reset();
                continue;
            } else if (verb == "install") {
                done = install_products(installation, id, win);
            } else {
                // Any other verb is a choice; parse_formats reads the comma list, duplicates
                // included as in "clap,vst3,clap".
                done = change_formats(installation, *parse_formats(operand), win);
            }

            if (step.error.empty()) {
                ASSERT_TRUE(done) << done.error().message();
                std::string report;
                // Product names joined by spaces, in the order change_formats returns them.
                for (const auto& change : *done)
                    report += (report.empty() ? "" : " ") + change.name;
                EXPECT_EQ(report, step.report);
                if (verb == "choose") {
                    // A successful choice must finish or drop all pending work.
                    EXPECT_FALSE(load_pending_reinstalls(paths().home)) << "nothing is pending";
                }
            } else {
                ASSERT_FALSE(done);
                // Only a part of the message is compared, so the expected text can be short.
                EXPECT_NE(done.error().message().find(step.error), std::string::npos)
                    << done.error().message();
            }
            std::string fetched;
            for (const auto& request : service.requests())
                fetched +=
                    (fetched.empty() ? "" : " ") + request.path.substr(7, request.path.size() - 11);
            EXPECT_EQ(fetched, step.fetched);
            // The choice read back from the state file must be set, equal the step's, and equal
            // the in-memory one.
            auto stored = saved_state()->formats;
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, *parse_formats(step.stored));
            EXPECT_EQ(installation.state.formats, stored);
            EXPECT_EQ(recorded_formats(), step.files);
        }
        restore();
    }
}

// Of the products the index no longer lists, the plug-ins stay listed and are named, told by
// their records: here one left with its presets alone once its VST3 files went. Content is not.
TEST_F(FormatsChangeTest, OnlyUnlistedPluginsStayListed) {
    // A content product, installed alongside the plug-ins, that a format change must not name once
    // unlisted.
    auto& loops = add_product("zz.qel.loops", "Loops", Kind::content);
    loops.folder = "Loops";
    add_version(loops, "1.0", publish_zip("loops.zip", {F::file("a.wav", "w")}));
    // Everything is installed as VST3 only, so choosing CLAP has to download every plug-in again.
    installation.state.formats = std::vector<Format>{Format::vst3};
    install_both();
    ASSERT_TRUE(install_release(installation, "zz.qel.loops", std::nullopt, win));
    // Only Keys stays in the index, so Bass and Loops are both unlisted.
    std::erase_if(installation.index->products,
                  [](const Product& p) { return p.id != "zz.qel.keys"; });

    auto changed = change_formats(installation, {Format::clap}, win);
    ASSERT_FALSE(changed);
    // The error names Bass alone, in its short id as it is no longer in the index, and Loops does
    // not appear.
    EXPECT_EQ(changed.error().message(),
              "bass 1.0 is no longer offered, so it can't be installed again; bass still lacks "
              "CLAP: choose the formats without CLAP, or remove it");
    // The VST3 bundle still goes, as the choice lacks it, leaving Bass's presets alone in its
    // record.
    EXPECT_EQ(installation.state.installed.at("zz.qel.bass").paths,
              std::vector<fs::path>{paths().presets / "zz.qel.bass/factory/Bass.presets"});
    // Keys, still listed, gets its CLAP file despite Bass failing.
    EXPECT_TRUE(fs::exists(paths().clap / "Keys.clap"));
    // The owed CLAP for Bass is kept pending, to be finished by a later choice.
    EXPECT_EQ(load_pending_reinstalls(paths().home),
              (PendingReinstalls{{Format::clap}, {"zz.qel.bass"}}));
}

}  // namespace
}  // namespace vantry

namespace vantry {
namespace {

// The format a recorded path was placed for: the deepest managed folder it lies below decides;
// where that folder serves two purposes, or the path lies outside them all, its ending does.
TEST(FormatOfRecordedPath, DeepestFolderThenEnding) {
    // A root that only builds the paths, which the cases never look up on disk.
    const fs::path s = "/s";
    struct Case {
        fs::path clap, vst3, path;
        std::optional<Format> format;
    };
    // Cases: a folder inside the other (p and p/VST3) makes the deeper one decide; one folder for
    // both formats, or a path outside them, leaves it to the ending, a control map counting as
    // CLAP; any other file there, or a preset, has no format.
    const Case cases[] = {
        {s / "clap", s / "vst3", s / "clap/A.clap", Format::clap},
        {s / "clap", s / "vst3", s / "clap/A.control-map.json", Format::clap},
        {s / "clap", s / "vst3", s / "vst3/A.vst3", Format::vst3},
        {s / "p", s / "p/VST3", s / "p/VST3/A.vst3", Format::vst3},
        {s / "p", s / "p/VST3", s / "p/A.clap", Format::clap},
        {s / "p/CLAP", s / "p", s / "p/CLAP/A.clap", Format::clap},
        {s / "p/CLAP", s / "p", s / "p/A.vst3", Format::vst3},
        {s / "p", s / "p", s / "p/A.vst3", Format::vst3},
        {s / "p", s / "p", s / "p/A.control-map.json", Format::clap},
        {s / "p", s / "p", s / "p/readme.txt", std::nullopt},
        {s / "clap", s / "vst3", s / "presets/zz.qel.a/factory/A.presets", std::nullopt},
        {s / "clap", s / "clap/presets", s / "clap/presets/A.vst3", Format::vst3},
        {s / "moved", s / "vst3", s / "clap/A.clap", Format::clap},
        {s / "moved", s / "vst3", s / "clap/A.vst3", Format::vst3},
        {s / "moved", s / "vst3", s / "elsewhere/notes.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the CLAP and VST3 folders change from case to case.
        Paths paths{s / "home", c.clap, c.vst3, s / "presets", s / "apps", s / "content", {}};
        EXPECT_EQ(format_of_recorded_path(paths, c.path), c.format) << c.path;
    }
}

}  // namespace
}  // namespace vantry
