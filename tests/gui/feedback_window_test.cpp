// The feedback window's state rules, driven headless through the App as the frame calls it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "gui/feedback/feedback_ui.hpp"
#include "gui/harness.hpp"
#include "gui/look/palette.hpp"
#include "gui/widgets/layout.hpp"

namespace vantry::gui {
namespace {

using testing::Harness;

const std::string hint = "What you send shows here, with QEL's replies.";
const std::string form_heading = "Tell us what works, what doesn't, and what you'd like";
const std::string sent_notice = "Sent. QEL reads every message; a reply shows here.";

// 40 characters, half of them outside ASCII, and a 41st.
std::string forty_characters() {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "\u00e9a";
    return text;
}
const std::string long_line = forty_characters() + "\u00df";

TesterThread drum_thread() {
    return {7,
            "zz.qel.drum-forge",
            1709251200,
            true,
            {{1, 1709251200, false, "The kick is great\r\nbut the snare…"},
             {2, 1709337600, true, "Thanks! A new snare is coming."}}};
}

TesterThread gone_thread() {
    return {9, "zz.qel.gone-synth", 0, false, {{3, 0, false, long_line + "\nmore"}}};
}

class FeedbackWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        auto [command_sender, command_receiver] = Channel<FeedbackCommand>::open();
        auto [event_sender, event_receiver] = Channel<FeedbackEvent>::open();
        app.feedback.commands = std::move(command_sender);
        app.feedback.events = std::move(event_receiver);
        commands = std::move(command_receiver);
        events = std::move(event_sender);
        ProductEntry drum;
        drum.id = "zz.qel.drum-forge";
        drum.name = "Drum Forge";
        app.snapshot.entries.push_back(drum);
        app.snapshot.installed = {{"zz.qel.drum-forge", "1.2.0"}};
        app.snapshot.formats = {Format::clap, Format::vst3};
    }

    std::vector<FeedbackCommand> take_commands() {
        std::vector<FeedbackCommand> out;
        std::optional<FeedbackCommand> command;
        while (commands.try_receive(command) == Channel<FeedbackCommand>::Status::value) {
            out.push_back(std::move(*command));
        }
        return out;
    }
    void send(FeedbackEvent event) { events.send(std::move(event)); }
    void open_window() {
        toggle_feedback_window(ui(), feedback_inputs(app));
        h.frame();
    }
    FeedbackUi& ui() { return app.feedback; }
    bool drawn(std::string_view text) const {
        auto texts = h.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::optional<TextRecord> record(std::string_view text) const {
        for (const TextRecord& r : recorded_texts()) {
            if (r.text == text) return r;
        }
        return std::nullopt;
    }

    Harness h;
    App& app = h.open_app();
    Receiver<FeedbackCommand> commands;
    Sender<FeedbackEvent> events;
    const Palette& palette = dark_palette();
};

TEST_F(FeedbackWindow, ThreadsAreAskedForOnceAnInstallIdIsKnownAndAtEachOpening) {
    // Before the first snapshot: opening asks for nothing, and the list shows its hint.
    open_window();
    EXPECT_TRUE(take_commands().empty());
    EXPECT_TRUE(drawn(hint));
    EXPECT_TRUE(drawn(form_heading));
    ASSERT_TRUE(ui().context);
    EXPECT_EQ(ui().context->installed.size(), 1u);

    app.snapshot.install_id = "id1";
    h.frame();
    h.frame();
    auto sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);  // the run's first refresh, once
    EXPECT_EQ(std::get<FeedbackCommand::Refresh>(sent[0].value).install_id, "id1");

    toggle_feedback_window(ui(), feedback_inputs(app));  // closing keeps everything
    EXPECT_FALSE(ui().open);
    EXPECT_TRUE(take_commands().empty());
    ui().error = "old";
    open_window();
    EXPECT_FALSE(ui().error);
    EXPECT_EQ(take_commands().size(), 1u);
}

TEST_F(FeedbackWindow, ANewSnapshotsProductsAreOfferedInTheNextFrame) {
    open_window();
    ASSERT_TRUE(h.click("feedback about"));
    h.frame();  // a popup is placed in the frame after it first appears
    EXPECT_TRUE(h.has("QEL Drum Forge"));
    StatusSnapshot renamed = app.snapshot;
    renamed.entries[0].name = "Drum Forge II";
    h.worker().send(message::Snapshot{std::move(renamed)});
    h.frame();
    EXPECT_TRUE(h.has("QEL Drum Forge II"));
    EXPECT_FALSE(h.has("QEL Drum Forge"));
}

