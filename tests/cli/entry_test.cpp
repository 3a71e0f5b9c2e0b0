/*
 * Checks the command-line entry layer by calling its parts directly with literal inputs, with no
 * process or service involved. take_option and read_arguments strip flags from the word list, and
 * choose_face picks a face from what is left. recognise matches the remaining words against the
 * command table. print_outcome turns an Answer or a CliError into bytes, a target stream and an
 * exit code.
 */
#include "main/entry.hpp"

#include <gtest/gtest.h>

#include "main/answer.hpp"
#include "main/dispatch.hpp"

namespace vantry::cli {
namespace {

using Words = std::vector<std::string>;

// Only the first "--name" pair is taken out, so a later pair stays for another call. A flag with
// no word after it is still removed but yields no value, and without the flag the words come back
// untouched.
TEST(TakeOption, TakesTheFirstPairAndLeavesLaterOnes) {
    Words words{"hello", "--name", "Ann", "--name", "Bo"};
    EXPECT_EQ(take_option(words, "--name"), "Ann");
    EXPECT_EQ(words, (Words{"hello", "--name", "Bo"}));

    Words last{"hello", "--name"};
    EXPECT_EQ(take_option(last, "--name"), std::nullopt);
    EXPECT_EQ(last, Words{"hello"});

    Words none{"hello"};
    EXPECT_EQ(take_option(none, "--name"), std::nullopt);
    EXPECT_EQ(none, Words{"hello"});
}

// Each case gives the words, the service variable as read from the environment, and what
// read_arguments should leave: the JSON switch, the remaining words and the base, with "built-in/"
// passed in as the fallback.
TEST(ReadArguments, JsonAndServiceAreTakenOut) {
    struct Case {
        Words in;
        std::optional<std::string> variable;
        bool json;
        Words rest;
        std::string base;
    };
    // Every "--json" is removed wherever it stands. A trailing "--service" with no value falls
    // back to the variable, and of two "--service" pairs only the first is taken. A given value,
    // even an empty one, beats the variable, and an empty variable is used as it is. The raw-byte
    // variable is passed over for the built-in base.
    const Case cases[] = {
        {{"status", "--json"}, {}, true, {"status"}, "built-in/"},
        {{"--json", "--json", "feedback", "send", "a", "--json"},
         {},
         true,
         {"feedback", "send", "a"},
         "built-in/"},
        {{"status", "--service"}, "http://env", false, {"status"}, "http://env"},
        {{"--service", "X", "--service", "Y", "status"},
         {},
         false,
         {"--service", "Y", "status"},
         "X"},
        // "--json" goes first, so "--service" takes the word after it.
        {{"--service", "--json", "http://a", "list"}, {}, true, {"list"}, "http://a"},
        {{"--service", "", "list"}, "http://env", false, {"list"}, ""},
        {{"list"}, "", false, {"list"}, ""},
        {{"list"}, std::string("\xff\xfe"), false, {"list"}, "built-in/"},
        {{}, {}, false, {}, "built-in/"},
    };
    for (const Case& c : cases) {
        const EntryArguments got = read_arguments(c.in, c.variable, "built-in/");
        // The input's length labels a failing case, since the cases have no names.
        EXPECT_EQ(got.json, c.json) << c.in.size();
        EXPECT_EQ(got.rest, c.rest);
        EXPECT_EQ(got.base, c.base);
    }
}

TEST(ChooseFace, WindowOnlyWithoutArgumentsOrForTheUninstallEntry) {
    auto face = [](Words rest, bool json, bool console) {
        return choose_face(EntryArguments{json, std::move(rest), ""}, console);
    };
    // The window face needs an empty word list, no "--json" and a true console flag. The removal
    // window needs "uninstall" alone with the flag false. Any extra word, or a true flag with
    // "uninstall", gives the command face.
    EXPECT_EQ(face({}, false, true), Face::window);
    EXPECT_EQ(face({}, true, true), Face::command);
    EXPECT_EQ(face({"uninstall"}, false, false), Face::removal_window);
    EXPECT_EQ(face({"uninstall"}, false, true), Face::command);
    EXPECT_EQ(face({"uninstall", "x"}, false, false), Face::command);
}

TEST(IsUtf8, RefusesBrokenSequences) {
    EXPECT_TRUE(is_utf8("plain \xE2\x86\x92 arrow \xF0\x9F\x8E\xB9"));
    EXPECT_FALSE(is_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(is_utf8("\xED\xA0\x80"));  // a surrogate
    // A multi-byte sequence cut short by the end of the string is refused.
    EXPECT_FALSE(is_utf8("cut \xE2\x86"));
    EXPECT_FALSE(is_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

TEST(PrintOutcome, StreamsLayoutsAndExitCodes) {
    Answer answer{
        Json::object(
            {{"z", 1}, {"a", Json::object({{"y", Json::array()}, {"b", Json::object()}})}}),
        "text without line end"};
    // JSON output sorts keys ("a" before "z"), indents by two spaces, writes empty containers as
    // {} and [], and ends with a line feed. Text is written exactly as given, with no line feed
    // added.
    const Printed json = print_outcome(answer, true);
    EXPECT_EQ(json.bytes, "{\n  \"a\": {\n    \"b\": {},\n    \"y\": []\n  },\n  \"z\": 1\n}\n");
    EXPECT_FALSE(json.to_stderr);
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(print_outcome(answer, false).bytes, "text without line end");

    // A usage error in text mode goes to standard error with exit code 1: the program-name prefix,
    // the usage text, then one line feed.
    const Printed usage_text_mode = print_outcome(CliError(CliError::Usage{}), false);
    EXPECT_TRUE(usage_text_mode.to_stderr);
    EXPECT_EQ(usage_text_mode.exit_code, 1);
    EXPECT_EQ(usage_text_mode.bytes, "qel-vantry: " + usage_text() + "\n");
    EXPECT_TRUE(usage_text_mode.bytes.starts_with(
        "qel-vantry: usage: qel-vantry [--json] [--service <url>] <command>\n  status | list |"));

    // In JSON mode the same error goes to standard output, still with exit code 1, as a compact
    // object whose usage text has its line feeds escaped.
    const Printed usage_json = print_outcome(CliError(CliError::Usage{}), true);
    EXPECT_FALSE(usage_json.to_stderr);
    EXPECT_EQ(usage_json.exit_code, 1);
    EXPECT_TRUE(
        usage_json.bytes.starts_with("{\"error\":\"usage: qel-vantry [--json] [--service <url>] "
                                     "<command>\\n  status | list |"));
    EXPECT_TRUE(usage_json.bytes.ends_with("<text>\"}\n"));
    // The only raw line feed is the last byte, so the object fills exactly one line.
    EXPECT_EQ(usage_json.bytes.find('\n'), usage_json.bytes.size() - 1);
}

// An answer that did all it could yet left something undone: printed whole, with the failure
// after it (text: on standard error; JSON: as its "error" member), and exit code 1.
TEST(PrintOutcome, AnAnswerWithAFailureEndsWithExitCodeOne) {
    Answer answer{Json::object({{"done", Json::array()}}), "a 1.0: removed\n",
                  Error::custom("x was left in place")};
    const Printed text = print_outcome(answer, false);
    EXPECT_EQ(text.bytes, "a 1.0: removed\n");
    EXPECT_FALSE(text.to_stderr);
    EXPECT_EQ(text.error_bytes, "qel-vantry: x was left in place\n");
    EXPECT_EQ(text.exit_code, 1);
    // In JSON the failure joins the object as its sorted "error" member, and error_bytes stays
    // empty.
    const Printed json = print_outcome(answer, true);
    EXPECT_EQ(json.bytes, "{\n  \"done\": [],\n  \"error\": \"x was left in place\"\n}\n");
    EXPECT_EQ(json.error_bytes, "");
    EXPECT_EQ(json.exit_code, 1);
}

TEST(PrintOutcome, StringEscapes) {
    Answer answer{Json::object({{"s", "q\" b\\ \b\f\n\r\t \x01 \x1f / \xC3\xA9 \xE2\x86\x92"}}),
                  ""};
    EXPECT_EQ(
        print_outcome(answer, true).bytes,
        "{\n  \"s\": \"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001 \\u001f / \xC3\xA9 \xE2\x86\x92\"\n}\n");
    // An error object is compact, unlike an answer, and it escapes the quotes inside the name it
    // carries.
    EXPECT_EQ(print_outcome(CliError(Error::no_product("a/\"b\"")), true).bytes,
              "{\"error\":\"no product called a/\\\"b\\\"\"}\n");
}

// Text answers and error lines never hand a control character that can steer the terminal to it:
// each is written as JSON writes it; the line feeds of the layout and tabs stay.
TEST(PrintOutcome, TextEscapesControlCharacters) {
    Answer answer{Json::object({{"name", "a\x1b[31mb"}}),
                  "a\x1b[31mb 1.0: installed\nt\tr\rd\x7f c1\xC2\x9B"
                  "2J \xC3\xA9\n"};
    EXPECT_EQ(print_outcome(answer, false).bytes,
              "a\\u001b[31mb 1.0: installed\nt\tr\\u000dd\\u007f c1\\u009b2J \xC3\xA9\n");
    EXPECT_EQ(print_outcome(answer, true).bytes, "{\n  \"name\": \"a\\u001b[31mb\"\n}\n");
    // An error's text is one line: what it carries cannot start another or turn it around.
    EXPECT_EQ(print_outcome(CliError(Error::no_product("x\x07\ny\t\u202e")), false).bytes,
              "qel-vantry: no product called x\\u0007\\u000ay\\u0009\\u202e\n");
    // JSON mode keeps its short \n form for the line feed in an error.
    EXPECT_EQ(print_outcome(CliError(Error::no_product("x\ny")), true).bytes,
              "{\"error\":\"no product called x\\ny\"}\n");
    Answer failed{Json::object(), "", Error::custom("/h/a\nb was left in place")};
    EXPECT_EQ(print_outcome(failed, false).error_bytes,
              "qel-vantry: /h/a\\u000ab was left in place\n");
    // A backslash is doubled, so a path holding the text of an escape reads as that text.
    Answer spelled{Json::object(), "", Error::custom(R"(C:\h\a\u000ab was left in place)")};
    EXPECT_EQ(print_outcome(spelled, false).error_bytes,
              R"(qel-vantry: C:\\h\\a\\u000ab was left in place)"
              "\n");
    // Parsing the JSON form gives back the original text, single backslashes and all.
    EXPECT_EQ(Json::parse(print_outcome(spelled, true).bytes)["error"],
              R"(C:\h\a\u000ab was left in place)");
    // The line separator U+2028 is escaped in text errors too.
    EXPECT_EQ(print_outcome(CliError(Error::no_product("x\u2028y")), false).bytes,
              "qel-vantry: no product called x\\u2028y\n");
}

TEST(Recognise, CommandTable) {
    using enum CommandWord;
    struct Case {
        Words words;
        std::optional<CommandWord> word;
    };
    // Matching is exact and case-sensitive, and the operand count must fit. Only lowercase "all"
    // picks install_all. "feedback send" takes any number of words, including none, while
    // "feedback" takes no operands.
    const Case cases[] = {
        {{"status"}, status},
        {{"list"}, list},
        {{"update"}, update},
        {{"formats"}, formats_show},
        {{"setup"}, setup},
        {{"setup-machine"}, setup_machine},
        {{"uninstall"}, uninstall},
        {{"feedback"}, feedback_list},
        {{"install", "all"}, install_all},
        {{"install", "All"}, install},
        {{"remove", "x"}, remove},
        {{"formats", "clap"}, formats_change},
        {{"keep", "x", "1.0"}, keep},
        {{"feedback", "send"}, feedback_send},
        {{"feedback", "send", "a", "b", "c"}, feedback_send},
        {{}, std::nullopt},
        {{"Status"}, std::nullopt},
        {{"status "}, std::nullopt},
        {{"status", "now"}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"install"}, std::nullopt},
        {{"remove"}, std::nullopt},
        {{"keep", "x"}, std::nullopt},
        {{"install", "a", "b"}, std::nullopt},
        {{"feedback", "list"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = recognise(c.words);
        // ASSERT ends the test at the first case whose presence differs, so the dereference below
        // runs only when both sides hold a command.
        ASSERT_EQ(got.has_value(), c.word.has_value()) << ::testing::PrintToString(c.words);
        if (got) {
            EXPECT_EQ(got->word, *c.word) << ::testing::PrintToString(c.words);
        }
    }
    // The operands are the words after the command's own words.
    EXPECT_EQ(recognise({"keep", "p", "v"})->operands, (Words{"p", "v"}));
    EXPECT_EQ(recognise({"feedback", "send", "hi"})->operands, Words{"hi"});
}

}  // namespace
}  // namespace vantry::cli
