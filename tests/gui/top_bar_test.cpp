/*
 * Checks the top bar, the settings window, the status line, hover texts, text styles, state
 * strokes and the restart offer by driving an App inside a Harness. Tests send snapshots and
 * worker messages (Busy, Notice, UpdateReady, Problem, Idle) and then draw frames. The harness
 * records each item's rectangle, enabled state, font and stroke, and each drawn text's position,
 * size, weight and colour, and the checks read these back. Layout checks repeat at 560, 800 and
 * 1040 points wide. The restart test uses a FakePlatform that records detached starts and can be
 * made to fail them.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "gui/feedback/feedback_ui.hpp"
#include "gui/harness.hpp"
#include "gui/look/typography.hpp"
#include "gui/screens/restart.hpp"
#include "gui/widgets/layout.hpp"
#include "snapshots.hpp"
#include "support/fake_platform.hpp"

namespace vantry::gui {
namespace {

using namespace testing;
using namespace std::chrono_literals;

StatusSnapshot three_to_install() {
    // Alpha and Beta have updates and Gamma isn't installed, so three products count toward
    // Install all; the up-to-date Delta doesn't.
    return ready_snapshot({product("a", "Alpha", RowState::update_available, "1.0", "1.1"),
                           product("b", "Beta", RowState::update_available, "1.0", "1.1"),
                           product("c", "Gamma", RowState::available),
                           product("d", "Delta", RowState::up_to_date, "1.0", "1.0")});
}

TEST(TopBar, OnlyTheBrandUntilReady) {
    Harness h;
    App& app = h.open_app();
    h.frame();
    // Before any snapshot, the bar shows only the brand and neither Settings nor the refresh
    // glyph.
    EXPECT_TRUE(shows(h, "QEL"));
    EXPECT_TRUE(shows(h, "Vantry"));
    EXPECT_FALSE(h.has("Settings"));
    EXPECT_FALSE(h.has("↻"));
    StatusSnapshot welcome = three_to_install();
    welcome.missing = {"the QEL plugin folders"};
    // Missing set-up means the window isn't ready, so the toolbar stays hidden even with products
    // listed.
    deliver(h, welcome);
    EXPECT_FALSE(h.has("Settings"));
    app.settings_open = true;  // kept, but hidden while not ready
    h.frame();
    // The flag is kept, but the settings window and its removal entry aren't drawn while not
    // ready.
    EXPECT_FALSE(h.has("Remove QEL Vantry…"));
}

TEST(TopBar, UpdateActionsSendTheirJobsAndCountWhatToInstall) {
    Harness h;
    h.open_app();
    deliver(h, three_to_install());
    ASSERT_TRUE(h.has("Install all (3)"));
    ASSERT_TRUE(h.click("Install all (3)"));
    auto jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<job::UpdateAll>(jobs[0]));
    // With only an up-to-date product left, nothing counts toward installing.
    deliver(h, ready_snapshot({product("d", "Delta", RowState::up_to_date, "1.0", "1.0")}));
    // No install-all button with a count of zero is drawn.
    EXPECT_FALSE(h.has("Install all (0)"));
    ASSERT_TRUE(h.click("↻"));
    jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<job::Refresh>(jobs[0]));
}

TEST(TopBar, WhileBusyOnlySettingsAndUpdatesAreDisabled) {
    Harness h;
    App& app = h.open_app();
    deliver(h, three_to_install());
    // The toolbar reads, left to right: All, Installed, Not installed, Sort, search, Cards, List,
    // Settings; its right end is at the bar's right edge.
    const char* order[] = {"All",      "Installed", "Not installed", "##sort",
                           "##search", "Cards",     "List",          "Settings"};
    // Strictly rising left edges show the left-to-right order the comment above lists.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(h.item(order[i - 1])->x0, h.item(order[i])->x0) << order[i];
    EXPECT_NEAR(h.item("Settings")->x1, 1040 - 8, 1.0f);

    // A busy message with no progress pair.
    h.worker().send(message::Busy{Busy{"Installing QEL Alpha…", std::nullopt}});
    h.frame();
    EXPECT_FALSE(h.item("Settings")->enabled);
    EXPECT_FALSE(h.item("↻")->enabled);
    EXPECT_FALSE(h.item("Install all (3)")->enabled);
    // Clicking the disabled Settings doesn't open the window.
    h.click("Settings");
    EXPECT_FALSE(app.settings_open);
    // View and filter are only local choices, so they still react while busy.
    h.click("List");
    EXPECT_EQ(app.view, View::List);
    h.click("Installed");
    EXPECT_EQ(app.filter, Filter::Installed);
    h.click("Cards");
    EXPECT_EQ(app.view, View::Cards);
    // None of the clicks while busy queued a job.
    EXPECT_TRUE(h.take_jobs().empty());
}

// At every width the window allows, each control of the top bar is whole: inside the window, as
// wide as it asks (the search field never below 120 points), clear of every other, and centred on
// the line it shares with the others.
TEST(TopBar, EveryControlIsWholeAtEveryWidth) {
    // Labels starting with "##" are ImGui's hidden labels, which the harness uses to find the sort
    // box and the search field.
    const char* controls[] = {"↻",      "Install all (3)", "All",   "Installed", "Not installed",
                              "##sort", "##search",        "Cards", "List",      "Settings"};
    // Every width, sort and view combination, twelve in all, each in a fresh Harness.
    for (float width : {560.0f, 800.0f, 1040.0f}) {
        for (SortOrder sort : {SortOrder::Name, SortOrder::Recent}) {
            for (View view : {View::Cards, View::List}) {
                SCOPED_TRACE(::testing::Message()
                             << width << " wide, sort " << int(sort) << ", view " << int(view));
                Harness h(width, 480);
                App& app = h.open_app();
                app.sort = sort;
                app.view = view;
                deliver(h, three_to_install());
                // A further frame after the delivery, so the checks read a frame drawn with the
                // snapshot already in place.
                h.frame();
                std::vector<ItemRecord> items;
                for (const char* label : controls) {
                    auto item = h.item(label);
                    ASSERT_TRUE(item) << label;
                    items.push_back(*item);
                    // (A selectable's rectangle takes half the item spacing on either side.)
                    EXPECT_GE(item->x0, 4 - 0.5f) << label;
                    EXPECT_LE(item->x1, width - 4 + 0.5f) << label;
                }
                EXPECT_GE(h.item("##search")->x1 - h.item("##search")->x0, 120.0f);
                for (std::size_t i = 0; i < items.size(); ++i) {
                    for (std::size_t j = i + 1; j < items.size(); ++j) {
                        const ItemRecord &a = items[i], &b = items[j];
                        // Two rectangles are apart when one lies wholly to the side of the other
                        // or wholly above it; shared edges count as apart.
                        const bool apart =
                            a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
                        EXPECT_TRUE(apart) << a.label << " and " << b.label;
                        const float a_middle = (a.y0 + a.y1) / 2, b_middle = (b.y0 + b.y1) / 2;
                        // Controls whose vertical ranges overlap are on one line and must share a
                        // middle within half a point.
                        const bool same_line = a.y0 < b.y1 && b.y0 < a.y1;
                        if (same_line) {
                            EXPECT_NEAR(a_middle, b_middle, 0.5f) << a.label << " and " << b.label;
                        }
                    }
                }
                // Everything below the bar starts below its last control.
                EXPECT_GE(app.layout.bar_height, h.item("##search")->y1);
            }
        }
    }
}

TEST(Settings, TicksShowTheStoredChoiceAndEveryChangeSendsAtOnce) {
    Harness h;
    App& app = h.open_app();
    StatusSnapshot s = three_to_install();
    // The stored choice is VST3 alone, so the CLAP box starts unticked.
    s.formats = {Format::vst3};
    deliver(h, s);
    ASSERT_TRUE(h.click("Settings"));
    EXPECT_TRUE(app.settings_open);
    h.frame();  // the window appears, then settles at its place
    h.frame();
    EXPECT_TRUE(shows(h, "Plugin formats"));
    ASSERT_TRUE(h.click("CLAP"));
    auto jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // Ticking CLAP sends the whole new choice at once, with CLAP listed first.
    EXPECT_EQ(std::get<job::Formats>(jobs[0]).formats, (std::vector{Format::clap, Format::vst3}));
    // Nothing changes until the job's snapshot; clearing VST3 sends just that.
    h.worker().send(message::Idle{});
    h.frame();
    ASSERT_TRUE(h.click("VST3"));
    jobs = h.take_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The ticks still show the stored VST3-only choice because no snapshot came, so clearing VST3
    // sends an empty list.
    EXPECT_TRUE(std::get<job::Formats>(jobs[0]).formats.empty());

    h.worker().send(message::Idle{});
    h.frame();
    ASSERT_TRUE(h.click("Remove QEL Vantry…"));
    // The removal entry closes settings and raises the removal question.
    EXPECT_FALSE(app.settings_open);
    EXPECT_TRUE(app.confirm_removal);
    h.frame();
    EXPECT_TRUE(shows(h, "Remove QEL Vantry?"));
    EXPECT_FALSE(h.has("Settings"));  // not ready: the toolbar is gone
}

TEST(StatusLine, BusyProgressNoticeStoppedAndAge) {
    Harness h;
    App& app = h.open_app();
    h.frame();
    // This text is shown before the worker has sent anything.
    EXPECT_TRUE(shows(h, "Starting…"));
    // The progress pair is a zero-based index and a total, so index 0 of 3 shows "1 of 3".
    h.worker().send(message::Busy{Busy{"Installing QEL Alpha…", std::pair{0u, 3u}}});
    h.frame();
    EXPECT_TRUE(shows(h, "Installing QEL Alpha…"));
    EXPECT_TRUE(shows(h, "1 of 3"));
    // The bar fills in the palette's accent, never in the toolkit's own amber.
    h.worker().send(message::Busy{Busy{"Installing QEL Beta…", std::pair{1u, 3u}}});
    h.frame();
    EXPECT_TRUE(shows(h, "2 of 3"));
    {
        // Reads the status window's draw list straight from ImGui and looks for any vertex in the
        // accent colour or in PlotHistogram, the colour ImGui fills progress bars with by default.
        const ImDrawList* draw = ImGui::FindWindowByName("status")->DrawList;
        const ImU32 amber = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
        auto painted = [&](ImU32 colour) {
            return std::any_of(draw->VtxBuffer.begin(), draw->VtxBuffer.end(),
                               [&](const ImDrawVert& v) { return v.col == colour; });
        };
        EXPECT_TRUE(painted(dark_palette().accent.packed()));
        EXPECT_FALSE(painted(amber));
    }

    StatusSnapshot s = ready_snapshot();
    deliver(h, s);
    // Without a last check, the line shows only the host, in capitals.
    EXPECT_TRUE(shows(h, "VANTRY.QEL.EXAMPLE"));  // never reached: the host alone
    s.last_check = std::chrono::system_clock::now() - 30s;
    deliver(h, s);
    // A check 30 s old reads "checked just now", set in capitals before the host with " · "
    // between.
    EXPECT_TRUE(shows(h, "CHECKED JUST NOW · VANTRY.QEL.EXAMPLE"));
    h.worker().send(message::Notice{"Everything is up to date."});
    h.frame();
    EXPECT_TRUE(shows(h, "Everything is up to date."));
    // A notice takes the place of the check line.
    EXPECT_FALSE(shows(h, "CHECKED JUST NOW · VANTRY.QEL.EXAMPLE"));
    app.start_job(job::Refresh{});  // a job start clears the notice
    EXPECT_FALSE(app.notice);
    // Once the worker is gone, the next frame shows the stopped message.
    h.drop_worker();
    h.frame();
    EXPECT_TRUE(shows(h, "QEL Vantry stopped working: close it and start it again."));
}

TEST(StatusLine, RestartOfferedOnceReadyAndDisabledWhileBusy) {
    Harness h;
    App& app = h.open_app();
    deliver(h, ready_snapshot());
    EXPECT_FALSE(h.has("Restart"));
    // An update-ready message brings a banner naming the version and a Restart button.
    h.worker().send(message::UpdateReady{"0.2.0"});
    h.frame();
    EXPECT_TRUE(shows(h, "QEL Vantry 0.2.0 is ready"));
    ASSERT_TRUE(h.has("Restart"));
    EXPECT_TRUE(h.item("Restart")->enabled);
    // The offer sits left of the feedback entry, at the row's right end.
    EXPECT_LT(h.item("Restart")->x1, h.item("Feedback")->x0);
    app.start_job(job::Refresh{});
    h.frame();
    // A running job disables Restart.
    EXPECT_FALSE(h.item("Restart")->enabled);
}

TEST(StatusLine, RestartStaysUntilARemovalHasTakenTheProgramAway) {
    Harness h;
    App& app = h.open_app();
    deliver(h, ready_snapshot());
    h.worker().send(message::UpdateReady{"0.2.0"});
    h.frame();
    ASSERT_TRUE(h.has("Restart"));
    app.confirm_removal = true;
    h.frame();
    ASSERT_TRUE(h.click("Remove everything"));
    h.frame();
    // While the removal runs, the offer is there but can't be taken.
    ASSERT_TRUE(h.has("Restart"));
    EXPECT_FALSE(h.item("Restart")->enabled);
    // The removal fails on a file it can't delete: the program and its new version stay.
    h.worker().send(message::Problem{"Can't remove /plugins/Tape Echo.clap: it is in use"});
    deliver(h, ready_snapshot());
    h.worker().send(message::Idle{});
    h.frame();
    EXPECT_TRUE(shows(h, "QEL Vantry 0.2.0 is ready"));
    ASSERT_TRUE(h.has("Restart"));
    EXPECT_TRUE(h.item("Restart")->enabled);
    // Leaving the question keeps the banner and the offer.
    ASSERT_TRUE(h.click("Keep it"));
    h.frame();
    EXPECT_TRUE(shows(h, "QEL Vantry 0.2.0 is ready"));
    EXPECT_TRUE(h.has("Restart"));
    // A removal that takes the program away ends the offer.
    app.confirm_removal = true;
    h.frame();
    ASSERT_TRUE(h.click("Remove everything"));
    StatusSnapshot removed = ready_snapshot();
    removed.removed = true;
    // A snapshot with removed set takes both the banner and the button away.
    deliver(h, removed);
    EXPECT_TRUE(shows(h, "QEL Vantry is removed"));
    EXPECT_FALSE(h.has("Restart"));
    EXPECT_FALSE(shows(h, "QEL Vantry 0.2.0 is ready"));
}

// Every hover text in one look, whatever the button under it is drawn in: the ↻ glyph's heading
// size, the Restart's accent, the feedback entry's accent while a reply is unread.
TEST(HoverTexts, AllInTheBodyStyleAndTheTextColour) {
    Harness h;
    App& app = h.open_app();
    deliver(h, ready_snapshot());
    h.worker().send(message::UpdateReady{"0.2.0"});
    // An unread reply relabels the feedback entry, which is the label looked up below.
    app.feedback.unread = {1};
    h.frame();
    const std::pair<std::string, std::string> hovers[] = {
        {"↻", "Check for updates"},
        {"Restart", "Close QEL Vantry and open its new version"},
        {"Feedback · a new reply",
         "Tell QEL what works and what doesn't. QEL's replies show here."},
    };
    for (const auto& [label, text] : hovers) {
        SCOPED_TRACE(label);
        const auto item = h.item(label);
        ASSERT_TRUE(item);
        // Rests the pointer unpressed on the item's centre, then draws two frames before the hover
        // text is read.
        h.mouse((item->x0 + item->x1) / 2, (item->y0 + item->y1) / 2, false);
        h.frame();
        h.frame();
        // recorded_texts holds every drawn text with its size, weight and colour.
        const auto& texts = recorded_texts();
        const auto hover = std::find_if(texts.begin(), texts.end(),
                                        [&](const TextRecord& t) { return t.text == text; });
        ASSERT_NE(hover, texts.end());
        EXPECT_EQ(hover->size, body_type.size);
        EXPECT_EQ(hover->weight, body_type.weight);
        EXPECT_EQ(hover->colour, dark_palette().text.packed());
    }
}

// The text styles are drawn with: window titles as headings, fields in the body style.
TEST(TextStyles, TitlesAreHeadingsAndFieldsAreBody) {
    Harness h;
    App& app = h.open_app();
    deliver(h, ready_snapshot());
    app.settings_open = true;
    // Opens the feedback window too, so both titles and the feedback fields are drawn.
    toggle_feedback_window(app.feedback, feedback_inputs(app));
    h.frame();
    h.frame();
    // Makes sure heading and body differ, so that the height check below proves the title uses the
    // heading font.
    ASSERT_EQ(style_family(Theme::dark, TextStyle::heading), "inter-600");
    // A title bar's height is the heading font's size plus the frame padding above and below.
    const float title_bar =
        style_font(TextStyle::heading)->FontSize + 2 * ImGui::GetStyle().FramePadding.y;
    for (const char* title : {"Settings", "Feedback"}) {
        SCOPED_TRACE(title);
        const ImGuiWindow* window = ImGui::FindWindowByName(title);
        ASSERT_TRUE(window);
        // The gap from the window's top to its content, less the window padding, is the title bar.
        EXPECT_FLOAT_EQ(window->ContentRegionRect.Min.y - window->Pos.y - window->WindowPadding.y,
                        title_bar);
    }
    for (const char* field : {"##search", "##feedback name", "##feedback compose"}) {
        ASSERT_TRUE(h.item(field)) << field;
        // The recorded font is the family name followed by its size.
        EXPECT_EQ(h.item(field)->font, "inter-500 13") << field;
    }
}

// The visuals' per-state strokes on the window's own buttons and fields.
TEST(StateStrokes, HoveredAndPressedButtonsAndAnEditedField) {
    Harness h;
    h.open_app();
    deliver(h, ready_snapshot());
    // The hovered and active stroke colours, packed the way the item records store them.
    const std::uint32_t hovered = rgb(0x4A5260).packed(), active = rgb(0x4CC9D8).packed();
    // An untouched field has no stroke.
    EXPECT_EQ(h.item("##search")->stroke, 0u);
    ASSERT_TRUE(h.click("##search"));
    h.frame();
    EXPECT_EQ(h.item("##search")->stroke, active);  // the selection stroke while edited
    for (const char* label : {"Cards", "↻"}) {
        SCOPED_TRACE(label);
        const auto item = h.item(label);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->stroke, 0u);
        h.mouse((item->x0 + item->x1) / 2, (item->y0 + item->y1) / 2, false);
        h.frame();
        h.frame();
        EXPECT_EQ(h.item(label)->stroke, hovered);
        // Holding the button down turns the hover stroke into the active one.
        h.mouse((item->x0 + item->x1) / 2, (item->y0 + item->y1) / 2, true);
        h.frame();
        EXPECT_EQ(h.item(label)->stroke, active);
        // Moves the pointer off the window, so the next label starts unhovered.
        h.mouse(-1, -1, false);
        h.frame();
    }
}

// The end of a text as drawn, from its record.
float text_end(const TextRecord& text) {
    // The text's left x plus its width measured at the recorded size and weight.
    return text.x + text_size(text.text, Typography{text.size, 0, text.weight}).x;
}

TEST(StatusLine, TheLeftPartStopsShortOfTheRightAtEveryWidth) {
    const std::string host = "CHECKED JUST NOW · VANTRY.QEL.EXAMPLE";
    for (const float width : {560.0f, 800.0f, 1040.0f}) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(::testing::Message() << width << (busy ? " busy" : " idle"));
            Harness h(width, 480);
            App& app = h.open_app();
            StatusSnapshot s = ready_snapshot();
            s.last_check = std::chrono::system_clock::now() - 30s;
            deliver(h, s);
            h.worker().send(message::UpdateReady{"0.2.0"});
            app.feedback.unread = {1};
            if (busy)
                h.worker().send(
                    message::Busy{Busy{"Installing QEL Aurora Synth…", std::pair{2u, 4u}}});
            h.frame();
            ASSERT_TRUE(h.has("Feedback · a new reply"));
            // One point above the feedback entry's top; texts higher than this belong to rows
            // above the status line.
            const float row_top = h.item("Feedback · a new reply")->y0 - 1;
            std::optional<TextRecord> banner;
            for (const TextRecord& t : recorded_texts())
                if (t.text == "QEL Vantry 0.2.0 is ready") banner = t;
            ASSERT_TRUE(banner);
            for (const TextRecord& t : recorded_texts()) {
                // Only texts on the status row that start left of the banner are checked.
                if (t.y < row_top || t.x >= banner->x) continue;
                EXPECT_LT(text_end(t), banner->x) << t.text;
                // Cut short, a text ends with "…" after a whole word.
                if (!busy && t.text != host) {
                    EXPECT_TRUE(t.text.ends_with("…")) << t.text;
                }
            }
            if (busy) {
                ASSERT_TRUE(h.has("progress"));
                // The progress bar also stays left of the banner.
                EXPECT_LT(h.item("progress")->x1, banner->x);
                // Narrowed, never below what its count needs.
                const float bar = h.item("progress")->x1 - h.item("progress")->x0;
                // The pair {2, 4} is zero-based, so the bar shows "3 of 4" and must stay at least
                // that text's width.
                EXPECT_GE(bar, text_size("3 of 4", body_type).x);
                EXPECT_TRUE(shows(h, "3 of 4"));
            } else if (width == 1040) {
                EXPECT_TRUE(shows(h, host));
            }
        }
    }
}

TEST(Restart, StartsTheInstalledCopyOrToastsWhy) {
    Harness h;
    App& app = h.open_app();
    vantry::testing::FakePlatform platform;
    // The fake has no local app data location, so the restart fails: a toast gives the reason and
    // no close is requested.
    restart_into_new_version(app, platform);  // no install location
    ASSERT_TRUE(app.toast);
    EXPECT_EQ(app.toast->first, "QEL Vantry can't start again: QEL Vantry isn't set up");
    EXPECT_FALSE(app.requests.close);

    platform.local_app_data = "/home/u/.local/share";
    // A start that fails puts the platform's error text in the toast.
    platform.on_start_detached = [](const platform::Command&) -> IoResult<void> {
        return std::unexpected(IoError::other("no such file"));
    };
    restart_into_new_version(app, platform);
    EXPECT_EQ(app.toast->first, "QEL Vantry can't start again: no such file");

    // With no handler, the fake start succeeds.
    platform.on_start_detached = nullptr;
    app.toast.reset();
    restart_into_new_version(app, platform);
    // The fake records each start it was asked for, including the one that failed.
    ASSERT_EQ(platform.detached.size(), 2u);  // the failed start, then this one
    // The started program lies in the program's folder under Programs in local app data, and is
    // started with no arguments.
    EXPECT_EQ(platform.detached.back().program.parent_path(),
              "/home/u/.local/share/Programs/QEL Vantry");
    EXPECT_TRUE(platform.detached.back().arguments.empty());
    EXPECT_TRUE(app.requests.close);
    // A successful restart asks the window to close and sets no new toast.
    EXPECT_FALSE(app.toast);
}

}  // namespace
}  // namespace vantry::gui