TEST_F(FeedbackWindow, TheListShowsSubjectsCutPreviewsAndNewReplies) {
    ui().requested = true;
    send({FeedbackEvent::Threads{{9}, {drum_thread(), gone_thread()}}});
    open_window();
    EXPECT_FALSE(drawn(hint));
    EXPECT_TRUE(h.has("QEL Drum Forge\nThe kick is great"));
    // A product no longer offered shows by its id's display name, without "QEL ".
    const std::string cut = forty_characters() + "\u2026";
    EXPECT_TRUE(h.has("Gone Synth\n" + cut));
    EXPECT_TRUE(drawn("1 MAR 2024"));
    ASSERT_TRUE(record("NEW REPLY"));
    EXPECT_EQ(record("NEW REPLY")->colour, palette.accent.packed());

    // Reading the thread with the new reply marks it read at the click.
    ASSERT_TRUE(h.click("Gone Synth\n" + cut));
    EXPECT_EQ(ui().selected, 9);
    EXPECT_TRUE(ui().unread.empty());
    auto sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<FeedbackCommand::MarkRead>(sent[0].value).thread.id, 9);
    h.frame();
    EXPECT_TRUE(drawn("1 JAN 1970"));
    EXPECT_TRUE(drawn("SENT"));
    EXPECT_FALSE(drawn(form_heading));

    // The other thread: its bubbles, the maker's in the accent colour.
    ASSERT_TRUE(h.click("QEL Drum Forge\nThe kick is great"));
    EXPECT_TRUE(take_commands().empty());  // nothing unread there
    EXPECT_TRUE(drawn("READ BY QEL"));
    EXPECT_TRUE(drawn("YOU \u00b7 1 MAR 2024"));
    ASSERT_TRUE(record("QEL \u00b7 2 MAR 2024"));
    EXPECT_EQ(record("QEL \u00b7 2 MAR 2024")->colour, palette.accent.packed());
    EXPECT_TRUE(drawn("Thanks! A new snare is coming."));

    // A reply arriving in the open thread is marked read by the Threads event that brings it.
    TesterThread answered = drum_thread();
    answered.messages.push_back({5, 1709424000, true, "It's out."});
    send({FeedbackEvent::Threads{{7}, {answered, gone_thread()}}});
    h.frame();
    EXPECT_TRUE(ui().unread.empty());
    sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<FeedbackCommand::MarkRead>(sent[0].value).thread.messages.size(), 3u);
}

TEST_F(FeedbackWindow, SendingNewFeedbackSwitchesToItsThreadAndKeepsTheContact) {
    ui().requested = true;
    app.snapshot.install_id = "id1";
    open_window();
    take_commands();
    ASSERT_TRUE(h.click("feedback about"));
    h.frame();  // a popup is placed in the frame after it first appears
    ASSERT_TRUE(h.click("QEL Drum Forge"));
    EXPECT_EQ(ui().about, "zz.qel.drum-forge");
    h.frame();
    ASSERT_TRUE(h.item("Send"));
    EXPECT_FALSE(h.item("Send")->enabled);  // nothing written yet
    ui().compose = "  The kick is great  ";
    ui().name = "Ann";
    ui().email = " ann@example.org ";
    h.frame();
    ASSERT_TRUE(h.click("Send"));

    auto sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);
    const auto& command = std::get<FeedbackCommand::Send>(sent[0].value);
    EXPECT_EQ(command.install_id, "id1");
    EXPECT_FALSE(command.outgoing.thread);
    EXPECT_EQ(command.outgoing.about, "zz.qel.drum-forge");
    EXPECT_EQ(command.outgoing.text, "The kick is great");
    EXPECT_EQ(command.outgoing.name, "Ann");
    EXPECT_EQ(command.outgoing.email, " ann@example.org ");  // the worker's store trims it
    EXPECT_EQ(command.context.installed.size(), 1u);
    EXPECT_EQ(ui().pending.kind, PendingSend::Kind::New);
    h.frame();
    EXPECT_TRUE(drawn("Sending\u2026"));
    EXPECT_FALSE(h.item("Send")->enabled);

    send({FeedbackEvent::Threads{{}, {drum_thread()}}});
    send({FeedbackEvent::Sent{7}});
    h.frame();
    EXPECT_EQ(ui().selected, 7);
    EXPECT_TRUE(ui().pending.idle());
    EXPECT_EQ(ui().compose, "");
    EXPECT_EQ(ui().about, "zz.qel.drum-forge");
    EXPECT_EQ(ui().name, "Ann");
    EXPECT_EQ(ui().email, " ann@example.org ");
    ASSERT_TRUE(record(sent_notice));
    EXPECT_EQ(record(sent_notice)->colour, palette.success.packed());
    EXPECT_TRUE(drawn("READ BY QEL"));  // the thread view
}

TEST_F(FeedbackWindow, AnEmailThatDoesNotReadAsOneBlocksTheSend) {
    open_window();
    ui().compose = "hello";
    ui().email = "ann@@example.org";
    ui().notice = "kept";
    h.frame();
    ASSERT_TRUE(h.click("Send"));
    EXPECT_TRUE(take_commands().empty());
    EXPECT_TRUE(ui().pending.idle());
    EXPECT_EQ(ui().error, "That doesn't read as an email address.");
    EXPECT_EQ(ui().notice, "kept");
    ASSERT_TRUE(record("That doesn't read as an email address."));
    EXPECT_EQ(record("That doesn't read as an email address.")->colour, palette.danger.packed());

    // A field of blanks is no address at all: the check is skipped.
    ui().email = " \t ";
    ASSERT_TRUE(h.click("Send"));
    auto sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(ui().error);
}

