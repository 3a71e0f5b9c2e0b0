/*
 * Tests how the installer's state record is written as JSON text, read back, and loaded from a
 * home folder. write_state gives a fixed indented layout with products in id order, parse_state
 * accepts only text that meets strict rules, and the two round-trip to an equal State. load_state
 * reads state.json, falls back to state.json.previous when the current text is not a state, moves
 * such text aside to state.json.broken when no copy can be used, and fails with an I/O error
 * naming the file when a file is there but cannot be read.
 */
#include "state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "path_text.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// With only install_id set, last_sequence is written as null, installed as an empty object, and
// the unset formats key is left out entirely.
TEST(StateFile, AFreshStateIsWrittenInFiveLines) {
    State s;
    s.install_id = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(write_state(s),
              "{\n  \"install_id\": \"0123456789abcdef0123456789abcdef\",\n"
              "  \"last_sequence\": null,\n  \"installed\": {}\n}");
}

TEST(StateFile, WritesProductsInIdOrderWithTheirPaths) {
    State s;
    s.install_id = "id";
    // 18446744073709551615 is the largest 64-bit unsigned value, so this checks that last_sequence
    // is written digit for digit.
    s.last_sequence = 18446744073709551615ull;
    // b is inserted before a but written after it, so the output follows id order, not insertion
    // order; the backslashes and the tab come out as JSON escapes.
    s.installed["zz.qel.b"] = {"1.0", true, {"C:\\CLAP\\QEL\\B.clap", "tab\there"}};
    s.installed["zz.qel.a"] = {"2.0-beta", false, {}};
    // Formats, unlike products, keep the order given: vst3 before clap.
    s.formats = std::vector<Format>{Format::vst3, Format::clap};
    EXPECT_EQ(write_state(s), R"({
  "install_id": "id",
  "last_sequence": 18446744073709551615,
  "installed": {
    "zz.qel.a": {
      "version": "2.0-beta",
      "kept": false,
      "paths": []
    },
    "zz.qel.b": {
      "version": "1.0",
      "kept": true,
      "paths": [
        "C:\\CLAP\\QEL\\B.clap",
        "tab\there"
      ]
    }
  },
  "formats": [
    "vst3",
    "clap"
  ]
})");
    // Parsing the written text gives back an equal State, so every field that is written is also
    // read.
    EXPECT_EQ(parse_state(write_state(s)), s);
}

// Thousands of products, given in reverse: the same layout member by member, in id order.
TEST(StateFile, WritesManyProductsInTheSameLayout) {
    State s;
    s.install_id = "id";
    std::string members;
    // Ids run from p102000 down to p100001, the reverse of id order; kept is true on even i, and
    // each product's second path holds a non-ASCII letter that is expected as raw UTF-8, not as an
    // escape.
    for (int i = 2000; i >= 1; --i) {
        auto id = "zz.qel.p" + std::to_string(100000 + i);
        s.installed[id] = {"1." + std::to_string(i),
                           i % 2 == 0,
                           {path_from_text("/c/" + id), path_from_text("/d/\u00e9")}};
    }
    // The expected members follow s.installed's own iteration order, which the test takes to be
    // the writer's id order.
    for (const auto& [id, product] : s.installed) {
        members += (members.empty() ? "" : ",\n") + std::string("    \"") + id +
                   "\": {\n      \"version\": \"" + product.version +
                   "\",\n      \"kept\": " + (product.kept ? "true" : "false") +
                   ",\n      \"paths\": [\n        \"/c/" + id +
                   "\",\n        \"/d/\u00e9\"\n      ]\n    }";
    }
    const std::string expected =
        "{\n  \"install_id\": \"id\",\n  \"last_sequence\": null,\n  \"installed\": {\n" + members +
        "\n  }\n}";
    const auto written = write_state(s);
    // Where they part, not both texts whole: each is half a megabyte.
    auto [at, _] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    const auto from = std::max<std::ptrdiff_t>(0, at - written.begin() - 80);
    // The size check catches a text that is a prefix of the other, which the window alone would
    // not show.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(written.substr(from, 200), expected.substr(from, 200));
    EXPECT_EQ(parse_state(written), s);
}

