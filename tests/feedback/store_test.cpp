/*
 * Tests the feedback store kept in feedback.json, against a loopback service scripted per request
 * path. The store holds the remembered contact and, per thread, a mark: the id of the newest
 * maker's reply already seen. send_feedback, refresh_threads and mark_thread_read update these
 * after the service answers or locally, then save, rotating the old file to
 * feedback.json.previous. A refused or failed request changes nothing, while a save failing after
 * success keeps the new values in memory and reports an I/O error.
 */
#include "feedback/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "feedback/context.hpp"
#include "platform/files.hpp"
#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

using testing::Answer;
using testing::LoopbackService;
namespace fs = std::filesystem;

// Builds an unread thread with empty about and created 100, holding the given messages.
TesterThread thread_with(std::int64_t id, std::vector<Message> messages) {
    return TesterThread{id, "", 100, false, std::move(messages)};
}

// Each test gets its own temporary folder, service and a context with CLAP and no products.
class Store : public ::testing::Test {
  protected:
    FeedbackStore open() {
        return open_feedback_store(dir.path(), make_client(service.base_url()));
    }
    fs::path file() const { return dir / "feedback.json"; }
    fs::path previous() const { return dir / "feedback.json.previous"; }

    testing::TempDir dir;
    LoopbackService service;
    FeedbackContext context = feedback_context_from_list({}, {Format::clap}, std::nullopt);
};

TEST_F(Store, AcceptedSendStoresTheTrimmedContactAndTheNewThread) {
    service.script("feedback", Answer::json(200, R"({"thread": 12, "message": 1})"));
    FeedbackStore store = open();
    // The name loses its non-breaking space and tab, the email of only blanks becomes null, and
    // the message text keeps its blanks.
    FeedbackDraft draft{std::nullopt, "vantry", "  keep my blanks ", "\u00a0 Ana \t", "   "};
    auto posted = send_feedback(store, "id1", draft, context);
    ASSERT_TRUE(posted) << posted.error().message();
    EXPECT_EQ(posted->thread, 12);

    const std::string body = service.requests().at(0).body;
    EXPECT_NE(
        body.find("\"name\": \"Ana\",\n  \"email\": null,\n  \"text\": \"  keep my blanks \","),
        std::string::npos)
        << body;
    // The new thread is stored with mark 0: no reply seen yet.
    EXPECT_EQ(testing::read_file(file()), R"({
  "contact": {
    "name": "Ana",
    "email": null
  },
  "threads": {
    "12": 0
  }
})");

    // A later reply with an empty name clears it; the thread's existing mark stays.
    store.threads[12] = 57;
    // An empty name clears the stored name while the email is set, and the existing mark 57 is
    // kept instead of being reset to 0.
    draft = FeedbackDraft{12, "", "more", "", "ana@example.org"};
    ASSERT_TRUE(send_feedback(store, "id1", draft, context));
    Kept kept = *read_feedback_file(file());
    EXPECT_EQ(kept.contact, (Contact{std::nullopt, "ana@example.org"}));
    EXPECT_EQ(kept.threads, (std::map<std::int64_t, std::int64_t>{{12, 57}}));
}

// The 429 answer's message becomes the error text; the 500 fails as well, and neither stores the
// contact nor creates the file.
TEST_F(Store, RefusedOrFailedSendChangesNothing) {
    service.script("feedback", Answer::json(429, R"({"reason": "too_many", "message": "Wait."})"));
    FeedbackStore store = open();
    FeedbackDraft draft{std::nullopt, "", "hi", "Ana", std::nullopt};
    auto refused = send_feedback(store, "id1", draft, context);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Wait.");

    service.script("feedback", Answer::with_status(500));
    EXPECT_FALSE(send_feedback(store, "id1", draft, context));
    EXPECT_EQ(store.contact, Contact{});
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Store, SaveFailureAfterAnAcceptedSendIsReportedAndMemoryKept) {
    service.script("feedback", Answer::json(200, R"({"thread": 3, "message": 1})"));
    // A non-empty folder at the save's temporary path makes the save fail after the service has
    // accepted.
    fs::create_directories(platform::temporary_path(dir / "feedback.json") / "x");
    FeedbackStore store = open();
    auto posted =
        send_feedback(store, "id1", FeedbackDraft{std::nullopt, "", "hi", "Ana", {}}, context);
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.error().is<Error::Io>()) << posted.error().message();
    EXPECT_EQ(store.contact.name, "Ana");
    EXPECT_EQ(store.threads.count(3), 1u);
}