TEST_F(FeedbackWindow, AFailedReplyKeepsItsTextAndShowsTheFailure) {
    ui().requested = true;
    send({FeedbackEvent::Threads{{}, {drum_thread()}}});
    open_window();
    ASSERT_TRUE(h.click("QEL Drum Forge\nThe kick is great"));
    ui().reply = "more please";
    h.frame();
    ASSERT_TRUE(h.click("Send"));
    auto sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<FeedbackCommand::Send>(sent[0].value).outgoing.thread, 7);
    EXPECT_EQ(ui().pending.kind, PendingSend::Kind::Reply);
    EXPECT_EQ(ui().pending.thread, 7);

    const std::string failure =
        "vantry.qel.example can't be reached: check the internet "
        "connection. What you wrote is still here.";
    send({FeedbackEvent::Failed{failure}});
    h.frame();
    EXPECT_TRUE(ui().pending.idle());
    EXPECT_EQ(ui().reply, "more please");
    EXPECT_TRUE(drawn(failure));
    EXPECT_TRUE(h.item("Send")->enabled);
    EXPECT_FALSE(drawn("Sending\u2026"));
}

TEST_F(FeedbackWindow, ThreadsWithoutTheSelectedOneShowTheFormAndKeepTheSelection) {
    ui().requested = true;
    send({FeedbackEvent::Threads{{}, {drum_thread()}}});
    open_window();
    ASSERT_TRUE(h.click("QEL Drum Forge\nThe kick is great"));
    send({FeedbackEvent::Threads{{}, {gone_thread()}}});
    h.frame();
    EXPECT_EQ(ui().selected, 7);
    EXPECT_TRUE(drawn(form_heading));
    // "New feedback" goes back to the form and clears the failure.
    ui().error = "old";
    ASSERT_TRUE(h.click("New feedback"));
    EXPECT_FALSE(ui().selected);
    EXPECT_FALSE(ui().error);
}

TEST_F(FeedbackWindow, TheStatusLineEntryCountsUnreadThreadsAndOpensTheWindow) {
    h.frame();
    ASSERT_TRUE(h.has("Feedback"));
    send({FeedbackEvent::Threads{{7, 9}, {drum_thread(), gone_thread()}}});
    h.frame();
    ASSERT_TRUE(h.click("Feedback \u00b7 2 new replies"));
    EXPECT_TRUE(ui().open);
    h.frame();
    EXPECT_TRUE(h.has("QEL Drum Forge\nThe kick is great"));
    ASSERT_TRUE(h.click("Feedback \u00b7 2 new replies"));
    EXPECT_FALSE(ui().open);
}

// Once the program is removed the feedback window closes, its entry can no longer open it, and
// the worker is let go: nothing more is sent, so nothing more is saved. The entry tells of no
// reply that can no longer be read, not even one whose news was already on its way.
TEST_F(FeedbackWindow, RemovingTheProgramEndsTheConversation) {
    app.snapshot.install_id = "id1";
    send({FeedbackEvent::Threads{{7}, {drum_thread()}}});
    open_window();
    ASSERT_TRUE(ui().open);
    take_commands();
    toggle_feedback_window(ui(), feedback_inputs(app));
    h.frame();
    ASSERT_TRUE(h.has("Feedback \u00b7 a new reply"));

    StatusSnapshot removed = app.snapshot;
    removed.removed = true;
    h.worker().send(message::Snapshot{removed});
    send({FeedbackEvent::Threads{{7, 9}, {drum_thread(), gone_thread()}}});
    h.frame();
    EXPECT_FALSE(ui().open);
    EXPECT_TRUE(drawn("QEL Vantry is removed"));
    EXPECT_FALSE(h.has("Feedback \u00b7 a new reply"));
    EXPECT_FALSE(h.has("Feedback \u00b7 2 new replies"));
    EXPECT_FALSE(drawn("Feedback \u00b7 2 new replies"));
    ASSERT_TRUE(h.has("Feedback"));
    h.click("Feedback");
    h.frame();
    EXPECT_FALSE(ui().open);
    submit_feedback(ui(), SendKind::New, 0, feedback_inputs(app));
    std::optional<FeedbackCommand> command;
    EXPECT_EQ(commands.try_receive(command), Channel<FeedbackCommand>::Status::disconnected);
}

// A thread far longer than its scroll area, its messages named "message {thread}.{n}".
TesterThread long_thread(std::int64_t id, int count) {
    TesterThread thread{id, "", 100, false, {}};
    for (int i = 0; i < count; ++i) {
        thread.messages.push_back({i, 100, i % 2 == 1, fmt::format("message {}.{}", id, i)});
    }
    return thread;
}

