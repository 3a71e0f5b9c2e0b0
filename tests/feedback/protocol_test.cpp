/*
 * Tests the feedback protocol's JSON. read_threads and read_refused parse the service's answers
 * under strict rules, with error texts naming line and column, feedback_post_text writes a
 * request, and thread_json and posted_json turn read values back into JSON with their keys sorted.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/feedback.hpp"

namespace vantry {
namespace {

// Missing required fields, null for a string, repeated keys, a fractional id, 9223372036854775808
// (one past the largest i64) and trailing text each fail with a message naming the problem and its
// position; unknown keys such as extra are ignored and negative ids read.
TEST(FeedbackAnswers, ThreadsReadWithDefaultsAndStrictRules) {
    struct Case {
        std::string body;
        std::string error;  // empty: reads
    };
    const std::vector<Case> cases = {
        {R"({"threads": [{"id": 3, "created": 7}]})", ""},
        {R"({"threads": [{"id": 3}]})", "missing field `created` at line 1 column 22"},
        {R"({"threads": [{"id": 3, "created": 7, "about": null}]})",
         "invalid type: null, expected a string at line 1 column 50"},
        {R"({"threads": [{"id": 3, "id": 4, "created": 7}]})",
         "duplicate field `id` at line 1 column 27"},
        {R"({"threads": [{"id": 3, "created": 7, "messages": [{"id": 1.0, "at": 1, "from_qel": true, "text": ""}]}]})",
         "invalid type: floating point `1.0`, expected i64 at line 1 column 60"},
        {R"({"threads": [{"id": 3, "created": 7, "messages": [{"id": 9223372036854775808, "at": 1, "from_qel": true, "text": ""}]}]})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 76"},
        {R"({"threads": [{"id": 3, "created": 7, "messages": [{"id": -5, "at": 1, "from_qel": true, "text": "x", "extra": {"a": [1]}}]}]})",
         ""},
        {R"({"threads": [{"id": 3, "created": 7, "messages": [{"id": 1, "at": 1, "text": ""}]}]})",
         "missing field `from_qel` at line 1 column 80"},
        {R"({"threads": []} {})", "trailing characters at line 1 column 17"},
        {R"({"threads": null})", "invalid type: null, expected a sequence at line 1 column 16"},
    };
    for (const Case& c : cases) {
        auto threads = read_threads(c.body);
        if (c.error.empty()) {
            EXPECT_TRUE(threads) << c.body << ": " << threads.error();
        } else {
            ASSERT_FALSE(threads) << c.body;
            EXPECT_EQ(threads.error(), c.error) << c.body;
        }
    }
    // about, read and messages are optional and default to empty text, false and an empty list.
    auto read = read_threads(R"({"threads": [{"id": 3, "created": 7}]})");
    EXPECT_EQ(read->threads.at(0).about, "");
    EXPECT_FALSE(read->threads.at(0).read);
    EXPECT_TRUE(read->threads.at(0).messages.empty());
}

TEST(FeedbackAnswers, RefusalReasonWords) {
    EXPECT_EQ(read_refused(R"({"reason": "too_many", "message": "m"})")->reason,
              RefusalReason::too_many);
    EXPECT_EQ(read_refused(R"({"reason": "bad_request", "message": "m"})")->reason,
              RefusalReason::bad_request);
    // Reason words match exactly, so a wrongly cased word maps to other instead of failing, while
    // a non-string reason refuses the whole answer.
    EXPECT_EQ(read_refused(R"({"reason": "Too_Many", "message": "m"})")->reason,
              RefusalReason::other);
    EXPECT_FALSE(read_refused(R"({"reason": 429, "message": "m"})"));
}

// With only install_id set, the absent thread, name, email and last problem are written as null
// and installed as an empty list, not left out.
TEST(FeedbackRequests, NewThreadWithoutNameWritesNulls) {
    FeedbackPost post;
    post.install_id = "id";
    const std::string text = feedback_post_text(post);
    EXPECT_NE(text.find("\"thread\": null,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": null,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"email\": null,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"installed\": [],"), std::string::npos) << text;
    EXPECT_NE(text.find("\"last_problem\": null"), std::string::npos) << text;
}

// Keys come out in alphabetical order, not field order, and each field that is read is written
// back.
TEST(FeedbackJson, ThreadValueCarriesEveryKeyRead) {
    TesterThread thread{4, "vantry", 99, true, {{7, 100, true, "Thanks"}}};
    EXPECT_EQ(
        thread_json(thread).dump(),
        R"({"about":"vantry","created":99,"id":4,"messages":[{"at":100,"from_qel":true,"id":7,"text":"Thanks"}],"read":true})");
    EXPECT_EQ(posted_json(Posted{3, 8}).dump(), R"({"message":8,"thread":3})");
}

}  // namespace
}  // namespace vantry
