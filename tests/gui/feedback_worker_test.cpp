/*
 * Tests the feedback worker by queueing commands on a channel, running the worker on the test
 * thread against a scripted loopback service or an unresolvable base, and logging each event it
 * emits as short text followed by "repaint" for each repaint callback. Fixture tests give the
 * worker a temporary home locked as the window's home, script answers by request path, and check
 * both the event log and what feedback.json holds afterwards. Later tests cover a home that is
 * already missing, a home removed while a command runs, and the detached start function.
 */
#include "gui/feedback/feedback_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "feedback/context.hpp"
#include "home_lock.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace vantry::gui {
namespace {

using vantry::testing::Answer;
using vantry::testing::LoopbackService;
namespace fs = std::filesystem;

// The failure text the tests expect when the host can't be reached; the logs compare "Failed "
// followed by this text.
const std::string offline_text =
    "vantry.qel.example can't be reached: check the internet connection. What you wrote is still "
    "here.";

// What the window would see: each event as a short text, and "repaint" for each request.
std::string describe(const FeedbackEvent& event) {
    // Overloads operator() once per event alternative, so std::visit picks the branch that matches
    // the type the event holds.
    struct {
        std::string operator()(const FeedbackEvent::Contact& c) {
            // A missing name or email prints "-", so an empty contact reads "Contact - -" and a
            // contact with only a name reads "Contact Ana -".
            return "Contact " + c.name.value_or("-") + " " + c.email.value_or("-");
        }
        std::string operator()(const FeedbackEvent::Threads& t) {
            std::string text = "Threads";
            // Thread ids come first, then the word "unread" and the unread ids, e.g. threads 5 and
            // 4 with 4 unread give "Threads 5 4 unread 4", and with none unread "Threads 5 4
            // unread".
            for (const TesterThread& thread : t.threads) text += " " + std::to_string(thread.id);
            text += " unread";
            for (std::int64_t id : t.unread) text += " " + std::to_string(id);
            return text;
        }
        std::string operator()(const FeedbackEvent::Sent& s) {
            return "Sent " + std::to_string(s.thread);
        }
        std::string operator()(const FeedbackEvent::Failed& f) { return "Failed " + f.text; }
    } visitor;
    return std::visit(visitor, event.value);
}

// A nullopt thread starts a new one. The name is padded and the email is empty, yet a later run
// expects "Contact Ana -", so the stored contact has the trimmed name and no email.
FeedbackCommand send(std::optional<std::int64_t> thread, std::string text) {
    FeedbackDraft draft{thread, "vantry", std::move(text), " Ana ", ""};
    return {FeedbackCommand::Send{"id1", std::move(draft),
                                  feedback_context_from_list({}, {Format::clap}, std::nullopt)}};
}

FeedbackCommand refresh() {
    return {FeedbackCommand::Refresh{"id1"}};
}

// Builds a thread whose only message is a reply with id `reply`, which the worker compares against
// the mark stored for `thread`.
FeedbackCommand mark_read(std::int64_t thread, std::int64_t reply) {
    return {FeedbackCommand::MarkRead{TesterThread{thread, "", 1, false, {{reply, 2, true, "r"}}}}};
}

class FeedbackWorker : public ::testing::Test {
  protected:
    // Runs the worker on this thread over the queued commands until the window's side is gone,
    // and returns what it sent, in order.
    std::vector<std::string> run(std::vector<FeedbackCommand> commands, std::string base = {},
                                 const fs::path& at = {}) {
        // An empty base means the loopback service's URL.
        if (base.empty()) base = service.base_url();
        auto [command_sender, command_receiver] = Channel<FeedbackCommand>::open();
        auto [event_sender, event_receiver] = Channel<FeedbackEvent>::open();
        for (FeedbackCommand& c : commands) command_sender.send(std::move(c));
        // Dropping the only sender after queueing lets the worker read every command and then see
        // the channel closed, which is what ends run_feedback_worker.
        command_sender = {};
        std::vector<std::string> log;
        // Drain also runs inside the repaint callback, so each event is logged before its
        // "repaint" and the log keeps the worker's order.
        auto drain = [&, &events = event_receiver] {
            std::optional<FeedbackEvent> event;
            while (events.try_receive(event) == Channel<FeedbackEvent>::Status::value) {
                log.push_back(describe(*event));
            }
        };
        // An empty `at` means the fixture's home.
        run_feedback_worker(base, at.empty() ? home.path() : at, std::move(command_receiver),
                            std::move(event_sender), [&] {
                                drain();
                                log.push_back("repaint");
                            });
        // Picks up any event sent after the last repaint.
        drain();
        return log;
    }
    using Log = std::vector<std::string>;