// The thread view opens at its newest message and follows each one added while it is read at the
// end; a reader who scrolled up is left where they are, in each thread.
TEST_F(FeedbackWindow, ALongThreadFollowsItsNewestMessage) {
    // A worker's event draws a single frame: each check below follows one frame, so what it sees
    // is what the window shows until the next input.

    // Whole within the scroll area: below the thread's status label, above the reply field.
    const auto visible = [&](const std::string& text) {
        auto r = record(text);
        auto status = record("SENT");
        auto reply = h.item("##feedback reply");
        if (!status || !reply) ADD_FAILURE() << "no thread view";
        return r && status && reply && r->y >= status->y + status->size &&
               r->y + r->size <= reply->y0;
    };
    const auto top = [&](const std::string& text) -> std::optional<float> {
        auto r = record(text);
        return r ? std::optional(r->y) : std::nullopt;
    };
    const auto add = [&](TesterThread& thread, bool from_qel, std::string text) {
        thread.messages.push_back({std::int64_t(thread.messages.size()), 100, from_qel, text});
    };
    ui().requested = true;
    app.snapshot.install_id = "id1";
    TesterThread seven = long_thread(7, 15);
    const TesterThread eight = long_thread(8, 15);
    send({FeedbackEvent::Threads{{}, {seven, eight}}});
    open_window();
    ASSERT_TRUE(h.click("In general\nmessage 7.0"));  // its last frame shows the thread
    EXPECT_TRUE(visible("message 7.14"));
    EXPECT_FALSE(visible("message 7.0"));
    const int passes = ImGui::GetFrameCount();
    h.frame();
    EXPECT_EQ(ImGui::GetFrameCount() - passes, 1);  // a still view is laid out once

    // A new message from QEL, then the reader's own reply, brought back by the refresh after it.
    add(seven, true, "message 7.15");
    send({FeedbackEvent::Threads{{}, {seven, eight}}});
    h.frame();
    EXPECT_TRUE(visible("message 7.15"));
    ui().reply = "message 7.16";
    h.frame();
    ASSERT_TRUE(h.click("Send"));
    add(seven, false, "message 7.16");
    send({FeedbackEvent::Sent{7}});
    send({FeedbackEvent::Threads{{}, {seven, eight}}});
    h.frame();
    EXPECT_TRUE(visible("message 7.16"));

    // Scrolled up a little: a new message leaves the reader where they are.
    const auto newest = record("message 7.16");
    ASSERT_TRUE(newest);
    h.mouse(newest->x, newest->y, false);
    h.wheel(3);
    h.frame();
    h.mouse(-1, -1, false);
    EXPECT_FALSE(visible("message 7.16"));
    const auto place = top("message 7.12");
    ASSERT_TRUE(place && visible("message 7.12"));
    add(seven, true, "message 7.17");
    send({FeedbackEvent::Threads{{}, {seven, eight}}});
    h.frame();
    EXPECT_EQ(top("message 7.12"), place);
    EXPECT_FALSE(visible("message 7.17"));

    // Another thread opens at its own newest message; back in this one, the place is kept.
    ASSERT_TRUE(h.click("In general\nmessage 8.0"));
    EXPECT_TRUE(visible("message 8.14"));
    ASSERT_TRUE(h.click("In general\nmessage 7.0"));
    EXPECT_EQ(top("message 7.12"), place);

    // Scrolled back down to the end, the view follows again.
    h.mouse(newest->x, *place, false);
    h.wheel(-50);
    h.frame();
    h.mouse(-1, -1, false);
    EXPECT_TRUE(visible("message 7.17"));
    add(seven, false, "message 7.18");
    send({FeedbackEvent::Threads{{}, {seven, eight}}});
    h.frame();
    EXPECT_TRUE(visible("message 7.18"));
}

// The toolkit's window whose name contains the text (a child's name carries its parent's).
ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->Active && std::string_view(window->Name).find(part) != std::string_view::npos)
            return window;
    }
    return nullptr;
}

// In a main window too small for it the feedback window shrinks to fit above the status line,
// its close button in reach and the "Feedback" entry uncovered; given room again it takes back
// the size it had. A long thread scrolls in its own area only, never in the column around it.
TEST_F(FeedbackWindow, StaysInsideTheMainWindowWithOneScrollBar) {
    ui().requested = true;
    app.snapshot.install_id = "id1";
    send({FeedbackEvent::Threads{{}, {long_thread(7, 15)}}});
    ImGuiIO& io = ImGui::GetIO();
    for (ImVec2 display : {ImVec2(560, 480), ImVec2(1040, 640), ImVec2(600.75f, 477.75f),
                           ImVec2(1040, 640), ImVec2(800, 500)}) {
        SCOPED_TRACE(::testing::Message() << display.x << " x " << display.y);
        io.DisplaySize = display;
        if (!ui().open) {
            open_window();
            ASSERT_TRUE(h.click("In general\nmessage 7.0"));
        }
        h.frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Feedback");
        ASSERT_NE(window, nullptr);
        const ImVec2 min = window->Pos;
        const ImVec2 max(min.x + window->Size.x, min.y + window->Size.y);
        auto entry = h.item("Feedback");
        ASSERT_TRUE(entry);
        EXPECT_GE(min.x, 0);
        EXPECT_GE(min.y, 0);
        EXPECT_LE(max.x, display.x);
        EXPECT_LE(max.y, entry->y0);
        if (display.x >= 720 + 16 && display.y >= 470 + 16 + (display.y - entry->y0)) {
            EXPECT_FLOAT_EQ(window->Size.x, 720);
            EXPECT_FLOAT_EQ(window->Size.y, 470);
        }
        ImGuiWindow* column = window_named("feedback right");
        ImGuiWindow* messages = window_named("feedback thread 7");
        ASSERT_TRUE(column && messages);
        EXPECT_FALSE(column->ScrollbarY);
        EXPECT_TRUE(messages->ScrollbarY);
        EXPECT_FALSE(window_named("feedback left")->ScrollbarY);
        // The form's fields stay whole in the column, on two lines where one is too narrow.
        ASSERT_TRUE(h.click("New feedback"));
        auto email = h.item("##feedback email");
        ASSERT_TRUE(email);
        EXPECT_LE(email->x1, column->Pos.x + column->Size.x);
        ASSERT_TRUE(h.click("In general\nmessage 7.0"));
    }
}

