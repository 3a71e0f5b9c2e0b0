/*
 * Tests the CLI's answer builders, each of which gives an Answer holding terminal text, JSON and
 * sometimes a failure; most tests check both the text and the JSON. Text that comes from outside
 * (index names and versions, state.json records, the service's address and its replies) is escaped
 * so it stays on its own line and in its own column, while the JSON keeps the raw strings. The
 * tests also cover the list's column widths, the format words, UTC dates, line splitting, product
 * id normalization and how feedback command words are read.
 */
#include "main/answers.hpp"

#include <gtest/gtest.h>

#include "main/feedback_words.hpp"
#include "main/text_layout.hpp"

namespace vantry::cli {
namespace {

using Words = std::vector<std::string>;
using V = std::optional<std::string>;

// Both an empty list and a change with neither a from nor a to version give "nothing to do".
// Otherwise each change gets one line: differing versions get an arrow, equal versions "installed
// again", only a to version "installed", and only a from version "removed".
TEST(ChangeReport, OneLinePerChangeOrNothingToDo) {
    EXPECT_EQ(change_report({}), "nothing to do\n");
    EXPECT_EQ(change_report({{"zz.qel.a", "A", {}, {}}}), "nothing to do\n");
    EXPECT_EQ(
        change_report({{"zz.qel.s", "Synth", "1.0", "1.1"},
                       {"zz.qel.s", "Synth", "1.1", "1.1"},
                       {"zz.qel.n", "New", {}, "2"},
                       {"zz.qel.o", "Old", "3", {}}}),
        "Synth 1.0 \u2192 1.1\nSynth 1.1: installed again\nNew 2: installed\nOld 3: removed\n");
    // The dump writes keys in sorted order, so "from" comes before "id", and a missing version
    // becomes null.
    const Answer done = done_answer({{"zz.qel.n", "New", {}, "2"}});
    EXPECT_EQ(done.json.dump(),
              R"({"done":[{"from":null,"id":"zz.qel.n","name":"New","to":"2"}]})");
}

// A product whose record stays (its removal left paths in place) is neither listed in "done" nor
// given a line; what it left is named by the failure.
TEST(ChangeReport, AChangeTheRecordsDoNotShowIsNotReported) {
    // The fifth field lists the paths this change left behind.
    Change stays{"zz.qel.a", "a", "1.0", {}, {{"/x/A.clap", std::nullopt}}};
    // An unreported change is kept out of the text and out of "done". Its left paths still appear
    // under "left_in_place" and still produce a failure.
    stays.reported = false;
    const Change gone{"zz.qel.b", "b", "2.0", {}};
    const Answer both = done_answer({stays, gone});
    EXPECT_EQ(both.text, "b 2.0: removed\n");
    EXPECT_EQ(both.json["done"].dump(), R"([{"from":"2.0","id":"zz.qel.b","name":"b","to":null}])");
    EXPECT_EQ(both.json["left_in_place"].dump(), R"(["/x/A.clap"])");
    ASSERT_TRUE(both.failure);
    // With only the unreported change, text and "done" are both empty, yet the failure names the
    // path it left.
    const Answer alone = done_answer({stays});
    EXPECT_EQ(alone.text, "");
    EXPECT_EQ(alone.json["done"].dump(), "[]");
    ASSERT_TRUE(alone.failure);
    EXPECT_EQ(alone.failure->message(),
              "/x/A.clap was left in place: it lies outside the folders QEL Vantry manages now");
}

// The columns are the name padded to 24 characters, installed and newest each padded to 10, each
// followed by one space, and the size right-aligned in 10, then two spaces and the state. For
// example, "Synth" gets 19 pad spaces plus the separator, and 48'213'000 bytes shows as "48.2 MB".
// A missing installed version or size shows as "-".
TEST(ListLine, ColumnsCountScalarValues) {
    EXPECT_EQ(list_line("Synth", {}, "1.2", 48'213'000, "available"),
              "Synth                    -          1.2           48.2 MB  available\n");
    // A long name pushes the rest of the line; a non-ASCII name pads by characters, not bytes.
    EXPECT_EQ(list_line("A Name Of Twenty-Seven Char", "1.0", "1.0", {}, "up to date"),
              "A Name Of Twenty-Seven Char 1.0        1.0                 -  up to date\n");
    // "\xC3\x89cho" is two bytes for one character, so it counts as 4 characters and gets 20 pad
    // spaces plus the separator.
    EXPECT_EQ(list_line("\xC3\x89"
                        "cho",
                        "1", "2", 2'500'000, "update available"),
              "\xC3\x89"
              "cho" +
                  std::string(21, ' ') + "1" + std::string(10, ' ') + "2" + std::string(14, ' ') +
                  "2.5 MB  update available\n");
}

// Each state has an underscored JSON word and a spaced text word. A row with no newest version and
// no size shows "-" in both of those columns.
TEST(ListAnswer, RowsWithEveryStateAndTheEmptyIndex) {
    struct Case {
        RowState state;
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {RowState::up_to_date, "up_to_date", "up to date"},
        {RowState::update_available, "update_available", "update available"},
        {RowState::kept, "kept", "kept"},
        {RowState::available, "available", "available"},
        {RowState::not_offered, "not_offered", "not offered"},
    };
    for (const Case& c : cases) {
        StatusRow row;
        row.id = "zz.qel.synth";
        row.name = "Synth";
        row.installed = "1.0";
        row.state = c.state;
        const Answer a = list_answer({row});
        EXPECT_EQ(a.json["products"][0]["state"], c.json);
        EXPECT_EQ(a.text, "Synth                    1.0        -                   -  " +
                              std::string(c.text) + "\n");
    }
    // The fields in order are disk, id, name, installed, newest, kept, state and kind. The JSON
    // carries every one of them, with disk in bytes and a missing installed version as null.
    StatusRow row{48'213'000, "zz.qel.synth",      "Synth",     {}, "1.2",
                  false,      RowState::available, Kind::plugin};
    EXPECT_EQ(list_answer({row}).json.dump(),
              R"({"products":[{"disk":48213000,"id":"zz.qel.synth","installed":null,"kept":false,)"
              R"("kind":"plugin","name":"Synth","newest":"1.2","state":"available"}]})");

    const Answer empty = list_answer({});
    EXPECT_EQ(empty.text, "the index lists nothing yet\n");
    EXPECT_EQ(empty.json.dump(), R"({"products":[]})");
}

// A name is padded as it is printed: a control written as \u001b is six characters wide there,
// a tab and a right-to-left override too.
TEST(ListAnswer, NamesArePaddedAfterEscaping) {
    // "Esc\x1b[1mX\tY" escapes to 20 characters, so 4 pad spaces and the separator follow it.
    // Measuring before escaping would misalign the columns.
    StatusRow row;
    row.id = "zz.qel.x";
    row.name = "Esc\x1b[1mX\tY";
    row.installed = "1.0\x07";
    row.state = RowState::up_to_date;
    StatusRow turned = row;
    // A right-to-left override at the start is escaped, so it cannot reverse how the rest of the
    // row is shown.
    turned.name =
        "\u202e"
        "1.0 Synth";
    turned.installed = "1.0";
    EXPECT_EQ(list_answer({row, turned}).text,
              "Esc\\u001b[1mX\\u0009Y     1.0\\u0007  -                   -  up to date\n"
              "\\u202e1.0 Synth          1.0        -                   -  up to date\n");
}

// What the escaping of a value and of a whole answer write: a value keeps no line feed, tab,
// bidirectional control or line separator, and its backslashes are doubled so that it reads one
// way; a whole answer keeps its own line feeds and tabs, and the backslashes of the values in it.
TEST(TextRules, EscapingOfValuesAndOfWholeAnswers) {
    struct Case {
        const char* text;
        const char* value;
        const char* answer;
    };
    // Each case gives the input, then what escape_value returns for it, then what escape_controls
    // returns for it.
    const Case cases[] = {
        {"a\nb\tc", "a\\u000ab\\u0009c", "a\nb\tc"},
        {"\x1b[2J\r\x7f\x01", "\\u001b[2J\\u000d\\u007f\\u0001", "\\u001b[2J\\u000d\\u007f\\u0001"},
        {"c1\xC2\x9b"
         "2J",
         "c1\\u009b2J", "c1\\u009b2J"},
        {"\u061c\u200e\u200f\u202a\u202e\u2066\u2069",
         "\\u061c\\u200e\\u200f\\u202a\\u202e\\u2066\\u2069",
         "\\u061c\\u200e\\u200f\\u202a\\u202e\\u2066\\u2069"},
        // The line and paragraph separators, which terminals and viewers may break lines at.
        {"a\u2028b\u2029c", "a\\u2028b\\u2029c", "a\\u2028b\\u2029c"},
        // A value holding the text of an escape is not the value holding what it stands for.
        {R"(a\u000ab)", R"(a\\u000ab)", R"(a\u000ab)"},
        {"C:\\Users\\x\\", R"(C:\\Users\\x\\)", "C:\\Users\\x\\"},
        {"\\\n", R"(\\\u000a)", "\\\n"},
        // Neighbours that steer nothing stay: a joiner (emoji), a narrow no-break space, an arrow,
        // an accent, and a broken sequence's bytes.
        {"\u200d\u202f\u2065\u2192\u00e9\xE2\x80", "\u200d\u202f\u2065\u2192\u00e9\xE2\x80",
         "\u200d\u202f\u2065\u2192\u00e9\xE2\x80"},
    };
    // Streaming c.text names the failing input in the test output.
    for (const Case& c : cases) {
        EXPECT_EQ(escape_value(c.text), c.value) << c.text;
        EXPECT_EQ(escape_controls(c.text), c.answer) << c.text;
    }
}

// Names and versions of the index, records of state.json, the service's address and replies stay
// on their own line and in their own column in every text answer; the JSON holds them as they
// are.
TEST(HostileTexts, StayOnTheirLineInEveryTextAnswer) {
    const std::string evil = "Evil\nGood Synth";
    const std::string version = "1.0.0-x\nzz";
    const std::string turned = "2\t0\u202e1";

    // The name and both versions are each escaped on their own, while the arrow and the ":
    // installed" words stay as written.
    const Answer changes = done_answer({{"zz.qel.evil", evil, {}, version},
                                        {"zz.qel.evil", evil, version, turned},
                                        {"zz.qel.evil", evil, turned, turned},
                                        {"zz.qel.evil", evil, turned, {}}});
    EXPECT_EQ(changes.text,
              "Evil\\u000aGood Synth 1.0.0-x\\u000azz: installed\n"
              "Evil\\u000aGood Synth 1.0.0-x\\u000azz \u2192 2\\u00090\\u202e1\n"
              "Evil\\u000aGood Synth 2\\u00090\\u202e1: installed again\n"
              "Evil\\u000aGood Synth 2\\u00090\\u202e1: removed\n");
    EXPECT_EQ(
        changes.json["done"][1],
        Json::object({{"id", "zz.qel.evil"}, {"name", evil}, {"from", version}, {"to", turned}}));

    // Both versions escape to 15 characters, wider than their 10-character columns, so only the
    // separator space follows each. The missing size still right-aligns "-" in its 10-character
    // column.
    StatusRow row{
        {}, "zz.qel.evil", evil, version, turned, false, RowState::update_available, Kind::plugin};
    const Answer list = list_answer({row});
    EXPECT_EQ(list.text,
              "Evil\\u000aGood Synth     1.0.0-x\\u000azz 2\\u00090\\u202e1 "
              "         -  update available\n");
    EXPECT_EQ(list.json["products"][0]["name"], evil);
    EXPECT_EQ(list.json["products"][0]["newest"], turned);

    // The text shows an installed id without the "zz.qel." prefix, and with escaping. The JSON
    // keeps the raw id as its key.
    State state;
    state.installed["zz.qel.odd\n\u202eppa"] = Installed{"2\t3", false, {}};
    // The fields are version, platform, service, offline reason, index sequence and formats. With
    // no offline reason the service shows "(online)".
    const Answer status = status_answer({"0.1.8", "linux-x64", "http://h/\nx", {}, {}, {}}, state,
                                        Paths{"/h", "/c", "/v", "/p", "/a", "/t", "/m"});
    EXPECT_TRUE(
        status.text.ends_with("service: http://h/\\u000ax (online)\nformats: \n"
                              "installed: 1\n  odd\\u000a\\u202eppa 2\\u00093\n"))
        << status.text;
    EXPECT_EQ(status.json["service"], "http://h/\nx");
    EXPECT_EQ(status.json["installed"]["zz.qel.odd\n\u202eppa"]["version"], "2\t3");

    // The message text is split into lines first, so "\r\n" gives two indented lines, while the
    // tab and the override inside a line are escaped.
    const TesterThread thread{3, "zz.qel.a\nb", 0, false, {{1, 0, true, "hi\tthere\u202e!\r\nok"}}};
    const Answer feedback = feedback_answer({{thread, false}});
    EXPECT_EQ(feedback.text,
              "#3 about a\\u000ab\n  1970-01-01 QEL:\n    hi\\u0009there\\u202e!\n    ok\n");
    EXPECT_EQ(feedback.json["threads"][0]["about"], "zz.qel.a\nb");
}

// A name holding a line feed and a name holding the text of its escape, or a line separator and
// the text of its escape, are two rows that read apart; the JSON carries each name as it is.
TEST(HostileTexts, NamesThatHoldTheTextOfAnEscapeReadApart) {
    const std::string fed = "Evil\nGood", spelled = R"(Evil\u000aGood)";
    const std::string separated = "Evil\u2028Good", spelled_separator = R"(Evil\u2028Good)";
    std::vector<StatusRow> rows;
    std::vector<Change> changes;
    for (const std::string& name : {fed, spelled, separated, spelled_separator}) {
        rows.push_back(
            {{}, "zz.qel.x", name, "1.0", "1.0", false, RowState::up_to_date, Kind::plugin});
        changes.push_back({"zz.qel.x", name, {}, "1.0"});
    }
    const Answer list = list_answer(rows);
    EXPECT_EQ(list.text,
              "Evil\\u000aGood           1.0        1.0                 -  up to date\n"
              "Evil\\\\u000aGood          1.0        1.0                 -  up to date\n"
              "Evil\\u2028Good           1.0        1.0                 -  up to date\n"
              "Evil\\\\u2028Good          1.0        1.0                 -  up to date\n");
    EXPECT_EQ(list.json["products"][1]["name"], spelled);
    EXPECT_EQ(list.json["products"][2]["name"], separated);
    const Answer done = done_answer(changes);
    EXPECT_EQ(done.text,
              "Evil\\u000aGood 1.0: installed\nEvil\\\\u000aGood 1.0: installed\n"
              "Evil\\u2028Good 1.0: installed\nEvil\\\\u2028Good 1.0: installed\n");
    EXPECT_EQ(done.json["done"][1]["name"], spelled);
    EXPECT_EQ(done.json["done"][2]["name"], separated);
}

// Two formats are joined with " and ", and none gives empty text. The JSON list keeps duplicates
// and their order.
TEST(Formats, TextAndChoice) {
    EXPECT_EQ(formats_text({Format::clap, Format::vst3}), "CLAP and VST3");
    EXPECT_EQ(formats_text({Format::vst3}), "VST3");
    EXPECT_EQ(formats_text({}), "");
    EXPECT_EQ(format_list_json({Format::vst3, Format::vst3}).dump(), R"(["vst3","vst3"])");
}

// utc_date takes seconds since 1970 in UTC. A negative value falls before 1970, and the cases
// include a leap day and the last second of year 9999.
TEST(TextRules, DatesLinesAndIds) {
    EXPECT_EQ(utc_date(0), "1970-01-01");
    EXPECT_EQ(utc_date(86399), "1970-01-01");
    EXPECT_EQ(utc_date(-1), "1969-12-31");
    EXPECT_EQ(utc_date(951782400), "2000-02-29");
    EXPECT_EQ(utc_date(253402300799), "9999-12-31");

    // A "\r" is dropped only before "\n", so a lone "\r" stays inside its line. A final line end
    // adds no empty line, and empty text gives no lines at all.
    EXPECT_EQ(text_lines("a\r\nb\n"), (Words{"a", "b"}));
    EXPECT_EQ(text_lines(""), Words{});
    EXPECT_EQ(text_lines("a\rb\n\nc"), (Words{"a\rb", "", "c"}));

    // Outer whitespace is trimmed, including the ideographic space and the no-break space. An id
    // with a dot is kept as written, and a bare word gains "zz.qel.", except the program's own id.
    // Text that is all whitespace gives "".
    EXPECT_EQ(normalize_product_id("  vantry \xE3\x80\x80"), "vantry");
    EXPECT_EQ(normalize_product_id("zz.other.thing"), "zz.other.thing");
    EXPECT_EQ(normalize_product_id("synth"), "zz.qel.synth");
    EXPECT_EQ(normalize_product_id("zz"), "zz.qel.zz");
    EXPECT_EQ(normalize_product_id(" \t\xC2\xA0"), "");
}

TEST(FeedbackWords, OptionsThreadAndText) {
    // --name, --email, --about and --thread each take the next word. The remaining words are
    // joined with single spaces into the text.
    auto words = read_feedback_words({"hello", "--name", "Ann", "world"});
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text, "hello world");
    EXPECT_EQ(words->name, "Ann");
    EXPECT_EQ(words->email, std::nullopt);

