// Texts of the index that the program turns into names on disk: versions and product names that
// would leave their folder or that the system refuses, archive entries that meet on one file, and
// the lengths of the names the program itself uses beside a destination.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "installer/fixture.hpp"
#include "installer/operations.hpp"
#include "installer/place.hpp"
#include "installer/self_update.hpp"
#include "installer/unpack.hpp"
#include "path_text.hpp"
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

// Versions that reach out of the staging folder as written, or that Windows refuses or reads as
// another name: "victim" is the folder beside the home, three levels above a staging folder.
const std::vector<std::string> hostile_pre_releases = {
    "x/../../../victim", "x\\..\\..\\..\\victim", "rc.", "rc ", "a?b", "a:b", "x/..", "x/y"};

// Whether the reader gives an accented name written composed and decomposed in one form: it
// does for names it converts from UTF-8 (ZIP's flagged names, pax records, and on Windows every
// name), not for names it hands over as their bytes.
bool accents_meet(ArchiveFormat format) {
    return format == ArchiveFormat::zip_utf8 || format == ArchiveFormat::pax_utf8 ||
           testing::windows_program;
}

class IndexNames : public testing::InstallerFixture {
  protected:
    IndexNames() {
        write_file(victim / "keep.txt", "mine");
        fs::create_directories(staging());
    }
    const Paths& paths() const { return installation.paths; }
    fs::path staging() const { return paths().home / "staging"; }
    std::vector<fs::path> placed_entries() const { return testing::placed_entries(paths()); }
    // Forgets every installed product and its files, so that the next case starts afresh.
    void forget_installed() {
        installation.state.installed.clear();
        ASSERT_TRUE(save_state(installation));
        for (const auto& folder :
             {paths().clap, paths().vst3, paths().presets, paths().apps, paths().content})
            (void)platform::remove_tree(folder);
    }
    // Whether the folder beside the home and the staging folder are as they were: nothing
    // deleted outside, nothing left inside.
    void expect_nothing_outside(const std::string& label) {
        EXPECT_TRUE(fs::exists(victim / "keep.txt")) << label;
        write_file(victim / "keep.txt", "mine");  // for the next case, should it be gone
        EXPECT_TRUE(!fs::exists(staging()) || fs::is_empty(staging())) << label;
        fs::remove_all(staging());  // each case starts afresh
        fs::create_directories(staging());
        const auto downloads = paths().home / "downloads";
        EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads)) << label;
    }
    const fs::path victim = dir / "victim";
};

// The program's own update stages under a name of its own when its version's text would not stay
// one plain name in the staging folder; the update goes on and nothing outside is touched.
TEST_F(IndexNames, SelfUpdateWithAnyVersionTextStaysInItsFolder) {
    auto& own = add_product("zz.qel.qel-vantry", "QEL Vantry", Kind::vantry);
    const auto target = dir / "programs/qel-vantry.exe";
    int round = 0;
    for (const auto& pre : hostile_pre_releases) {
        const std::string version = "0." + std::to_string(2 + round++) + ".0-" + pre;
        write_file(target, "running");
        add_version(own, version,
                    publish_zip("vantry-" + std::to_string(round) + ".zip",
                                {F::file("qel-vantry.exe", version)}));
        auto change = self_update(installation, target, "windows-x64");
        EXPECT_TRUE(change && *change)
            << version << ": " << (change ? "no change" : change.error().message());
        if (change && *change) {
            EXPECT_EQ((*change)->to, version);
            EXPECT_EQ(read_file(target), version);
        }
        expect_nothing_outside(version);
    }
}