// Closed for a minute, the window is compacted by the toolkit (its ID stack emptied); opening it
// again reads the size it keeps without asking that stack, where the toolkit would abort.
TEST_F(FeedbackWindow, OpensAgainAfterAMinuteClosed) {
    open_window();
    toggle_feedback_window(ui(), feedback_inputs(app));
    h.frame();
    h.idle(std::chrono::seconds(61));
    h.idle(std::chrono::seconds(1));
    ASSERT_TRUE(ImGui::FindWindowByName("Feedback")->MemoryCompacted);
    open_window();
    EXPECT_TRUE(drawn(form_heading));
}

// The smallest window with "Sent with it" open: the About box stays inside the column, and the
// frame that brings an offline failure lays the column out with its new height (its scroll bar
// and the whole error), not the one of the frame before.
TEST_F(FeedbackWindow, TheFormFitsItsColumnInTheFrameThatChangesIt) {
    h.resize(560, 480);
    app.last_problem = "QEL Vantry can't reach vantry.qel.example: the connection was refused.";
    open_window();
    ASSERT_TRUE(h.click("Sent with it"));
    ImGuiWindow* column = window_named("feedback right");
    ASSERT_TRUE(column);
    auto about = h.item("feedback about");
    ASSERT_TRUE(about);
    EXPECT_LE(about->x1, column->InnerRect.Max.x);
    send(
        {FeedbackEvent::Failed{"vantry.qel.example can't be reached. Check that this computer is "
                               "online, then try again."}});
    h.frame();
    EXPECT_TRUE(
        drawn("vantry.qel.example can't be reached. Check that this computer is online, "
              "then try again."));
    column = window_named("feedback right");
    const float laid_out = column->DC.CursorMaxPos.y - column->DC.CursorStartPos.y;
    EXPECT_NEAR(column->ContentSize.y, laid_out, 1.0f);
    EXPECT_EQ(column->ScrollbarY, laid_out > column->InnerRect.GetHeight());
    h.frame();
    EXPECT_FALSE(app.requests.discard);  // settled: a frame is laid out once
}

TEST_F(FeedbackWindow, TheStoredContactFillsOnlyEmptyFields) {
    ui().name = "Bo";
    send({FeedbackEvent::Contact{"Ann", "ann@example.org"}});
    h.frame();
    EXPECT_EQ(ui().name, "Bo");
    EXPECT_EQ(ui().email, "ann@example.org");
}

TEST_F(FeedbackWindow, SentWithItListsTheContextRows) {
    app.last_problem = "the disk is full";
    open_window();
    EXPECT_FALSE(drawn("Plugin formats: CLAP, VST3"));  // closed at first
    ASSERT_TRUE(h.click("Sent with it"));
    auto texts = h.texts();
    auto row = std::find_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("QEL Vantry: "); });
    ASSERT_NE(row, texts.end());
    EXPECT_TRUE(row->starts_with("QEL Vantry: 0.1.8 on ")) << *row;
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("System: "); }));
    EXPECT_TRUE(drawn("Plugin formats: CLAP, VST3"));
    EXPECT_TRUE(drawn("Installed: Drum Forge 1.2.0"));
    EXPECT_TRUE(drawn("The last problem shown: the disk is full"));

    // Nothing installed and no problem: "nothing yet", and no problem row.
    ui().context->installed.clear();
    ui().context->last_problem.reset();
    h.frame();
    EXPECT_TRUE(drawn("Installed: nothing yet"));
    texts = h.texts();
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("The last problem shown");
    }));
}

