/*
 * Drives an App through a Harness, one frame at a time, and checks its state after each frame.
 * open_app builds the App. Messages queued with worker().send take effect only at the next
 * frame(). start_job hands jobs to the harness, which take_jobs collects. advance moves the clock
 * that the toast's expiry is measured against. Readiness, the busy text, the toast and the
 * feedback inputs are each read straight from App fields or from free functions over the App.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "gui/harness.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

// The baseline that counts as ready: three flags set and a non-empty install id. Each readiness
// case starts from it and breaks exactly one condition.
StatusSnapshot ready_snapshot() {
    StatusSnapshot s;
    s.loaded = s.index_known = s.formats_chosen = true;
    s.install_id = "id";
    return s;
}

// Before any worker message, the first frame already shows a "Starting…" busy state and sends no
// job.
TEST(AppFrame, FirstFrameIsStartingAndNotReady) {
    Harness h;
    App& app = h.open_app();
    h.frame();
    ASSERT_TRUE(app.busy);
    EXPECT_EQ(app.busy->text, "Starting…");
    EXPECT_FALSE(is_ready(app));
    EXPECT_FALSE(app.confirm_removal);
    EXPECT_TRUE(h.take_jobs().empty());
}

// All five messages arrive before a single frame. Idle comes after Busy, so busy ends up empty
// only if they are applied in the order sent.
TEST(AppFrame, MessagesBetweenFramesApplyInOrder) {
    Harness h;
    App& app = h.open_app();
    h.worker().send(message::Busy{Busy{"Installing QEL Alpha…", std::pair(0u, 2u)}});
    h.worker().send(message::Snapshot{ready_snapshot()});
    h.worker().send(message::Notice{"1 product installed."});
    h.worker().send(message::UpdateReady{"9.0.0"});
    h.worker().send(message::Idle{});
    h.frame();
    EXPECT_FALSE(app.busy);
    EXPECT_TRUE(is_ready(app));
    EXPECT_EQ(app.notice, "1 product installed.");
    EXPECT_EQ(app.ready_version, "9.0.0");
    EXPECT_FALSE(app.worker_stopped);
}

TEST(AppFrame, ReadinessNeedsEveryCondition) {
    struct Case {
        const char* what;
        void (*change)(App&);
    } cases[] = {
        {"not loaded", [](App& a) { a.snapshot.loaded = false; }},
        {"missing set-up", [](App& a) { a.snapshot.missing = {"the QEL plugin folders"}; }},
        {"no index", [](App& a) { a.snapshot.index_known = false; }},
        {"no formats", [](App& a) { a.snapshot.formats_chosen = false; }},
        {"removed", [](App& a) { a.snapshot.removed = true; }},
        {"confirming removal", [](App& a) { a.confirm_removal = true; }},
    };
    // The harness app confirms that the baseline alone is ready, so each failing case below is due
    // only to its one change.
    Harness h;
    App& app = h.open_app();
    app.snapshot = ready_snapshot();
    EXPECT_TRUE(is_ready(app));
    for (const Case& c : cases) {
        // A fresh App for each case, so a change made by one case cannot carry into the next.
        App copy = make_app({}, {}, {}, false);
        copy.snapshot = ready_snapshot();
        c.change(copy);
        EXPECT_FALSE(is_ready(copy)) << c.what;
    }
}

// Opening with true starts on the removal confirmation and marks that choosing Keep closes.
TEST(AppFrame, UninstallModeOpensOnTheConfirmation) {
    Harness h;
    App& app = h.open_app(true);
    EXPECT_TRUE(app.confirm_removal);
    EXPECT_TRUE(app.close_on_keep);
}

// The worker goes away with a Busy still queued. The frame still clears busy and sets
// worker_stopped.
TEST(AppFrame, GoneWorkerStopsAndJobsOnlyClear) {
    Harness h;
    App& app = h.open_app();
    h.worker().send(message::Busy{Busy{"Looking for updates…", std::nullopt}});
    h.drop_worker();
    h.frame();
    EXPECT_TRUE(app.worker_stopped);
    EXPECT_FALSE(app.busy);

    h.drop_jobs();
    app.notice = "n";
    app.pending_removal = "zz.qel.qel-alpha";
    app.toast.emplace("t", h.now());
    // With the worker stopped and jobs dropped, start_job shows no "Working…". It only clears the
    // notice, the pending removal and the toast.
    app.start_job(job::Refresh{});
    EXPECT_FALSE(app.busy);
    EXPECT_FALSE(app.notice || app.pending_removal || app.toast);
}

TEST(AppFrame, StartJobSendsAndShowsWorking) {
    Harness h;
    App& app = h.open_app();
    app.pending_removal = "zz.qel.qel-alpha";
    // Starting a job clears the pending removal that asked for it and sends exactly one job,
    // carrying the same id.
    app.start_job(job::Remove{"zz.qel.qel-alpha"});
    ASSERT_TRUE(app.busy);
    EXPECT_EQ(app.busy->text, "Working…");
    EXPECT_FALSE(app.pending_removal);
    auto jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(std::get<job::Remove>(jobs[0]).id, "zz.qel.qel-alpha");
}

TEST(Toast, ExpiresAfterTwelveSecondsWithoutInput) {
    Harness h;
    App& app = h.open_app();
    h.worker().send(message::Idle{});  // no spinner asking for frames of its own
    h.worker().send(message::Problem{"the disk is full"});
    h.frame();
    ASSERT_TRUE(app.toast);
    EXPECT_EQ(app.last_problem, "the disk is full");
    // While a toast shows and nothing else animates, the app asks for a repaint every second so
    // that expiry is noticed without input.
    EXPECT_EQ(app.requests.repaint_after, std::chrono::steady_clock::duration(1s));
    auto box = h.item("Close");
    ASSERT_TRUE(box);
    auto texts = h.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "the disk is full"), texts.end());

    // The limit is inclusive: at exactly 12 s the toast stays, and at 13 s it is gone and the
    // repaint request is dropped.
    h.advance(12s);
    h.frame();
    EXPECT_TRUE(app.toast) << "shown for the whole 12 seconds";
    h.advance(1s);
    h.frame();
    EXPECT_FALSE(app.toast);
    EXPECT_FALSE(app.requests.repaint_after);
    EXPECT_FALSE(h.has("Close"));
    EXPECT_EQ(app.last_problem, "the disk is full");  // kept for feedback
}

// Had the first problem's time been kept, the toast would be gone at 15 s. Restarting at 5 s means
// it still shows at 15 s (10 s after "second") and is gone at 18 s (13 s after).
TEST(Toast, SecondProblemRestartsTheTime) {
    Harness h;
    App& app = h.open_app();
    h.worker().send(message::Problem{"first"});
    h.frame();
    h.advance(5s);
    h.worker().send(message::Problem{"second"});
    h.frame();
    h.advance(10s);
    h.frame();
    ASSERT_TRUE(app.toast);
    EXPECT_EQ(app.toast->first, "second");
    h.advance(3s);
    h.frame();
    EXPECT_FALSE(app.toast);
}

TEST(Toast, TimeInTheFutureCountsAsNone) {
    Harness h;
    App& app = h.open_app();
    // A time 1 h ahead of now gives no elapsed time, so the frame does not expire the toast.
    app.toast.emplace("later", h.now() + 1h);
    h.frame();
    EXPECT_TRUE(app.toast);
}

TEST(Toast, CloseClearsAtOnce) {
    Harness h;
    App& app = h.open_app();
    h.worker().send(message::Problem{"the disk is full"});
    h.frame();
    // The toast sits 16 points from the right edge and 48 from the bottom, its column 420 wide
    // inside margins of 14.
    ImGuiWindow* toast = ImGui::FindWindowByName("toast");
    ASSERT_TRUE(toast);
    // With the harness window 1040 by 640, the toast's right edge is at 1024, its bottom at 592
    // and its width 448.
    EXPECT_FLOAT_EQ(toast->Pos.x + toast->Size.x, 1040 - 16);
    EXPECT_FLOAT_EQ(toast->Pos.y + toast->Size.y, 640 - 48);
    EXPECT_FLOAT_EQ(toast->Size.x, 420 + 2 * 14);
    // A click clears the toast at once, with no further frame needed.
    ASSERT_TRUE(h.click("Close"));
    EXPECT_FALSE(app.toast);
}

TEST(FrameInputs, ProductsInLowerCaseNameOrderStably) {
    Harness h;
    App& app = h.open_app();
    for (auto [id, name] : {std::pair("a", "beta"), std::pair("b", "Alpha"), std::pair("c", "Beta"),
                            std::pair("d", "alpha")}) {
        ProductEntry e;
        e.id = id;
        e.name = name;
        app.snapshot.entries.push_back(e);
    }
    app.last_problem = "p";
    auto inputs = feedback_inputs(app);
    std::vector<std::string> ids;
    for (auto& [id, name] : inputs.products) ids.push_back(id);
    // Lower-cased, "Alpha"/"alpha" come before "beta"/"Beta". Ties keep insertion order, giving b,
    // d, a, c.
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(inputs.last_problem, "p");
}

}  // namespace
}  // namespace vantry::gui