TEST_F(Store, SaveFailureAfterAFetchOrAReadMarkKeepsTheMarksInMemory) {
    service.script("feedback/threads",
                   Answer::json(200, R"({"threads": [{"id": 4, "created": 1}]})"));
    fs::create_directories(platform::temporary_path(dir / "feedback.json") / "x");
    FeedbackStore store = open();
    auto threads = refresh_threads(store, "id1");
    ASSERT_FALSE(threads);
    EXPECT_TRUE(threads.error().is<Error::Io>()) << threads.error().message();
    // Thread 4 is recorded with mark 0 even though saving failed.
    EXPECT_EQ(store.threads, (std::map<std::int64_t, std::int64_t>{{4, 0}}));

    auto marked = mark_thread_read(store, thread_with(4, {{8, 1, true, "reply"}}));
    ASSERT_FALSE(marked);
    EXPECT_TRUE(marked.error().is<Error::Io>()) << marked.error().message();
    EXPECT_EQ(store.threads.at(4), 8);
    EXPECT_FALSE(fs::exists(file()));
}

// Only thread 9, not yet known, is added with mark 0; the existing marks for 3 and 5 are kept, and
// the request body holds only the install id.
TEST_F(Store, FetchRecordsNewThreadsOnlyAndWritesOnlyThen) {
    testing::write_file(file(), R"({"contact": {"name": "A", "email": null},
                                    "threads": {"3": 4, "5": 6}})");
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 3, "created": 1}, {"id": 9, "created": 2}]})"));
    FeedbackStore store = open();
    auto threads = refresh_threads(store, "id1");
    ASSERT_TRUE(threads) << threads.error().message();
    EXPECT_EQ(threads->size(), 2u);
    EXPECT_EQ(read_feedback_file(file())->threads,
              (std::map<std::int64_t, std::int64_t>{{3, 4}, {5, 6}, {9, 0}}));
    EXPECT_EQ(service.requests().at(0).body, "{\n  \"install_id\": \"id1\"\n}");

    // With the previous copy removed, its absence after the second fetch shows that no save
    // rotated the file.
    fs::remove(previous());
    ASSERT_TRUE(refresh_threads(store, "id1"));
    EXPECT_FALSE(fs::exists(previous()));  // nothing new: nothing written

    service.script("feedback/threads", Answer::json(400, R"({"reason": "x", "message": "No."})"));
    auto refused = refresh_threads(store, "id1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "No.");
}

// Only from_qel messages count: the maker's newest reply is 40, message 50 is the tester's own, so
// mark 12 is behind and marking raises it to 40.
TEST_F(Store, ReadMarksFollowTheMakersNewestReply) {
    FeedbackStore store = open();
    store.threads[7] = 12;
    TesterThread replied =
        thread_with(7, {{12, 1, true, "a"}, {40, 2, true, "b"}, {50, 3, false, "c"}});
    EXPECT_TRUE(has_unseen_reply(store, replied));
    ASSERT_TRUE(mark_thread_read(store, replied));
    EXPECT_EQ(read_feedback_file(file())->threads.at(7), 40);
    EXPECT_FALSE(has_unseen_reply(store, replied));
    fs::remove(file());
    ASSERT_TRUE(mark_thread_read(store, replied));
    EXPECT_FALSE(fs::exists(file()));  // not raised: not written

    // A thread with only the tester's messages has no unseen reply, and marking adds no entry for
    // it.
    TesterThread own_only = thread_with(8, {{60, 1, false, "me"}});
    EXPECT_FALSE(has_unseen_reply(store, own_only));
    ASSERT_TRUE(mark_thread_read(store, own_only));
    EXPECT_EQ(store.threads.count(8), 0u);

    // With no mark recorded, maker replies with id 0 or below are not unseen, so an absent mark
    // acts as 0.
    for (std::int64_t id : {0, -3}) {
        TesterThread low = thread_with(20, {{id, 1, true, "x"}});
        EXPECT_FALSE(has_unseen_reply(store, low)) << id;
    }
    // A mark is never lowered.
    store.threads[9] = 100;
    // The reply 30 is below the mark 100, so the mark stays.
    ASSERT_TRUE(mark_thread_read(store, thread_with(9, {{30, 1, true, "old"}})));
    EXPECT_EQ(store.threads.at(9), 100);
}