// A product's staging folder takes a name of its own as well: versions of every kind of product,
// and plug-ins whose name with the version is a device name on Windows (which no folder of the
// user's carries), install, recorded under the version as the index writes it.
TEST_F(IndexNames, ProductsWithAnyVersionTextOrADeviceStemInstall) {
    struct Case {
        std::string name;
        Kind kind;
        std::string version;
    };
    std::vector<Case> cases;
    for (const auto& pre : hostile_pre_releases) {
        cases.push_back({"Verb", Kind::plugin, "1.0-" + pre});
        cases.push_back({"Tool", Kind::tool, "1.0-" + pre});
        cases.push_back({"Kit", Kind::content, "1.0-" + pre});
    }
    for (std::string name : {"Con.Verb", "AUX.Bus", "nul", "COM1", "Lpt9.Delay"})
        cases.push_back({name, Kind::plugin, "1.0.0"});

    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto label = c.name + " " + c.version;
        const auto id = "zz.qel.case" + std::to_string(i);
        auto& product = add_product(id, c.name, c.kind);
        product.folder = "kit";
        const auto file = "case" + std::to_string(i);
        add_version(product, c.version,
                    publish_zip(file + ".zip", {F::file(file + ".clap", c.version),
                                                F::file(file + ".txt", c.version)}));
        auto installed = install_release(installation, id, std::nullopt, win);
        EXPECT_TRUE(installed) << label << ": " << installed.error().message();
        if (!installed) {
            expect_nothing_outside(label);
            continue;
        }
        const auto placed = c.kind == Kind::plugin ? paths().clap / (file + ".clap")
                            : c.kind == Kind::tool ? paths().apps / "Tool" / (file + ".clap")
                                                   : paths().content / "kit" / (file + ".clap");
        EXPECT_EQ(read_file(placed), c.version) << label;
        EXPECT_EQ(saved_state()->installed.at(id).version, c.version) << label;
        expect_nothing_outside(label);
        forget_installed();
    }
}

// An app's name is the user's folder: a name that can't be one folder there is refused, naming
// the name and why, on every system; nothing is placed and nothing recorded.
TEST_F(IndexNames, AppNamesThatAreNoFolderAreRefusedSayingWhy) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Sub/Tool", "Sub/Tool holds /, which separates the folders of a path"},
        {"Sub\\Tool", "Sub\\Tool holds \\, which separates the folders of a path"},
        {"..", ".. names a folder that is there already"},
        {"C:Tool", "C:Tool holds :, which Windows reads as a drive or a stream"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [name, why] = cases[i];
        const auto id = "zz.qel.app" + std::to_string(i);
        add_version(add_product(id, name, Kind::app), "1.0",
                    publish_zip(id + ".zip", {F::file("tool.exe", "t")}));
        auto installed = install_release(installation, id, std::nullopt, win);
        EXPECT_FALSE(installed) << name;
        if (installed) continue;
        EXPECT_EQ(installed.error().message(),
                  "the product name " + name + " can't be used as a folder name: " + why);
        EXPECT_EQ(placed_entries(), std::vector<fs::path>{}) << name;
        EXPECT_FALSE(fs::exists(state_file()) && saved_state()->installed.contains(id)) << name;
        expect_nothing_outside(name);
    }
}

// Two entries of one archive whose names reach one file as the system finds it (letter case on
// Windows; the same name as the archive reader gives it, which is one form of an accented letter
// whichever the archive holds) fail the install before anything is placed, naming both; state.json
// is unchanged. A folder that an entry's path passes through is one of them: a file of its name
// fails the same way, in either order. Where the system keeps them apart, both are placed with
// their own bytes.
TEST_F(IndexNames, EntriesThatMeetOnOneFileFailNamingBoth) {
    const std::string composed = "Caf\u00e9.wav";
    const std::string decomposed = "Cafe\u0301.wav";
    struct Case {
        Kind kind;
        std::string first;
        std::string second;
        bool meet;  // on this system, as the reader gives the names
    };
    const bool windows = testing::windows_program;
    const std::vector<Case> cases = {
        {Kind::content, "A.wav", "a.wav", windows},
        {Kind::plugin, "Foo.clap", "foo.clap", windows},
        {Kind::content, "\u0411\u0430\u0440\u0430\u0431\u0430\u043d.wav",
         "\u0431\u0430\u0440\u0430\u0431\u0430\u043d.wav", windows},
        {Kind::content, "Kit/Snare.wav", "KIT/snare.wav", windows},
        // Letters beyond the Basic Multilingual Plane keep their case on NTFS: Deseret's 𐐨 and 𐐀.
        {Kind::content, "\U00010428.wav", "\U00010400.wav", false},
        {Kind::content, "\U00010428/a.wav", "\U00010400", false},
        {Kind::content, "same.wav", "same.wav", true},
        // A file and the folder another entry's path implies.
        {Kind::content, "kit", "kit/a.wav", true},
        {Kind::content, "kit/a.wav", "kit", true},
        {Kind::content, "kit", "KIT/a.wav", windows},
        {Kind::content, "KIT/a.wav", "kit", windows},
        {Kind::content, "Kit/a/b.wav", "kit/A", windows},
        {Kind::content, "\u0411\u0430\u0440\u0430\u0431\u0430\u043d",
         "\u0431\u0430\u0440\u0430\u0431\u0430\u043d/a.wav", windows},
    };
    int n = 0;
    // Names written as UTF-8 in every form archives carry them, whatever the code page.
    for (auto format : {ArchiveFormat::zip_utf8, ArchiveFormat::zip_unflagged,
                        ArchiveFormat::pax_utf8, ArchiveFormat::gnu_tar_utf8}) {
        auto all = cases;
        all.push_back({Kind::content, composed, decomposed, accents_meet(format)});
        for (const auto& c : all) {
            const auto label = std::to_string(int(format)) + ": " + c.first + " " + c.second;
            const auto id = "zz.qel.meet" + std::to_string(n++);
            auto& product = add_product(id, "Meet", c.kind);
            product.folder = "meet" + std::to_string(n);
            const auto file = id + (testing::is_zip(format) ? ".zip" : ".tar.gz");
            std::vector<ArchiveEntry> entries = {
                F::file(c.first, "first"), F::file(c.second, "second"), F::file("pad.txt", "pad")};
            if (c.kind == Kind::plugin) entries.push_back(F::file("Pad.vst3/x", "pad"));
            add_version(product, "1.0", publish(file, testing::build_archive(format, entries)));
            auto before = placed_entries();
            auto state_before = fs::exists(state_file()) ? read_file(state_file()) : "";

            auto installed = install_release(installation, id, std::nullopt, win);
            if (!c.meet) {
                EXPECT_TRUE(installed) << label << ": " << installed.error().message();
                if (installed) {
                    EXPECT_EQ(saved_state()->installed.at(id).paths.size(), 3u) << label;
                }
                forget_installed();
                continue;
            }
            EXPECT_FALSE(installed) << label;
            if (installed) {
                forget_installed();
                continue;
            }
            // The names as the reader gave them: one form of the accented name.
            const auto second = c.second == decomposed ? c.first : c.second;
            EXPECT_EQ(installed.error().message(), "the archive can't be unpacked: " + c.first +
                                                       " (entry 1) and " + second +
                                                       " (entry 2) would be one file")
                << label;
            EXPECT_EQ(placed_entries(), before) << label;
            EXPECT_EQ(fs::exists(state_file()) ? read_file(state_file()) : "", state_before)
                << label;
            expect_nothing_outside(label);
        }
    }
}