    // The window's home: the service worker made it, its lock file too, before this worker runs.
    FeedbackWorker() { EXPECT_TRUE(lock_home(home.path())); }

    vantry::testing::TempDir home;
    LoopbackService service;
};

// Used where the number of repaints is not what a test checks.
std::vector<std::string> without_repaints(std::vector<std::string> log) {
    std::erase(log, "repaint");
    return log;
}

TEST_F(FeedbackWorker, FirstStartOfflineAnswersTheRefreshAtOnceAndASendWithTheHostText) {
    // Offline, the refresh is answered at once with an empty thread list, and the send fails with
    // the host text.
    const Log log =
        run({refresh(), send(std::nullopt, "hello")}, vantry::testing::unresolvable_base());
    EXPECT_EQ(log, (Log{"Contact - -", "repaint", "Threads unread", "repaint",
                        "Failed " + offline_text, "repaint"}));
    // Nothing was sent, so no store is written.
    EXPECT_FALSE(fs::exists(home / "feedback.json"));
}

TEST_F(FeedbackWorker, ASendGivesThreadsThenSentAndLaterRunsAskForThreads) {
    service.script("feedback", Answer::json(200, R"({"thread": 7, "message": 2})"));
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 7, "created": 1, "messages": [{"id": 2, "at": 1, "from_qel": false, "text": "hello"},
                                             {"id": 3, "at": 2, "from_qel": true, "text": "hi"}]}]})"));
    EXPECT_EQ(
        run({send(std::nullopt, "hello")}),
        (Log{"Contact - -", "repaint", "Threads 7 unread 7", "repaint", "Sent 7", "repaint"}));
    // The service saw the post first and then the threads request the worker makes after a send.
    EXPECT_EQ(service.paths(), (std::vector<std::string>{"feedback", "feedback/threads"}));

    // The next run starts with the contact that was sent, and its refresh asks the service;
    // offline that refresh fails with the host text.
    EXPECT_EQ(run({refresh()}), (Log{"Contact Ana -", "repaint", "Threads 7 unread 7", "repaint"}));
    EXPECT_EQ(run({refresh()}, vantry::testing::unresolvable_base()),
              (Log{"Contact Ana -", "repaint", "Failed " + offline_text, "repaint"}));
}

// A 429 body's message becomes the failure text. No threads request follows, and no store is
// written.
TEST_F(FeedbackWorker, ARefusedSendGivesTheRefusalOnlyAndStoresNothing) {
    service.script("feedback",
                   Answer::json(429, R"({"reason": "too_many", "message": "Slow down."})"));
    EXPECT_EQ(run({send(std::nullopt, "hello")}),
              (Log{"Contact - -", "repaint", "Failed Slow down.", "repaint"}));
    EXPECT_EQ(service.paths(), (std::vector<std::string>{"feedback"}));
    EXPECT_FALSE(fs::exists(home / "feedback.json"));
}