// Opening uses the previous copy and writes nothing; the first save then rotates the broken text
// into feedback.json.previous.
TEST_F(Store, BrokenFileFallsBackToPreviousAndIsRotatedOnSave) {
    testing::write_file(file(), "not json");
    testing::write_file(previous(),
                        R"({"contact": {"name": "Old", "email": "o@x"}, "threads": {}})");
    FeedbackStore store = open();
    EXPECT_EQ(store.contact, (Contact{"Old", "o@x"}));
    EXPECT_EQ(testing::read_file(file()), "not json");  // opening writes nothing
    ASSERT_TRUE(save_feedback_store(store));
    EXPECT_EQ(testing::read_file(previous()), "not json");
    EXPECT_EQ(read_feedback_file(file())->contact.name, "Old");
}

// Thread keys must be decimal integer text within i64, so "five", "1.5", "+1", "" and
// 9223372036854775808 are refused; "05" reads as 5 and, coming later, its value 2 wins. Values
// must be integers, contact and threads may not be null, a repeated key or a non-string name is
// refused, and a missing email reads as null.
TEST(KeptFile, ReadingRules) {
    struct Case {
        std::string text;
        std::optional<Kept> kept;
    };
    using Marks = std::map<std::int64_t, std::int64_t>;
    const std::vector<Case> cases = {
        {"{}", Kept{}},
        {R"({"threads": {"-2": 1, "10": 2}, "other": [1]})", Kept{{}, Marks{{-2, 1}, {10, 2}}}},
        {R"({"threads": {"5": 1, "05": 2}})", Kept{{}, Marks{{5, 2}}}},
        {R"({"contact": {"name": "A"}})", Kept{{"A", std::nullopt}, {}}},
        {R"({"threads": {"five": 1}})", std::nullopt},
        {R"({"threads": {"1.5": 1}})", std::nullopt},
        {R"({"threads": {"+1": 1}})", std::nullopt},
        {R"({"threads": {"": 1}})", std::nullopt},
        {R"({"threads": {"9223372036854775808": 1}})", std::nullopt},
        {R"({"threads": {"1": 1.0}})", std::nullopt},
        {R"({"threads": null})", std::nullopt},
        {R"({"contact": null})", std::nullopt},
        {R"({"contact": {}, "contact": {}})", std::nullopt},
        {R"({"contact": {"name": 3}})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_kept(c.text), c.kept) << c.text;
}

// Keys follow numeric order, -2, 9, 10, where text order would put "10" before "9"; an empty Kept
// writes both contact fields as null and empty threads.
TEST(KeptFile, ThreadsWrittenInNumericOrder) {
    Kept kept{{"A", std::nullopt}, {{10, 0}, {-2, 5}, {9, 1}}};
    EXPECT_EQ(write_kept(kept), R"({
  "contact": {
    "name": "A",
    "email": null
  },
  "threads": {
    "-2": 5,
    "9": 1,
    "10": 0
  }
})");
    EXPECT_EQ(write_kept(Kept{}),
              "{\n  \"contact\": {\n    \"name\": null,\n    \"email\": null\n  },\n  \"threads\": "
              "{}\n}");
}

}  // namespace
}  // namespace vantry
