/*
 * Tests post_feedback and fetch_threads against a LoopbackService. The fixture's client uses the
 * service base without its trailing slash, so every request also checks that one slash is put
 * back. A post's answer is a variant holding Posted or Refused, while a refusal to fetch_threads
 * comes back as an error. Answers that are neither, or that break while being read, are BadAnswer,
 * and failing to reach the service is Unreachable.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/calls.hpp"
#include "support/loopback_service.hpp"

namespace vantry {
namespace {

using testing::Answer;
using testing::LoopbackService;

// A post with every context field set but no thread, email or last problem, which the request body
// below shows as null.
FeedbackPost sample_post() {
    FeedbackPost post;
    post.install_id = "0123456789abcdef0123456789abcdef";
    post.about = "zz.qel.synth";
    post.name = "Ana";
    post.text = "Hello \"there\"\n";
    post.context.vantry_version = "0.1.8";
    post.context.platform = "windows-x64";
    post.context.os = "Windows 11 23H2 (build 22631)";
    post.context.formats = {"CLAP", "VST3"};
    post.context.installed = {{"zz.qel.synth", "1.2.0"}};
    return post;
}

class FeedbackCalls : public ::testing::Test {
  protected:
    LoopbackService service;
    // substr drops the last character of base_url, which is its trailing slash.
    Client client = make_client(service.base_url().substr(0, service.base_url().size() - 1));
};

TEST_F(FeedbackCalls, PostSendsTheRecordAsPrettyJsonAndReadsPosted) {
    service.script("feedback", Answer::json(200, R"({"thread": 12, "message": 40})"));
    auto answer = post_feedback(client, sample_post());
    ASSERT_TRUE(answer) << answer.error().message();
    const auto* posted = std::get_if<Posted>(&*answer);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->thread, 12);
    EXPECT_EQ(posted->message, 40);

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "feedback");  // base without "/" still gets exactly one
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");
    // The body is pretty JSON with keys in a fixed order rather than sorted, and unset optional
    // fields are written as null rather than left out.
    EXPECT_EQ(requests[0].body, R"json({
  "install_id": "0123456789abcdef0123456789abcdef",
  "thread": null,
  "about": "zz.qel.synth",
  "name": "Ana",
  "email": null,
  "text": "Hello \"there\"\n",
  "context": {
    "vantry_version": "0.1.8",
    "platform": "windows-x64",
    "os": "Windows 11 23H2 (build 22631)",
    "formats": [
      "CLAP",
      "VST3"
    ],
    "installed": [
      {
        "id": "zz.qel.synth",
        "version": "1.2.0"
      }
    ],
    "last_problem": null
  }
})json");
}

TEST_F(FeedbackCalls, ThreadsRequestCarriesTheInstallIdAndReadsTheList) {
    // The answer's extra "version" key is ignored. The second thread has no messages, and the
    // first lacks about and read, which default to "" and false. A message id may be negative.
    service.script("feedback/threads", Answer::json(200, R"({"version": 3, "threads": [
        {"id": 3, "created": 100, "messages": [
            {"id": 1, "at": 101, "from_qel": false, "text": "hi"},
            {"id": -5, "at": 102, "from_qel": true, "text": "hello"}]},
        {"id": 9, "about": "vantry", "created": 200, "read": true}]})"));
    auto threads = fetch_threads(client, "abc");
    ASSERT_TRUE(threads) << threads.error().message();
    ASSERT_EQ(threads->size(), 2u);
    EXPECT_EQ((*threads)[0].id, 3);
    EXPECT_EQ((*threads)[0].about, "");
    EXPECT_FALSE((*threads)[0].read);
    ASSERT_EQ((*threads)[0].messages.size(), 2u);
    EXPECT_EQ((*threads)[0].messages[1].id, -5);
    EXPECT_TRUE((*threads)[0].messages[1].from_qel);
    EXPECT_EQ((*threads)[1].about, "vantry");
    EXPECT_TRUE((*threads)[1].read);
    // The request carries only the install id, as pretty JSON.
    EXPECT_EQ(service.requests().at(0).body, "{\n  \"install_id\": \"abc\"\n}");

    // An empty object with no threads key gives an empty list, not an error.
    service.script("feedback/threads", Answer::json(200, "{}"));
    auto none = fetch_threads(client, "abc");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(FeedbackCalls, RefusalIsAnAnswerToAPostAndAnErrorForThreads) {
    const std::string refusal = R"({"reason": "too_many", "message": "Slow down, please."})";
    service.script("feedback", Answer::json(429, refusal));
    // The same 429 refusal is scripted for both calls. post_feedback returns it as a Refused
    // answer, and fetch_threads returns it as an error whose message is the service's text.
    service.script("feedback/threads", Answer::json(429, refusal));

    auto answer = post_feedback(client, sample_post());
    ASSERT_TRUE(answer) << answer.error().message();
    const auto* refused = std::get_if<Refused>(&*answer);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, RefusalReason::too_many);
    EXPECT_EQ(refused->message, "Slow down, please.");

    auto threads = fetch_threads(client, "abc");
    ASSERT_FALSE(threads);
    EXPECT_TRUE(threads.error().is<Refused>());
    EXPECT_EQ(threads.error().message(), "Slow down, please.");
}

TEST_F(FeedbackCalls, WrongAnswersAreBadAnswerWithTheirTexts) {
    const std::string url = service.url("feedback");
    // The JSON string is json_answer_limit bytes of x plus two quotes, two bytes over the limit,
    // which the message gives as 10485760.
    Answer huge = Answer::json(200, "\"" + std::string(json_answer_limit, 'x') + "\"");
    Answer bad_gzip = Answer::json(200, "not gzip");
    bad_gzip.headers.emplace_back("Content-Encoding", "gzip");
    Answer good_gzip = Answer::json(200, R"({"thread": 1, "message": 2})");
    good_gzip.gzip = true;
    Answer cut = Answer::json(200, R"({"thread": 1, "message": 2})");
    cut.cut_after = 5;
    struct Case {
        std::string name;
        Answer answer;
        std::string text;  // the whole message, or its start when it ends in "…"
    };
    // A 500 body is not parsed even when it holds a refusal, while a 4xx body must parse as a
    // refusal; if it does not, the status text and the JSON error are joined. Columns are again
    // 1-based at the last byte read, so `{"reason":"bad_request"}`, 24 bytes, reports the missing
    // message at column 24.
    const std::vector<Case> cases = {
        {"server error, body unread", Answer::json(500, R"({"reason":"other","message":"m"})"),
         url + ": 500 Internal Server Error"},
        {"redirect not followed", Answer::with_status(304), url + ": 304 Not Modified"},
        {"4xx without JSON", Answer::with_status(404, "not found"), "404 Not Found: json: …"},
        {"4xx with a refusal lacking its message", Answer::json(400, R"({"reason":"bad_request"})"),
         "400 Bad Request: json: missing field `message` at line 1 column 24"},
        {"4xx with a reason that is no text", Answer::json(400, R"({"reason":1,"message":"m"})"),
         "400 Bad Request: json: invalid type: integer `1`, expected a string at line 1 column 11"},
        {"empty 2xx body", Answer::json(200, ""), "json: …"},
        {"2xx lacking a key", Answer::json(200, R"({"thread": 1})"),
         "json: missing field `message` at line 1 column 13"},
        {"fraction as id", Answer::json(200, R"({"thread": 1.0, "message": 2})"), "json: …"},
        {"body over the limit", huge, "the response body is larger than request limit: 10485760"},
        {"gzip that does not decode", bad_gzip, "gzip decompression failed: …"},
        {"body cut short", cut, "io: …"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the scripted answer for "feedback" before the same post is sent.
        service.script("feedback", c.answer);
        auto answer = post_feedback(client, sample_post());
        ASSERT_FALSE(answer) << c.name;
        ASSERT_TRUE(answer.error().is<Error::BadAnswer>())
            << c.name << ": " << answer.error().message();
        std::string what = answer.error().get<Error::BadAnswer>()->what;
        if (c.text.ends_with("…")) {
            // The ellipsis takes more than one byte in UTF-8, so its byte length is taken from a
            // string rather than assumed to be one.
            std::string start = c.text.substr(0, c.text.size() - std::string("…").size());
            EXPECT_EQ(what.rfind(start, 0), 0u) << c.name << ": " << what;
        } else {
            EXPECT_EQ(what, c.text) << c.name;
        }
    }

    // A body that really is gzip decodes and parses, so gzip itself is not what failed above.
    service.script("feedback", good_gzip);
    auto answer = post_feedback(client, sample_post());
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(std::get<Posted>(*answer).message, 2);
}

TEST_F(FeedbackCalls, NoAnswerIsUnreachable) {
    // For a name that does not resolve, both calls report Unreachable.
    Client nowhere = make_client(testing::unresolvable_base());
    auto answer = post_feedback(nowhere, sample_post());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "the vantry's service can't be reached: host not found");
    auto threads = fetch_threads(nowhere, "abc");
    ASSERT_FALSE(threads);
    EXPECT_TRUE(threads.error().is<Error::Unreachable>());
}

}  // namespace
}  // namespace vantry