// Two entries that meet only as folders are one folder, which both fill; an entry that comes
// again in a later archive of the same build still replaces the earlier one.
TEST_F(IndexNames, FoldersThatMeetAreOneFolder) {
    std::vector<ArchiveEntry> entries = {F::folder("Kit/"), F::folder("Kit/"),
                                         F::file("Kit/a.wav", "a"), F::file("Kit/b.wav", "b")};
    if (testing::windows_program) entries.push_back(F::file("KIT/c.wav", "c"));
    auto archive = dir / "folders.zip";
    testing::write_archive(archive, ArchiveFormat::zip, entries);
    auto unpacked = unpack_archive(archive, dir / "out");
    ASSERT_TRUE(unpacked) << unpacked.error().message();
    EXPECT_EQ(read_file(dir / "out/Kit/b.wav"), "b");
    if (testing::windows_program) {
        EXPECT_EQ(read_file(dir / "out/Kit/c.wav"), "c");
    }
}

// A destination is judged by the longest name the program gives it there: "<dest>.qel-new" while
// it comes in, "<dest>.qel-old" once replaced. With Windows' 259 characters, a path of the user's
// that leaves room for those 8 is placed (and replaced again, its backup swept); one character
// more is refused naming that path as the user will see it and the length it must keep to,
// nothing placed. Linux takes them all.
TEST_F(IndexNames, LengthsCountTheNamesBesideTheDestination) {
    constexpr size_t limit = 259;
    const size_t ending = std::string(".qel-new").size();
    enum class Where { content_file, bundle_file, clap_file, app_file };
    struct Case {
        Where where;
        size_t length;  // of the longest path the product places
    };
    const std::vector<Case> cases = {
        {Where::content_file, limit - ending},
        {Where::content_file, limit - ending + 1},
        {Where::content_file, limit},
        {Where::bundle_file, limit - ending},
        {Where::bundle_file, limit - ending + 1},
        {Where::bundle_file, limit},
        {Where::clap_file, limit - ending},
        {Where::clap_file, limit - ending + 1},
        {Where::clap_file, limit},
        {Where::app_file, limit - ending},
        {Where::app_file, limit - ending + 1},
        {Where::app_file, limit},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto id = "zz.qel.long" + std::to_string(i);
        const auto label = id + " " + std::to_string(c.length);
        const Kind kind = c.where == Where::content_file ? Kind::content
                          : c.where == Where::app_file   ? Kind::tool
                                                         : Kind::plugin;
        auto& product = add_product(id, "L" + std::to_string(i), kind);
        product.folder = "l" + std::to_string(i);
        fs::path base;  // the folder the longest file goes in, and its path in the archive
        std::string prefix, ending_of_name;
        switch (c.where) {
            case Where::content_file:
                base = paths().content / *product.folder;
                break;
            case Where::bundle_file:
                base = paths().vst3 / "L.vst3";
                prefix = "L.vst3/";
                break;
            case Where::clap_file:
                base = paths().clap;
                ending_of_name = ".clap";
                break;
            case Where::app_file:
                base = paths().apps / product.name;
        }
        const auto base_length = path_text(base).size() + 1;
        ASSERT_LT(base_length + 10, c.length);
        const std::string name =
            std::string(c.length - base_length - ending_of_name.size(), 'f') + ending_of_name;
        std::vector<ArchiveEntry> entries = {F::file(prefix + name, "f")};
        if (c.where == Where::bundle_file) entries.push_back(F::file("L.clap", "l"));
        if (c.where == Where::clap_file) entries.push_back(F::file("readme.txt", "r"));
        add_version(product, "1.0", publish_zip(id + ".zip", entries));
        // A bundle or an app is placed whole, a content or CLAP file by itself.
        const bool whole = c.where == Where::bundle_file || c.where == Where::app_file;
        const auto placed = whole ? base : base / name;
        auto before = placed_entries();

        auto installed = install_release(installation, id, std::nullopt, win);
        if (testing::windows_program && c.length > limit - ending) {
            EXPECT_FALSE(installed) << label;
            if (installed) {
                forget_installed();
                continue;
            }
            EXPECT_EQ(installed.error().message(),
                      product.name + " can't be installed: " + path_text(base / name) +
                          " is longer than the 251 characters QEL Vantry can place on Windows")
                << label;
            EXPECT_EQ(placed_entries(), before) << label;
            continue;
        }
        ASSERT_TRUE(installed) << label << ": " << installed.error().message();
        EXPECT_EQ(read_file(base / name), "f") << label;
        // Once more: the installed entry is moved aside under its backup name and swept.
        auto again = install_release(installation, id, std::string("1.0"), win);
        ASSERT_TRUE(again) << label << ": " << again.error().message();
        EXPECT_EQ(read_file(base / name), "f") << label;
        EXPECT_FALSE(fs::exists(leftover_name(placed))) << label;
        forget_installed();
    }
}