TEST_F(FeedbackWorker, ASendWhoseRefreshFailsReportsOnlyTheRefreshFailure) {
    service.script("feedback", Answer::json(200, R"({"thread": 7, "message": 2})"));
    service.script("feedback/threads", Answer::with_status(500));
    const Log log = run({send(std::nullopt, "hello")});
    // Contact, repaint, failure, repaint: no Sent event appears when the follow-up refresh fails.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[2].starts_with("Failed the vantry's service answered wrongly: ")) << log[2];
    EXPECT_NE(log[2].find("500"), std::string::npos) << log[2];
    // The message was posted all the same: the store holds its thread.
    EXPECT_NE(vantry::testing::read_file(home / "feedback.json").find("\"7\": 0"),
              std::string::npos);
}

// The store marks thread 4 read up to 9. Of the marks 9, 8 and 12, the log holds a single failure,
// so only the newer reply 12 leads to a save.
TEST_F(FeedbackWorker, MarkReadSendsNothingUnlessItsSaveFails) {
    vantry::testing::write_file(
        home / "feedback.json",
        R"({"contact": {"name": null, "email": "a@b"}, "threads": {"4": 9}})");
    // The temporary path becomes a non-empty directory, so writing the temporary file fails.
    fs::create_directories(vantry::platform::temporary_path(home / "feedback.json") /
                           "x");  // every save fails
    const Log log = run({mark_read(4, 9), mark_read(4, 8), mark_read(4, 12)});
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "Contact - a@b");
    EXPECT_TRUE(log[2].starts_with("Failed ")) << log[2];
    // The failure text names the temporary file.
    EXPECT_NE(log[2].find(vantry::platform::temporary_path("feedback.json").string()),
              std::string::npos)
        << log[2];
    // Marking read never contacts the service.
    EXPECT_TRUE(service.paths().empty());
}

// Thread 4 is stored with mark 0 while the service holds reply 9 from qel, so the first refresh
// lists 4 as unread. Storing mark 9 clears it on the second refresh, and both refreshes get the
// same scripted answer.
TEST_F(FeedbackWorker, TwoRefreshesReflectTheMarkStoredBetweenThem) {
    vantry::testing::write_file(
        home / "feedback.json",
        R"({"contact": {"name": null, "email": null}, "threads": {"4": 0}})");
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 5, "created": 1},
        {"id": 4, "created": 1, "messages": [{"id": 9, "at": 2, "from_qel": true, "text": "r"}]}]})"));
    EXPECT_EQ(run({refresh(), mark_read(4, 9), refresh()}),
              (Log{"Contact - -", "repaint", "Threads 5 4 unread 4", "repaint",
                   "Threads 5 4 unread", "repaint"}));
    // The mark for thread 4 is now 9.
    EXPECT_NE(vantry::testing::read_file(home / "feedback.json").find("\"4\": 9"),
              std::string::npos);
}

// The home folder is gone only once the program was removed: no save makes it again, and a
// message the service accepted is shown as sent, beside the record that could not be kept.
TEST_F(FeedbackWorker, AHomeThatIsGoneIsNeverMadeAgain) {
    service.script("feedback", Answer::json(200, R"({"thread": 7, "message": 2})"));
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 7, "created": 1, "messages": [{"id": 3, "at": 2, "from_qel": true, "text": "hi"}]}]})"));
    const fs::path removed = home / "removed";
    // Nothing waited: it says only what is true.
    const std::string gone =
        "Failed QEL Vantry was removed (" + vantry::path_text(removed) + " is gone)";
    // The send's post succeeds, so "Sent 7" is shown. Its record save and the mark_read save each
    // fail with the gone text.
    EXPECT_EQ(without_repaints(run({send(std::nullopt, "hello"), mark_read(7, 3)}, {}, removed)),
              (Log{"Contact - -", "Threads 7 unread 7", "Sent 7", gone, gone}));
    EXPECT_FALSE(fs::exists(removed));
}

