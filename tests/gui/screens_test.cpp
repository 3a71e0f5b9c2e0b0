/*
 * Checks that the central panel shows exactly one page, picked from the latest status snapshot and
 * the removal flag, and that each page's buttons queue the expected worker job. Each test opens an
 * App in a Harness and hands it snapshots as the worker would: the snapshot, then idle, then one
 * frame. It then reads the drawn texts and item rectangles, clicks labels and takes the queued
 * jobs. page_shown names the known heading on screen and fails the test if two are drawn in one
 * frame.
 */
#include <gtest/gtest.h>

#include "gui/harness.hpp"
#include "snapshots.hpp"

namespace vantry::gui {
namespace {

using namespace testing;

// One heading per page, in the order the cases of FirstThatAppliesInOrder list them; the last is
// the product list's count line when the list has no entries.
const char* const headings[] = {"QEL Vantry is removed",
                                "Remove QEL Vantry?",
                                "Welcome to QEL Vantry",
                                "Not connected",
                                "Which plugin formats does your music software use?",
                                "0 OF 0 INSTALLED"};

// The one page a frame shows, or "" when the central panel stays empty.
std::string page_shown(const Harness& h) {
    // Stays "" when no heading matches, which is how an empty central panel is reported.
    std::string found;
    for (const char* heading : headings)
        if (shows(h, heading)) {
            // Checked before overwriting, so a frame that draws two pages fails here instead of
            // quietly reporting the later heading.
            EXPECT_EQ(found, "") << "two pages at once";
            found = heading;
        }
    return found;
}

TEST(ScreenChoice, FirstThatAppliesInOrder) {
    // Starts from the ready snapshot and applies one change, so each case differs from the product
    // list only in the fields it sets.
    auto with = [](auto change) {
        StatusSnapshot s = ready_snapshot();
        change(s);
        return s;
    };
    struct Case {
        StatusSnapshot snapshot;
        bool confirm_removal;
        const char* page;
    };
    // The cases run from the highest-ranking page down. A default snapshot shows nothing unless
    // removal is being confirmed, and a removed snapshot outranks the confirmation.
    const Case cases[] = {
        {StatusSnapshot{}, false, ""},  // nothing has arrived yet
        {StatusSnapshot{}, true, "Remove QEL Vantry?"},
        {with([](auto& s) { s.removed = true; }), true, "QEL Vantry is removed"},
        {with([](auto& s) {
             // Missing set-up together with an unknown index still gives the welcome page, so
             // set-up is checked before the connection.
             s.missing = {"x"};
             s.index_known = false;
         }),
         false, "Welcome to QEL Vantry"},
        {with([](auto& s) {
             // An unknown index together with unchosen formats gives the connection page, so the
             // connection is checked before the format choice.
             s.index_known = false;
             s.formats_chosen = false;
         }),
         false, "Not connected"},
        {with([](auto& s) { s.formats_chosen = false; }), false,
         "Which plugin formats does your music software use?"},
        {ready_snapshot(), false, "0 OF 0 INSTALLED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // A fresh Harness for each case, so no page or flag carries over from the case before.
        Harness h;
        App& app = h.open_app();
        // Set before delivery so that the frame deliver draws already sees the flag.
        app.confirm_removal = c.confirm_removal;
        deliver(h, c.snapshot);
        EXPECT_EQ(page_shown(h), c.page);
    }
}

TEST(ScreenChoice, UninstallModeConfirmsAtOnceAndKeepItCloses) {
    Harness h;
    // open_app(true) opens in uninstall mode, which puts up the removal question before any
    // snapshot arrives.
    App& app = h.open_app(true);
    h.frame();  // no snapshot yet, the worker still starting
    EXPECT_EQ(page_shown(h), "Remove QEL Vantry?");
    // The two answers stand on one line at one height.
    auto remove = h.item("Remove everything"), keep = h.item("Keep it");
    ASSERT_TRUE(remove && keep);
    // Equal tops and equal bottoms mean the two buttons share one row and one height.
    EXPECT_FLOAT_EQ(remove->y0, keep->y0);
    EXPECT_FLOAT_EQ(remove->y1, keep->y1);
    ASSERT_TRUE(h.click("Keep it"));  // inactive while the worker is still starting
    // The flag is still set, so the click above changed nothing.
    EXPECT_TRUE(app.confirm_removal);
    deliver(h, ready_snapshot());
    ASSERT_TRUE(h.click("Keep it"));
    EXPECT_FALSE(app.confirm_removal);
    // In uninstall mode, Keep it asks the window to close and queues no job.
    EXPECT_TRUE(app.requests.close);
    EXPECT_TRUE(h.take_jobs().empty());
}

TEST(ScreenChoice, KeepItOutsideUninstallModeShowsTheNextScreen) {
    Harness h;
    App& app = h.open_app();
    deliver(h, ready_snapshot());
    app.confirm_removal = true;
    h.frame();
    // Outside uninstall mode, Keep it clears the question and leaves the window open.
    ASSERT_TRUE(h.click("Keep it"));
    EXPECT_FALSE(app.requests.close);
    // The frame after the click draws the page the snapshot picks, here the empty product list.
    h.frame();
    EXPECT_EQ(page_shown(h), "0 OF 0 INSTALLED");
}

TEST(Pages, EachButtonSendsItsJob) {
    Harness h;
    App& app = h.open_app();
    StatusSnapshot welcome = ready_snapshot();
    // With two missing items, the welcome sentence joins them with "and", as the expected text
    // below shows.
    welcome.missing = {"the QEL plugin folders", "Microsoft's Visual C++ runtime"};
    deliver(h, welcome);
    EXPECT_TRUE(shows(h,
                      "It installs the QEL plugins where your music software finds them, and "
                      "keeps them up to date. First it sets up the QEL plugin folders and "
                      "Microsoft's Visual C++ runtime. Windows will ask you once to allow it."));
    ASSERT_TRUE(h.click("Set up"));
    auto jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // Jobs are a variant, so holds_alternative checks which kind of job was queued.
    EXPECT_TRUE(std::holds_alternative<job::SetUp>(jobs[0]));
    // While the job runs the page stays and ignores its button.
    EXPECT_TRUE(app.busy);
    ASSERT_TRUE(h.click("Set up"));
    // The button still takes the click, but no second job is queued while busy.
    EXPECT_TRUE(h.take_jobs().empty());

    StatusSnapshot offline = ready_snapshot();
    offline.index_known = false;
    // deliver also sends Idle, which ends the set-up job's busy state so that Try again reacts.
    deliver(h, offline);
    EXPECT_TRUE(shows(h,
                      "QEL Vantry can't reach vantry.qel.example. Check that this computer is "
                      "online, then try again."));
    ASSERT_TRUE(h.click("Try again"));
    jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<job::Refresh>(jobs[0]));

    // Set before delivery, so the question page is drawn with the worker idle.
    app.confirm_removal = true;
    deliver(h, ready_snapshot());
    ASSERT_TRUE(h.click("Remove everything"));
    jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<job::RemoveEverything>(jobs[0]));
    h.frame();
    // Queuing the removal doesn't change the page; only a snapshot with removed set does.
    EXPECT_EQ(page_shown(h), "Remove QEL Vantry?");  // until the removed snapshot
    StatusSnapshot removed = ready_snapshot();
    removed.removed = true;
    deliver(h, removed);
    EXPECT_EQ(page_shown(h), "QEL Vantry is removed");
    // The removed page no longer offers Keep it.
    EXPECT_TRUE(h.items("Keep it").empty());
}

TEST(Pages, FormatChoiceSendsClapBeforeVst3AndNothingWhenEmpty) {
    Harness h;
    App& app = h.open_app();
    StatusSnapshot choose = ready_snapshot();
    choose.formats_chosen = false;
    deliver(h, choose);
    // The boxes read VST3 then CLAP.
    ASSERT_TRUE(h.item("VST3") && h.item("CLAP"));
    // In ImGui a smaller y0 is higher on screen, so VST3 is drawn above CLAP.
    EXPECT_LT(h.item("VST3")->y0, h.item("CLAP")->y0);

    // Clicks Continue and returns the formats of the queued job, or nullopt when nothing was
    // queued. It sends Idle and draws a frame after each job, so the next click isn't ignored as
    // busy.
    auto continue_with = [&]() -> std::optional<std::vector<Format>> {
        h.click("Continue");
        auto jobs = h.take_jobs();
        if (jobs.empty()) return std::nullopt;
        h.worker().send(message::Idle{});
        h.frame();
        // std::get throws if the queued job isn't a Formats job.
        return std::get<job::Formats>(jobs.at(0)).formats;
    };
    // Both boxes start ticked, and the job lists CLAP first even though the boxes show VST3 first.
    EXPECT_EQ(continue_with(), (std::vector{Format::clap, Format::vst3}));
    h.click("CLAP");
    EXPECT_FALSE(app.tick_clap);
    EXPECT_EQ(continue_with(), std::vector{Format::vst3});
    h.click("VST3");
    // With both boxes cleared, Continue is disabled, so the click below queues nothing.
    EXPECT_FALSE(h.item("Continue")->enabled);
    EXPECT_EQ(continue_with(), std::nullopt);
}

}  // namespace
}  // namespace vantry::gui