// A relative path of `units` characters (UTF-16 code units, as Windows counts them) of the letter
// given, in folders short enough for any file system's name limit.
std::string path_of_length(size_t units, const std::string& letter) {
    std::string path;
    size_t in_name = 0;
    for (size_t i = 0; i < units; ++i) {
        // A separator after every 60 letters, never first or last.
        if (in_name == 60 && i + 1 < units) {
            path += '/';
            in_name = 0;
            continue;
        }
        path += letter;
        ++in_name;
    }
    return path;
}

// The folder joined with each name of a relative path, as the program joins them.
fs::path joined(fs::path folder, const std::string& relative) {
    size_t start = 0;
    for (;;) {
        const auto end = relative.find('/', start);
        folder /= path_from_text(relative.substr(start, end - start));
        if (end == std::string::npos) return folder;
        start = end + 1;
    }
}

// The characters of a path as Windows counts them: UTF-16 code units.
size_t units_of(const fs::path& path) {
    size_t units = 0;
    for (unsigned char byte : path_text(path)) {
        if ((byte & 0xc0) != 0x80) ++units;  // the first byte of a character
        if (byte >= 0xf0) ++units;           // beyond the first plane: two units
    }
    return units;
}

// Lengths are judged from the names the archive gives, not from a listing of what was unpacked:
// a listing of a folder whose path passed the old limit of 260 characters read the folder the
// program was started in instead. So the program is started here from a folder holding a file of
// its own, and folders that pass 260 characters in the staging folder (inside a bundle, an app, a
// long top folder of content) are placed as the archive names them when their files fit at the
// destination, and refused naming their own destination when they do not. Names in Cyrillic and
// Japanese count as the characters Windows counts, under every code page.
TEST_F(IndexNames, LengthsAreJudgedFromTheArchiveWhereverTheProgramStarts) {
    const auto started_in = dir / "started here";
    write_file(started_in / "NOT-IN-ANY-ARCHIVE.txt", "not mine");
    const auto was = fs::current_path();
    fs::current_path(started_in);
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{was};

    constexpr size_t fits = 251;  // at the destination, leaving room for ".qel-new"
    enum class Where { bundle, app, content_top };
    struct Case {
        Where where;
        std::string letter;
        size_t length;  // of the destination of the deepest folder, which holds a file `letter`
    };
    const std::vector<Case> cases = {
        {Where::bundle, "b", fits - 2},      {Where::bundle, "\u0436", fits - 2},
        {Where::bundle, "\u97f3", fits - 1}, {Where::app, "a", fits - 2},
        {Where::app, "\u0436", fits - 1},    {Where::app, "\u97f3", fits - 2},
        {Where::content_top, "\u0436", 0},   {Where::content_top, "\u97f3", 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto id = "zz.qel.deep" + std::to_string(i);
        const auto label = id + " " + c.letter + " " + std::to_string(c.length);
        const Kind kind = c.where == Where::bundle ? Kind::plugin
                          : c.where == Where::app  ? Kind::tool
                                                   : Kind::content;
        auto& product = add_product(id, "D" + std::to_string(i), kind);
        product.folder = "d";
        std::vector<ArchiveEntry> entries;
        fs::path placed;         // the deepest file's destination
        std::string in_archive;  // and its name in the archive
        switch (c.where) {
            case Where::bundle: {
                const auto base = paths().vst3 / "D.vst3" / "Contents";
                const auto deep =
                    path_of_length(c.length - units_of(base) - 1, c.letter) + "/" + c.letter;
                in_archive = "D.vst3/Contents/" + deep;
                placed = joined(base, deep);
                entries = {F::file("D.clap", "clap"), F::folder("D.vst3/"),
                           F::file("D.vst3/Contents/info.txt", "info"),
                           F::file(in_archive, "deep")};
                break;
            }
            case Where::app: {
                const auto base = paths().apps / product.name / "bin";
                in_archive = "bin/" + path_of_length(c.length - units_of(base) - 1, c.letter) +
                             "/" + c.letter;
                placed = joined(paths().apps / product.name, in_archive);
                entries = {F::file("tool.exe", "tool"), F::file(in_archive, "deep")};
                break;
            }
            case Where::content_top: {
                // The top folder alone passes the old limit in the staging folder; the content
                // goes in without it.
                const std::string top(230, 'T');
                in_archive = top + "/kit/" + c.letter + ".wav";
                placed = paths().content / "d" / "kit" / path_from_text(c.letter + ".wav");
                entries = {F::folder(top + "/"), F::file(top + "/read me.txt", "r"),
                           F::file(in_archive, "deep")};
                break;
            }
        }
        const bool too_long = c.where != Where::content_top && units_of(placed) > fits;
        ASSERT_EQ(c.where == Where::content_top || units_of(placed) == c.length + 2, true) << label;
        const auto staged = joined(paths().home / "staging" / (product.name + "-1.0"), in_archive);
        ASSERT_GT(units_of(staged.parent_path()), 260u) << label;
        add_version(product, "1.0",
                    publish(id + ".zip", testing::build_archive(ArchiveFormat::zip_utf8, entries)));
        auto before = placed_entries();

        auto installed = install_release(installation, id, std::nullopt, win);
        if (testing::windows_program && too_long) {
            EXPECT_FALSE(installed) << label;
            if (!installed) {
                EXPECT_EQ(installed.error().message(),
                          product.name + " can't be installed: " + path_text(placed) +
                              " is longer than the 251 characters QEL Vantry can place on Windows")
                    << label;
            }
            EXPECT_EQ(placed_entries(), before) << label;
            forget_installed();
            expect_nothing_outside(label);
            continue;
        }
        ASSERT_TRUE(installed) << label << ": " << installed.error().message();
        EXPECT_EQ(read_file(placed), "deep") << label;
        // Everything placed is the archive's: nothing of the folder the program started in.
        for (const auto& entry : placed_entries())
            EXPECT_NE(path_text(entry.filename()), "NOT-IN-ANY-ARCHIVE.txt") << label;
        const auto saved = saved_state();
        ASSERT_TRUE(saved) << label;
        if (c.where == Where::content_top) {
            EXPECT_EQ(saved->installed.at(id).paths.size(), 2u) << label;
            EXPECT_EQ(read_file(paths().content / "d" / "read me.txt"), "r") << label;
        }
        EXPECT_EQ(read_file(started_in / "NOT-IN-ANY-ARCHIVE.txt"), "not mine") << label;
        forget_installed();
        expect_nothing_outside(label);
    }
}

}  // namespace
}  // namespace vantry