// `uninstall` removes the home while the window's feedback worker answers a command: the record
// is written under the home lock, so the command waits for the removal and then finds the home
// gone, making nothing.
TEST_F(FeedbackWorker, ACommandDuringTheRemovalWaitsAndMakesNothing) {
    service.script("feedback", Answer::json(200, R"({"thread": 7, "message": 2})"));
    service.script("feedback/threads", Answer::json(200, R"({"threads": [
        {"id": 7, "created": 1, "messages": [{"id": 3, "at": 2, "from_qel": true, "text": "hi"}]}]})"));
    // The text for a command that waited on the removal. The unwaited text is used when the home
    // was already gone as the command began.
    const std::string gone = "Failed QEL Vantry was removed while this run waited for it (" +
                             vantry::path_text(home.path()) + " is gone)";
    const std::string gone_unwaited =
        "Failed QEL Vantry was removed (" + vantry::path_text(home.path()) + " is gone)";
    struct Case {
        const char* what;
        std::function<FeedbackCommand()> command;
        Log events;
    };
    // A send that posts and then cannot save, and a mark of reply 3, newer than the stored 0,
    // whose save is the only thing it does.
    for (const Case& c : {Case{"a send", [] { return send(std::nullopt, "hello"); },
                               Log{"Contact - -", "Threads 7 unread 7", "Sent 7", gone}},
                          Case{"a thread opened with a new reply", [] { return mark_read(7, 3); },
                               Log{"Contact - -", gone}}}) {
        SCOPED_TRACE(c.what);
        // Each case recreates the home, because the previous case's removal deleted it.
        fs::create_directories(home.path());
        ASSERT_TRUE(lock_home(home.path()));
        vantry::testing::write_file(
            home / "feedback.json",
            R"({"contact": {"name": "Ana", "email": "a@b"}, "threads": {"7": 0}})");
        // Kept for remove_home, which needs the held lock.
        auto held = lock_home(home.path());
        ASSERT_TRUE(held);
        // Set on the removal thread and read on the test thread, so it is atomic.
        std::atomic<bool> emptied = false;
        std::thread removal([&] {
            // Held just after everything but the lock file and the mark is deleted.
            set_home_removal_hook([&](const fs::path& path) {
                // Reacts only once, on the lock file, and only after the store is deleted.
                if (path.filename() != home_lock_name || emptied) return;
                if (fs::exists(home / "feedback.json")) return;  // the word, not the deletion
                emptied = true;
                // Pauses the removal so the command in run reaches its save and has to wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            });
            remove_home(*held);
            // Cleared so the next case and later tests run without the hook.
            set_home_removal_hook({});
        });
        while (!emptied) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Log log = without_repaints(run({c.command()}));
        removal.join();
        // A command that comes only after the removal (on a slow machine) never waited, and
        // says so.
        Log expected = c.events;
        // On a slow machine the removal may finish first, so the unwaited text is accepted as the
        // last entry.
        if (!log.empty() && log.back() == gone_unwaited) expected.back() = gone_unwaited;
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(fs::exists(home.path()));
    }
}

TEST(FeedbackWorkerThread, StartsDetachedAndSendsTheContactFirst) {
    vantry::testing::TempDir home;
    // Shared with the detached thread, which may outlive this test.
    auto repaints = std::make_shared<std::atomic<int>>(0);
    // The worker runs detached against an unresolvable base. The returned state starts empty, with
    // nothing pending.
    FeedbackUi ui = start_feedback_worker(vantry::testing::unresolvable_base(), home.path(),
                                          [repaints] { ++*repaints; });
    EXPECT_TRUE(ui.threads.empty());
    EXPECT_FALSE(ui.open);
    EXPECT_TRUE(ui.pending.idle());
    std::optional<FeedbackEvent> event;
    // Polls up to 1000 times at 10 ms until an event has arrived and a repaint was counted.
    for (int i = 0; i < 1000 && (!event || *repaints == 0); ++i) {
        if (!event) ui.events.try_receive(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(event);
    EXPECT_EQ(describe(*event), "Contact - -");
    // The test expects a single repaint, for the contact event.
    EXPECT_EQ(*repaints, 1);
}

}  // namespace
}  // namespace vantry::gui
