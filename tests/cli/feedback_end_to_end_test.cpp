// The feedback commands of the real program against the loopback service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/program_run.hpp"

namespace vantry::testing {
namespace {

using Json = nlohmann::json;

// SetUp points the program at this test's loopback service through QEL_VANTRY_SERVICE, so every
// world.run gets the scripted answers.
class FeedbackEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override { world.env["QEL_VANTRY_SERVICE"] = service.base_url(); }
    LoopbackService service;
    World world;
};

TEST_F(FeedbackEndToEnd, ListingMarksRepliesRead) {
    // With no threads the text answer is a single line, and the JSON answer still carries an empty
    // "unread" list.
    service.script("feedback/threads", Answer::json(200, R"({"threads": []})"));
    ProgramRun first = world.run({"feedback"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "no feedback sent from this computer yet\n");
    EXPECT_EQ(Json::parse(world.run({"--json", "feedback"}).out),
              Json::parse(R"({"threads": [], "unread": []})"));

    // An empty "about" reads as in general, and "zz.qel.synth" loses its prefix. "read" adds the
    // read-by note. Each message's lines are indented under a date from "at" in seconds: 0 gives
    // 1970-01-01 and 86400 the next day. The CRLF and the trailing line feed add no extra lines.
    // Thread 9, with no messages, prints only its header.
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 7, "about": "", "created": 0, "read": true,
         "messages": [{"id": 1, "at": 0, "from_qel": false, "text": "a\r\nb\n"},
                      {"id": 4, "at": 86400, "from_qel": true, "text": "thanks"}]},
        {"id": 9, "about": "zz.qel.synth", "created": 0, "messages": []}]})"));
    const ProgramRun listed = world.run({"feedback"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "#7 about in general, read by QEL\n"
              "  1970-01-01 You:\n    a\n    b\n"
              "  1970-01-02 QEL:\n    thanks\n"
              "#9 about synth\n");
    // feedback.json records thread 7 against 4, the id of its last message.
    const Json feedback_file = Json::parse(read_file(world / "vantry/feedback.json"));
    EXPECT_EQ(feedback_file["threads"]["7"], 4);

    // The reply has been seen: the second listing names no thread as unread.
    const Json again = Json::parse(world.run({"--json", "feedback"}).out);
    EXPECT_EQ(again["unread"], Json::array());
    EXPECT_EQ(again["threads"].size(), 2u);

    // The request carries this installation's id.
    const std::string state_id =
        Json::parse(read_file(world / "vantry/state.json"))["install_id"].get<std::string>();
    // The last request's body must carry the install_id found in state.json.
    EXPECT_EQ(Json::parse(service.requests().back().body)["install_id"], state_id);
}

TEST_F(FeedbackEndToEnd, SendWithContextAndStoredContact) {
    service.script("feedback", Answer::json(200, R"({"thread": 12, "message": 31})"));
    // The flags are taken out wherever they stand, and the leading "#" marks are stripped from the
    // thread. The words left, "hello" and "world", are joined by a space into the text.
    const ProgramRun sent = world.run({"feedback", "send", "--thread", "##12", "hello", "--name",
                                       "Ann", "--about", "synth", "world"});
    EXPECT_EQ(sent.code, 0) << sent.err;
    EXPECT_EQ(sent.out, "sent, in thread #12: QEL's reply shows with `qel-vantry feedback`\n");
    Json body = Json::parse(service.requests().back().body);
    EXPECT_EQ(body["thread"], 12);
    EXPECT_EQ(body["text"], "hello world");
    EXPECT_EQ(body["name"], "Ann");
    // No email was given, so it goes as null; "--about synth" gains the same "zz.qel." prefix the
    // listing drops.
    EXPECT_TRUE(body["email"].is_null());
    EXPECT_EQ(body["about"], "zz.qel.synth");
    EXPECT_EQ(body["context"]["formats"], Json::array({"CLAP", "VST3"}));
    EXPECT_TRUE(body["context"]["last_problem"].is_null());
    EXPECT_EQ(Json::parse(read_file(world / "vantry/feedback.json"))["contact"]["name"], "Ann");

    // The stored name goes with the next message; "--about vantry" names the program.
    EXPECT_EQ(
        Json::parse(world.run({"--json", "feedback", "send", "--about", "vantry", "again"}).out),
        Json::parse(R"({"sent": {"message": 31, "thread": 12}})"));
    // The thread of the earlier send is not carried over: this message goes with a null thread.
    body = Json::parse(service.requests().back().body);
    EXPECT_EQ(body["name"], "Ann");
    EXPECT_EQ(body["about"], "vantry");
    EXPECT_TRUE(body["thread"].is_null());
}

// Subjects, replies and refusals from the service stay on their lines: a line feed, a tab or a
// right-to-left override in them is written as an escape; the JSON answers carry them unchanged.
TEST_F(FeedbackEndToEnd, TextsOfTheServiceStayOnTheirLines) {
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 5, "about": "zz.qel.a\nb", "created": 0,
         "messages": [{"id": 2, "at": 0, "from_qel": true, "text": "hi\tthere\u202e!\nok"}]}]})"));
    const ProgramRun listed = world.run({"feedback"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    // Line feeds in a message still split it into indented lines. A line feed in the subject, and
    // the tab and U+202E inside a line, are escaped.
    EXPECT_EQ(listed.out,
              "#5 about a\\u000ab\n  1970-01-01 QEL:\n    hi\\u0009there\\u202e!\n    ok\n");
    // The JSON listing carries the same texts unescaped.
    const Json threads = Json::parse(world.run({"--json", "feedback"}).out)["threads"];
    EXPECT_EQ(threads[0]["about"], "zz.qel.a\nb");
    EXPECT_EQ(threads[0]["messages"][0]["text"], "hi\tthere\u202e!\nok");

    // A refusal's "message" becomes the error line with exit code 1, escaped in text and raw in
    // JSON.
    service.script("feedback", Answer::json(400, R"({"reason": "bad_request",
                                                     "message": "No\nlinks\t\u202eplease"})"));
    const ProgramRun refused = world.run({"feedback", "send", "hi"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "qel-vantry: No\\u000alinks\\u0009\\u202eplease\n");
    EXPECT_EQ(Json::parse(world.run({"--json", "feedback", "send", "hi"}).out),
              Json::object({{"error", "No\nlinks\t\u202eplease"}}));
}

TEST_F(FeedbackEndToEnd, RefusedAndOffline) {
    service.script("feedback",
                   Answer::json(429, R"({"reason": "too_many", "message": "Slow down"})"));
    const ProgramRun refused = world.run({"feedback", "send", "hi"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "qel-vantry: Slow down\n");
    EXPECT_EQ(world.run({"--json", "feedback", "send", "hi"}).out, "{\"error\":\"Slow down\"}\n");

    // A service started and destroyed inside this block leaves a base URL where nothing listens.
    std::string gone;
    {
        LoopbackService closed;
        gone = closed.base_url();
    }
    world.env["QEL_VANTRY_SERVICE"] = gone;
    const ProgramRun offline = world.run({"feedback"});
    EXPECT_EQ(offline.code, 1);
    // Only the prefix is fixed; whatever follows "io: " is not checked.
    EXPECT_TRUE(offline.err.starts_with("qel-vantry: the vantry's service can't be reached: io: "))
        << offline.err;
}

}  // namespace
}  // namespace vantry::testing