// Unknown keys and null for formats or last_sequence are accepted; a missing install_id, an
// unknown or wrongly cased format, a null or missing product field, a trailing comma, bytes before
// the brace, a repeated top-level key, a negative or fractional sequence, trailing text, a
// non-object root and empty text are refused.
TEST(StateFile, ReadingRules) {
    struct Case {
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {R"({"install_id": "x"})", true},
        {R"({"install_id": "", "unknown": {"deep": [1, 2.5, null]}})", true},
        {R"({"install_id": "x", "formats": null, "last_sequence": null})", true},
        {R"({"install_id": "x", "formats": [{"vst3": null}, "clap"]})", true},
        {R"({"installed": {}})", false},
        {R"({"install_id": "x", "formats": ["au"]})", false},
        {R"({"install_id": "x", "formats": ["Clap"]})", false},
        {R"({"install_id": "x", "installed": {"p": {"version": "1", "kept": null, "paths": []}}})",
         false},
        {R"({"install_id": "x", "installed": {"p": {"version": "1"}}})", false},
        {R"({"install_id": "x", "installed": null})", false},
        {R"({"install_id": "x",})", false},
        {"\xEF\xBB\xBF{\"install_id\": \"x\"}", false},
        {R"({"install_id": "x", "install_id": "y"})", false},
        {R"({"install_id": "x", "last_sequence": -1})", false},
        {R"({"install_id": "x", "last_sequence": 1.0})", false},
        {R"({"install_id": "x"} {})", false},
        {"[\"x\"]", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_state(c.text).has_value(), c.readable) << c.text;
}

TEST(StateFile, ReadValues) {
    auto s = parse_state(R"({"install_id": "x", "installed": {
        "p": {"version": "1", "paths": ["a"]}, "p": {"version": "2", "paths": []}},
        "formats": []})");
    ASSERT_TRUE(s);
    // A repeated product id inside installed is not refused, unlike a repeated top-level key.
    EXPECT_EQ(s->installed.at("p").version, "2");  // a repeated product keeps the later one
    // A missing kept reads as false, while an explicit null is refused.
    EXPECT_FALSE(s->installed.at("p").kept);
    // An empty formats list reads as a present, empty vector, not as absent.
    EXPECT_EQ(s->formats, std::vector<Format>{});
    EXPECT_EQ(s->last_sequence, std::nullopt);
}

class LoadState : public ::testing::Test {
  protected:
    TempDir home;
    fs::path file(const char* name) { return home / name; }
};

// With no state.json the default State is returned and nothing is created.
TEST_F(LoadState, NothingOnDiskStartsFresh) {
    auto s = load_state(home.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, State{});
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(LoadState, AnUnreadableFileFallsBackToThePreviousOne) {
    write_file(file("state.json"), "{broken");
    write_file(file("state.json.previous"), R"({"install_id": "prev"})");
    auto s = load_state(home.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->install_id, "prev");
    // The damaged file stays in place, not moved to state.json.broken, because a usable previous
    // copy exists.
    EXPECT_EQ(read_file(file("state.json")), "{broken");  // left for the next save to rotate
}

TEST_F(LoadState, AnUnreadableFileWithNoCopyIsMovedAside) {
    write_file(file("state.json.broken"), "old broken");
    // install_id is a number, so the text is JSON but not a state, and it replaces the older
    // state.json.broken.
    write_file(file("state.json"), "{\"install_id\": 5}");
    auto s = load_state(home.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, State{});
    EXPECT_FALSE(fs::exists(file("state.json")));
    EXPECT_EQ(read_file(file("state.json.broken")), "{\"install_id\": 5}");
}

// A non-empty folder at state.json.broken blocks the move, so the load fails with a message
// starting with that path.
TEST_F(LoadState, AFileThatCannotBeMovedAsideStopsTheLoad) {
    write_file(file("state.json"), "nope");
    fs::create_directories(file("state.json.broken") / "occupied");
    auto s = load_state(home.path());
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().message().starts_with(file("state.json.broken").string() + ": "));
}

// A file that is there but cannot be read is no damaged state: the load fails naming it and
// nothing is moved, so a passing fault (permissions, a folder put in place) costs no record.
TEST_F(LoadState, AFileThatCannotBeReadStopsTheLoadAndChangesNothing) {
    struct Case {
        const char* name;
        const char* blocked;   // the file that cannot be read
        bool garbage_current;  // state.json holds text that is not a state
    };
    // In the second case the fallback read itself fails, so the error names the previous copy and
    // the garbage in state.json is not moved aside.
    const Case cases[] = {
        {"a folder as state.json", "state.json", false},
        {"a folder as the previous copy", "state.json.previous", true},
        {"state.json without read permission", "state.json", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string name = c.name;
        if (name.ends_with("permission")) {
            if (!testing::permissions_restrict_reading()) continue;
            write_file(dir / "state.json", R"({"install_id": "mine"})");
            fs::permissions(dir / "state.json", fs::perms::none);
        } else {
            fs::create_directories(dir / c.blocked / "inside");
        }
        if (c.garbage_current) write_file(dir / "state.json", "{broken");
        const auto listing = [&dir] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir.path()))
                names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        // The sorted listing before and after must match: nothing created, renamed or removed.
        const auto before = listing();

        auto s = load_state(dir.path());
        ASSERT_FALSE(s) << name;
        ASSERT_TRUE(s.error().is<Error::Io>()) << name;
        EXPECT_EQ(s.error().get<Error::Io>()->context, (dir / c.blocked).string()) << name;
        EXPECT_EQ(listing(), before) << name;
        // Gives state.json owner permissions back so the temporary folder can be removed; harmless
        // where state.json is a folder.
        fs::permissions(dir / "state.json", fs::perms::owner_all, fs::perm_options::add);
    }
}

}  // namespace
}  // namespace vantry