// The text the toolkit edits in the field being edited.
std::string edited_text(const Harness& h) {
    const ImGuiInputTextState& state = h.context()->InputTextState;
    return std::string(state.TextA.Data, static_cast<std::size_t>(state.CurLenA));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// A paragraph in "Write here…": shown in lines broken at blanks within the field, in a narrow
// and a wide window, edited with the keys across those breaks, and sent exactly as typed.
TEST_F(FeedbackWindow, TheComposeFieldWrapsAtBlanksAndSendsExactlyWhatWasTyped) {
    const std::string typed =
        "The glass pad in Aurora Synth 1.4.2 is lovely, but its attack is too fast for slow "
        "strings: could it go down to 0.5 s? Gr\u00fc\u00dfe aus K\u00f6ln, Ann.";
    open_window();
    ASSERT_TRUE(h.click("##feedback compose"));
    h.type(typed);
    h.frame();
    EXPECT_EQ(ui().compose, typed);
    for (const float width : {560.0f, 1040.0f}) {
        SCOPED_TRACE(width);
        h.resize(width, 640);
        h.frame();
        h.frame();
        const auto field = h.item("##feedback compose");
        ASSERT_TRUE(field);
        const float room = field->x1 - field->x0 - 2 * ImGui::GetStyle().FramePadding.x;
        const std::string shown = edited_text(h);
        ASSERT_EQ(shown.size(), typed.size());
        const auto lines = lines_of(shown);
        EXPECT_GE(lines.size(), width < 800 ? 3u : 2u);
        for (const std::string& line : lines) {
            EXPECT_LE(text_size(line, body_type).x, room) << line;
            EXPECT_TRUE(typed.find(line + " ") != std::string::npos || typed.ends_with(line))
                << line;  // whole words: each line ends at a blank or the text's end
        }
        EXPECT_EQ(ui().compose, typed);
    }
    // The user's own line break stays one; Backspace takes back what was typed.
    h.key(ImGuiKey_Enter);
    h.frame();
    h.type("ok");
    h.frame();
    EXPECT_EQ(ui().compose, typed + "\nok");
    for (int i = 0; i < 3; ++i) {
        h.key(ImGuiKey_Backspace);
        h.frame();
        h.frame();
    }
    EXPECT_EQ(ui().compose, typed);
    // All of it deleted and the deletion undone: the wrapped lines' breaks come back as blanks.
    ImGuiIO& io = ImGui::GetIO();
    for (const ImGuiKey key : {ImGuiKey_A, ImGuiKey_Delete, ImGuiKey_Z}) {
        io.KeyCtrl = key != ImGuiKey_Delete;
        h.key(key);
        h.frame();
        h.frame();
    }
    io.KeyCtrl = false;
    EXPECT_EQ(ui().compose, typed);
    // The cursor keys cross a wrapped line's end as one step: the end of the line before.
    const std::size_t last_break = edited_text(h).rfind('\n');
    ASSERT_NE(last_break, std::string::npos);
    h.key(ImGuiKey_Home);
    h.frame();
    h.frame();
    h.key(ImGuiKey_LeftArrow);
    h.frame();
    h.frame();
    h.type("\u00e9");
    h.frame();
    const std::string edited = typed.substr(0, last_break) + "\u00e9" + typed.substr(last_break);
    EXPECT_EQ(ui().compose, edited);
    ASSERT_TRUE(h.click("Send"));
    auto sent = take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<FeedbackCommand::Send>(sent[0].value).outgoing.text, edited);
}

TEST_F(FeedbackWindow, TheReplyFieldWrapsToo) {
    ui().requested = true;
    send({FeedbackEvent::Threads{{}, {drum_thread()}}});
    h.resize(560, 480);
    open_window();
    ASSERT_TRUE(h.click("QEL Drum Forge\nThe kick is great"));
    ASSERT_TRUE(h.click("##feedback reply"));
    const std::string typed =
        "Thanks, the new snare in 2.1.0 sounds right. One more thing about the hi-hats though.";
    h.type(typed);
    h.frame();
    EXPECT_EQ(ui().reply, typed);
    const std::string shown = edited_text(h);
    EXPECT_GE(lines_of(shown).size(), 2u);
    for (const std::string& line : lines_of(shown)) EXPECT_FALSE(line.ends_with("2.")) << line;
}

// A key pressed with the field's own shortcuts held (Ctrl, Shift), as the window hands it over.
void press(Harness& h, ImGuiKey key, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    h.key(key);
    h.frame();
    h.frame();
    io.KeyCtrl = io.KeyShift = false;
}

// A draft far longer than the toolkit's own undo keeps (999 characters) survives a slip: deleted
// or typed over after the field was left and entered again, Ctrl+Z brings it back and Ctrl+Y
// takes it away again.
TEST_F(FeedbackWindow, UndoBringsBackALongDraftDeletedOrReplaced) {
    std::string draft;
    while (draft.size() < 1200) draft += "The glass pad is lovely; could its attack be slower? ";
    open_window();
    ASSERT_TRUE(h.click("##feedback compose"));
    h.type(draft);
    h.frame();
    ASSERT_EQ(ui().compose, draft);
    ASSERT_TRUE(h.click("##feedback name"));
    ASSERT_TRUE(h.click("##feedback compose"));
    press(h, ImGuiKey_A, true);
    press(h, ImGuiKey_Delete);
    ASSERT_EQ(ui().compose, "");
    press(h, ImGuiKey_Z, true);
    EXPECT_EQ(ui().compose, draft);
    press(h, ImGuiKey_Y, true);
    EXPECT_EQ(ui().compose, "");
    press(h, ImGuiKey_Z, true);
    EXPECT_EQ(ui().compose, draft);
    // Typed over.
    press(h, ImGuiKey_A, true);
    h.type("x");
    h.frame();
    ASSERT_EQ(ui().compose, "x");
    press(h, ImGuiKey_Z, true);
    EXPECT_EQ(ui().compose, draft);
    // Sending it ends what can be undone: the next draft starts afresh.
    submit_feedback(ui(), SendKind::New, 0, feedback_inputs(app));
    send({FeedbackEvent::Sent{7}});
    h.frame();
    ASSERT_EQ(ui().compose, "");
    ui().selected.reset();
    h.frame();
    ASSERT_TRUE(h.click("##feedback compose"));
    press(h, ImGuiKey_Z, true);
    EXPECT_EQ(ui().compose, "");
}