    // "##12" reads as 12, since leading "#" marks are skipped. An option that is the last word has
    // no value and is dropped.
    words = read_feedback_words({"--thread", "##12", "thanks", "--name"});
    ASSERT_TRUE(words);
    EXPECT_EQ(words->thread, 12);
    EXPECT_EQ(words->name, std::nullopt);  // the last word: dropped, the stored name is sent
    EXPECT_EQ(words->text, "thanks");

    // A repeated option counts as text, so "--about x" ends up in the text. An empty email is kept
    // as "".
    words = read_feedback_words({"--about", "vantry", "--about", "x", "--email", "", "hi"});
    ASSERT_TRUE(words);
    EXPECT_EQ(words->about, "vantry");
    EXPECT_EQ(words->email, "");
    EXPECT_EQ(words->text, "--about x hi");

    // A thread value is rejected if it has more than one sign, trailing letters, no digits, or is
    // 2^63, one past the largest signed 64-bit value. A single minus sign is accepted.
    EXPECT_EQ(read_feedback_words({"--thread", "+-5", "hi"}), std::nullopt);
    for (const char* bad : {"12a", "", "#", "9223372036854775808"})
        EXPECT_EQ(read_feedback_words({"--thread", bad, "hi"}), std::nullopt) << bad;
    EXPECT_EQ(read_feedback_words({"--thread", "-3", "hi"})->thread, -3);
    // Words with no text left over, including words that are only whitespace such as an em space,
    // give no result.
    EXPECT_EQ(read_feedback_words({"--name", "Ann", "--about", "synth"}), std::nullopt);
    EXPECT_EQ(read_feedback_words({" ", "\xE2\x80\x83"}), std::nullopt);
    EXPECT_EQ(read_feedback_words({}), std::nullopt);
}

TEST(FeedbackAnswer, ListingLayout) {
    // TesterThread takes an id, about, another field, a read flag and its messages. Each message
    // holds a number, a time, whether it came from the reply side, and its text.
    TesterThread general{7, "", 0, true, {{1, 0, false, "a\r\nb\n"}, {2, 86400, true, "ok"}}};
    TesterThread synth{9, "zz.qel.synth", 0, false, {}};
    TesterThread own{10, "vantry", 0, false, {}};
    // A thread paired with true is listed in "unread". An empty about reads "in general", a
    // product id loses its prefix, and the program's own id shows the program's name.
    const Answer a = feedback_answer({{general, false}, {synth, true}, {own, false}});
    EXPECT_EQ(a.text,
              "#7 about in general, read by QEL\n"
              "  1970-01-01 You:\n    a\n    b\n"
              "  1970-01-02 QEL:\n    ok\n"
              "#9 about synth\n"
              "#10 about QEL Vantry\n");
    EXPECT_EQ(a.json["unread"].dump(), "[9]");
    EXPECT_EQ(a.json["threads"].size(), 3u);

    // With no threads the text is a fixed sentence, and both JSON arrays are empty.
    const Answer none = feedback_answer({});
    EXPECT_EQ(none.text, "no feedback sent from this computer yet\n");
    EXPECT_EQ(none.json.dump(), R"({"threads":[],"unread":[]})");
}

TEST(StatusAnswer, TextAndJson) {
    State state;
    state.install_id = "00112233445566778899aabbccddeeff";
    state.installed["zz.qel.synth"] = Installed{"1.2", true, {"/c/Synth.clap"}};
    state.installed["zz.qel.echo"] = Installed{"2.0", false, {}};
    Paths paths{"/h", "/c", "/v", "/p", "/a", "/t", "/m"};
    // An offline reason marks the service "(offline)" and sets "online" to false. Installed
    // products are listed in map order, that is ascending by id, so echo comes before synth, and a
    // kept product gets "(kept)".
    const Answer a = status_answer(
        {"0.1.8", "windows-x64", "http://x", "io: refused", 4, {Format::clap, Format::vst3}}, state,
        paths);
    EXPECT_EQ(a.text,
              "QEL Vantry 0.1.8 on windows-x64\n"
              "service: http://x (offline)\n"
              "formats: CLAP and VST3\n"
              "installed: 2\n"
              "  echo 2.0\n"
              "  synth 1.2 (kept)\n");
    EXPECT_EQ(
        a.json.dump(),
        R"({"formats":["clap","vst3"],"index_sequence":4,"install_id":"00112233445566778899aabbccddeeff",)"
        R"("installed":{"zz.qel.echo":{"kept":false,"paths":[],"version":"2.0"},)"
        R"("zz.qel.synth":{"kept":true,"paths":["/c/Synth.clap"],"version":"1.2"}},)"
        R"("missing":[],"offline":"io: refused","online":false,)"
        R"("places":{"apps":"/a","clap":"/c","content":"/t","home":"/h","presets":"/p","vst3":"/v"},)"
        R"("platform":"windows-x64","service":"http://x","version":"0.1.8"})");

    // With no offline reason, no sequence and no formats, the JSON holds null for "offline" and
    // "index_sequence", and the text leaves "formats: " empty.
    const Answer online = status_answer({"0.1.8", "linux-x64", "b", {}, {}, {}}, State{}, paths);
    EXPECT_TRUE(online.text.find("service: b (online)\n") != std::string::npos);
    EXPECT_TRUE(online.text.ends_with("formats: \ninstalled: 0\n"));
    EXPECT_EQ(online.json["installed"].dump(), "{}");
    EXPECT_TRUE(online.json["index_sequence"].is_null());
    EXPECT_TRUE(online.json["offline"].is_null());
}

}  // namespace
}  // namespace vantry::cli