// Keys as the window's back end hands them over. A tap: a press and its release, with Ctrl held
// around them when asked, let go after the key or (`ctrl_first`) before it.
std::vector<InputEvent> tap(int key, bool ctrl = false, bool ctrl_first = false) {
    using Kind = InputEvent::Kind;
    const InputEvent ctrl_down{
        .kind = Kind::key, .code = testing::ctrl_key, .action = InputEvent::press};
    const InputEvent ctrl_up{
        .kind = Kind::key, .code = testing::ctrl_key, .action = InputEvent::release};
    std::vector<InputEvent> events;
    if (ctrl) events.push_back(ctrl_down);
    events.push_back({.kind = Kind::key, .code = key, .action = InputEvent::press});
    if (ctrl && ctrl_first) events.push_back(ctrl_up);
    events.push_back({.kind = Kind::key, .code = key, .action = InputEvent::release});
    if (ctrl && !ctrl_first) events.push_back(ctrl_up);
    return events;
}

// A lower-case letter typed: its key's press, the character, the key's release. Letters the
// toolkit names keys for (a, c, v, x, y, z) are those keys.
std::vector<InputEvent> typed_letter(char letter) {
    using Kind = InputEvent::Kind;
    const std::pair<char, int> named[] = {{'a', ImGuiKey_A}, {'c', ImGuiKey_C}, {'v', ImGuiKey_V},
                                          {'x', ImGuiKey_X}, {'y', ImGuiKey_Y}, {'z', ImGuiKey_Z}};
    int key = 256 + letter;
    for (const auto& [c, k] : named)
        if (c == letter) key = k;
    return {{.kind = Kind::key, .code = key, .action = InputEvent::press},
            {.kind = Kind::text, .codepoint = static_cast<unsigned>(letter)},
            {.kind = Kind::key, .code = key, .action = InputEvent::release}};
}

// Keys tapped faster than frames are drawn, every press and its release between two frames: each
// one counts, in the order they came. Ten letters typed, ten Ctrl+Z take them all back and ten
// Ctrl+Y bring them all again; the field's own keys (Ctrl+A, Ctrl+X, Ctrl+V, Backspace, Delete)
// count the same way.
TEST_F(FeedbackWindow, EveryQuickKeyPressCounts) {
    open_window();
    ASSERT_TRUE(h.click("##feedback compose"));
    const auto taps = [](std::initializer_list<std::vector<InputEvent>> groups, int times = 1) {
        std::vector<InputEvent> events;
        for (int i = 0; i < times; ++i)
            for (const auto& group : groups)
                events.insert(events.end(), group.begin(), group.end());
        return events;
    };
    const std::string letters = "zebravoxyc";
    // Typed at a person's pace: a frame or more for each letter, each an undo step.
    for (const char letter : letters) h.input(typed_letter(letter));
    ASSERT_EQ(ui().compose, letters);
    h.input(taps({tap(ImGuiKey_Z, true)}, 4));
    EXPECT_EQ(ui().compose, letters.substr(0, 6));
    h.input(taps({tap(ImGuiKey_Z, true)}, 6));
    EXPECT_EQ(ui().compose, "");
    h.input(taps({tap(ImGuiKey_Y, true, true)}, 10));
    EXPECT_EQ(ui().compose, letters);
    h.input(taps({tap(ImGuiKey_A, true), tap(ImGuiKey_X, true)}));
    EXPECT_EQ(ui().compose, "");
    h.input(taps({tap(ImGuiKey_V, true, true)}, 2));
    EXPECT_EQ(ui().compose, letters + letters);
    h.input(taps({tap(ImGuiKey_Backspace)}, 3));
    EXPECT_EQ(ui().compose, letters + letters.substr(0, 7));
    h.input(taps({tap(ImGuiKey_A, true), tap(ImGuiKey_Delete)}));
    EXPECT_EQ(ui().compose, "");
}

// Up from the very end of a draft goes to the line above, at the same place across, as from
// anywhere else; Down there stays put.
TEST_F(FeedbackWindow, UpAndDownAtTheEndOfADraftMoveBetweenLines) {
    open_window();
    ASSERT_TRUE(h.click("##feedback compose"));
    h.type("aaaaaaaaaa\naaaaa");  // a line break of the user's own
    h.frame();
    press(h, ImGuiKey_DownArrow);
    press(h, ImGuiKey_UpArrow);
    h.type("X");
    h.frame();
    EXPECT_EQ(ui().compose, "aaaaaXaaaaa\naaaaa");
    // A line the field wrapped at a blank.
    ui().compose.clear();
    h.frame();
    ASSERT_TRUE(h.click("##feedback compose"));
    std::string paragraph;
    for (int i = 0; i < 12; ++i) paragraph += "slower attack ";
    paragraph += "please";
    h.type(paragraph);
    h.frame();
    const std::string shown = edited_text(h);
    const std::size_t last_break = shown.rfind('\n');
    ASSERT_NE(last_break, std::string::npos);
    press(h, ImGuiKey_UpArrow);
    h.type("X");
    h.frame();
    const std::size_t x = ui().compose.find('X');
    ASSERT_NE(x, std::string::npos);
    EXPECT_LT(x, last_break);
    EXPECT_GT(x, shown.rfind('\n', last_break - 1) + 1);
    std::string without = ui().compose;
    without.erase(x, 1);
    EXPECT_EQ(without, paragraph);
}

// Dragged by its grip towards its top left corner, the window stops at the size it has in the
// smallest main window, where every field, label and button of the form is whole in its column.
TEST_F(FeedbackWindow, TheGripStopsWhereEveryControlIsWhole) {
    open_window();
    ImGuiWindow* window = ImGui::FindWindowByName("Feedback");
    ASSERT_NE(window, nullptr);
    const ImVec2 grip(window->Pos.x + window->Size.x - 3, window->Pos.y + window->Size.y - 3);
    h.mouse(grip.x, grip.y, false);
    h.frame();
    h.mouse(grip.x, grip.y, true);
    h.frame();
    for (const float to : {400.0f, 200.0f, 0.0f}) {
        h.mouse(to, to, true);
        h.frame();
    }
    h.mouse(0, 0, false);
    h.frame();
    h.frame();
    window = ImGui::FindWindowByName("Feedback");
    EXPECT_LT(window->Size.x, 720);  // the grip did take it
    EXPECT_GE(window->Size.x, 560 - 16);
    ImGuiWindow* column = window_named("feedback right");
    ASSERT_NE(column, nullptr);
    const float left = column->Pos.x, right = column->Pos.x + column->Size.x;
    for (const char* label :
         {"##feedback compose", "feedback about", "##feedback name", "##feedback email", "Send"}) {
        const auto item = h.item(label);
        ASSERT_TRUE(item) << label;
        EXPECT_GE(item->x0, left) << label;
        EXPECT_LE(item->x1, right) << label;
    }
    for (const char* text :
         {"Tell us what works, what doesn't, and what you'd like", "NAME", "EMAIL", "ABOUT"}) {
        const auto drawn_text = record(text);
        ASSERT_TRUE(drawn_text) << text;
        EXPECT_LE(drawn_text->x1, right) << text;
    }
    // The heading takes at most two lines, not a letter a line.
    EXPECT_LE(record("Tell us what works, what doesn't, and what you'd like")->y1 -
                  record("Tell us what works, what doesn't, and what you'd like")->y,
              2 * text_height(heading_type) + 1);
}

// While a field has the keyboard its caret is drawn steadily: nothing on screen changes with
// time alone, so the frame asks for no repaint of its own.
TEST_F(FeedbackWindow, TheCaretIsSteadyAndAsksForNoRepaint) {
    app.busy.reset();  // no job running: the status line's spinner does not turn
    open_window();
    ASSERT_TRUE(h.click("##feedback compose"));
    h.type("Hello");
    h.frame();
    std::vector<int> vertices;
    // Through every phase of a blink of the toolkit's (0.8 s shown of every 1.2 s).
    for (const int ms : {100, 500, 300, 400, 200, 350}) {
        h.idle(std::chrono::milliseconds(ms));
        EXPECT_FALSE(app.requests.repaint_after) << ms;
        vertices.push_back(ImGui::GetDrawData()->TotalVtxCount);
    }
    EXPECT_EQ(std::count(vertices.begin(), vertices.end(), vertices.front()),
              static_cast<long>(vertices.size()));
}

// In the smallest window a failed send's message starts near the column's bottom edge: the
// column scrolls so that all of it is in view in the frame that brings it.
TEST_F(FeedbackWindow, AFailedSendIsScrolledIntoViewWhole) {
    h.resize(560, 480);
    open_window();
    ui().compose = "The pad is lovely.";
    h.frame();
    ASSERT_TRUE(h.click("Send"));
    const std::string failure =
        "vantry.qel.example can't be reached: check the internet connection. What you wrote "
        "is still here.";
    send({FeedbackEvent::Failed{failure}});
    h.frame();
    ASSERT_TRUE(drawn(failure));
    ImGuiWindow* column = window_named("feedback right");
    ASSERT_TRUE(column);
    ASSERT_GT(column->ScrollMax.y, 0);  // the form is taller than the column here
    EXPECT_EQ(column->Scroll.y, column->ScrollMax.y);
    EXPECT_GE(record(failure)->y, column->InnerRect.Min.y);
    // Scrolled back up by the user, it stays there.
    h.mouse(400, 200, false);
    h.wheel(5);
    h.frame();
    h.frame();
    EXPECT_LT(window_named("feedback right")->Scroll.y, column->ScrollMax.y);
    // The same failure after another send is scrolled into view again.
    submit_feedback(ui(), SendKind::New, 0, feedback_inputs(app));
    h.frame();
    send({FeedbackEvent::Failed{failure}});
    h.frame();
    column = window_named("feedback right");
    EXPECT_EQ(column->Scroll.y, column->ScrollMax.y);
}

TEST(FeedbackSubject, NamesBySubject) {
    const std::vector<std::pair<std::string, std::string>> products = {
        {"zz.qel.drum-forge", "Drum Forge"}};
    EXPECT_EQ(about_display_name("", products), "In general");
    EXPECT_EQ(about_display_name("vantry", products), "QEL Vantry");
    EXPECT_EQ(about_display_name("zz.qel.drum-forge", products), "QEL Drum Forge");
    EXPECT_EQ(about_display_name("zz.qel.qel-tape-fx", products), "Tape FX");
}

}  // namespace
}  // namespace vantry::gui
