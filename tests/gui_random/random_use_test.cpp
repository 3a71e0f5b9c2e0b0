// The window used at random, headless, for thousands of steps: clicks on what it shows and
// anywhere, key presses (Escape among them), typed text, resizes from the smallest window up,
// time passing, and both workers answering as they do (jobs with progress, problems, the service
// lost and found again, the worker gone, feedback threads, sends and failures).
//
// Debian's toolkit aborts on its own checks (a Push without its Pop, a Begin without its End, an
// ID asked of an emptied stack), so a fault ends this program: each seed runs as a test of its own
// and its seed and last steps are printed on the way down. A seed is replayed with
//   test_gui_random --gtest_filter='Seeds/RandomUse.Survives/<seed>'
// and any other with VANTRY_RANDOM_SEED=<seed> [VANTRY_RANDOM_STEPS=<steps>].
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "gui/harness.hpp"
#include "gui/snapshots.hpp"

namespace vantry::gui {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

constexpr int default_steps = 5000;

// What the abort handler prints: the seed and the last steps.
struct Trail {
    unsigned seed = 0;
    std::deque<std::string> steps;
};
Trail* trail = nullptr;

extern "C" void report_abort(int) {
    if (trail) {
        std::fprintf(stderr, "\nrandom use aborted: seed %u; its last steps:\n", trail->seed);
        for (const std::string& step : trail->steps) std::fprintf(stderr, "  %s\n", step.c_str());
        std::fflush(stderr);
    }
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

class Driver {
  public:
    explicit Driver(unsigned seed) : rng_(seed) {
        trail_.seed = seed;
        trail = &trail_;
        std::signal(SIGABRT, report_abort);
        // Windows hidden for a moment lose their transient buffers (the toolkit's memory
        // compaction, after a minute in the window), so the driver meets them all the time.
        ImGui::GetIO().ConfigMemoryCompactTimer = 0.5f;
        open(false);
    }
    ~Driver() {
        trail = nullptr;
        std::signal(SIGABRT, SIG_DFL);
    }

    void run(int steps) {
        for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) step(i);
        std::fprintf(stderr,
                     "random use: %d frames laid out, %d items clicked; steps with the list: %d, "
                     "its rows: %d, the feedback window: %d, a toast: %d, a job's progress: %d, "
                     "the removed screen: %d, not settled after three passes: %d\n",
                     h_.frames_laid_out(), clicked_, seen_.list, seen_.rows, seen_.feedback,
                     seen_.toast, seen_.progress, seen_.removed, seen_.unsettled);
        // The driver reaches every part of the window, whatever the seed.
        EXPECT_GT(seen_.list, 0);
        EXPECT_GT(seen_.rows, 0);
        EXPECT_GT(seen_.feedback, 0);
        EXPECT_GT(seen_.toast, 0);
        EXPECT_GT(seen_.progress, 0);
    }

  private:
    // A fresh App on fresh channels, as a new start of the window.
    void open(bool uninstall_mode) {
        // A new start has a new toolkit context too: the edit state the toolkit keeps for the
        // last field edited (its undo steps among it) must not meet the new App's empty texts.
        ImGui::SetCurrentContext(h_.context());
        ImGui::ClearActiveID();
        GImGui->InputTextState.ID = 0;
        App& app = h_.open_app(uninstall_mode);
        auto [command_sender, command_receiver] = Channel<FeedbackCommand>::open();
        auto [event_sender, event_receiver] = Channel<FeedbackEvent>::open();
        app.feedback.commands = std::move(command_sender);
        app.feedback.events = std::move(event_receiver);
        commands_ = std::move(command_receiver);
        events_ = std::move(event_sender);
        running_ = 0;
        worker_gone_ = false;
        // The first job's answer (the window starts with a refresh).
        h_.worker().send(message::Snapshot{snapshot()});
        h_.worker().send(message::Idle{});
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float between(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    void note(std::string what) {
        trail_.steps.push_back(std::move(what));
        if (trail_.steps.size() > 40) trail_.steps.pop_front();
    }

    std::vector<ProductEntry> catalogue() {
        static const RowState states[] = {RowState::available, RowState::up_to_date,
                                          RowState::update_available, RowState::kept};
        std::vector<ProductEntry> out;
        // The index sets no limit on names: long ones, with blanks and without.
        const char* names[] = {"Glass Echo",
                               "Tape 12",
                               "Drum Forge",
                               "Aurora Synth Convolution Reverb Deluxe",
                               "Ünïcode Chörus",
                               "Sample Manager",
                               "Rooms",
                               "X",
                               "Orchestral Cinematic String Ensemble Deluxe Edition",
                               "SpectralReverbFXIRWithAVeryLongNameThatHasNoBlankAnywhereInIt"};
        const int count = pick(static_cast<int>(std::size(names)) + 1);
        for (int i = 0; i < count; ++i) {
            const RowState state = states[pick(4)];
            const bool installed = state != RowState::available;
            ProductEntry e = testing::product(
                fmt::format("zz.qel.product-{}", i), names[i], state,
                installed ? std::optional<std::string>("1.0.0") : std::nullopt, "2.4.0",
                i == 5   ? Kind::app
                : i == 6 ? Kind::content
                         : Kind::plugin);
            if (chance(0.7)) e.size = std::uint64_t(pick(4000)) * 1'000'000 + 412'000;
            if (chance(0.7)) e.released = 1700000000 + pick(1000) * 86400;
            if (chance(0.5)) e.formats = {"CLAP", "VST3"};
            if (chance(0.6)) e.summary = "A lush space for pads, drums and voices, kept warm.";
            if (chance(0.2)) e.note = "Rooms for Glass Echo and Tape 12";
            if (i % 2 == 0) e.category = "effect";
            out.push_back(std::move(e));
        }
        return out;
    }

    StatusSnapshot snapshot() {
        StatusSnapshot s = testing::ready_snapshot(catalogue());
        for (const ProductEntry& e : s.entries)
            if (e.installed) s.installed.push_back({e.id, *e.installed});
        if (chance(0.7)) s.last_check = std::chrono::system_clock::now() - pick(8000) * 1s;
        switch (pick(14)) {
            case 0:
                s.missing = {"the QEL plugin folders"};
                break;
            case 1:
                s.index_known = false;
                break;  // the service is out of reach
            case 2:
                s.formats_chosen = false;
                break;
            case 3:
                s.removed = true;
                break;
            default:
                break;
        }
        return s;
    }

    TesterThread thread(std::int64_t id) {
        TesterThread t{id, pick(2) ? "vantry" : "zz.qel.product-2", 1709251200, chance(0.5), {}};
        const int messages = pick(5);
        for (int m = 0; m < messages; ++m) {
            std::string text = m % 2 ? "Thanks! A new snare is coming." : "The kick is great";
            for (int more = pick(4); more > 0; --more)
                text += " and the snare could be a little brighter in the high end\n";
            t.messages.push_back({m, 1709251200 + m * 3600, m % 2 == 1, text});
        }
        return t;
    }

    // The service worker's side: jobs answered with progress, a snapshot or a problem.
    void worker_step() {
        if (worker_gone_) return;
        for (const Job& job : h_.take_jobs()) {
            (void)job;
            running_ = 1 + pick(4);
            h_.worker().send(
                message::Busy{Busy{"Installing QEL Aurora Synth Convolution Reverb…",
                                   chance(0.6) ? std::optional(std::pair(0u, 4u)) : std::nullopt}});
            note("worker: took a job");
        }
        switch (pick(12)) {
            case 0:
                if (running_ > 0 && --running_ == 0) {
                    if (chance(0.3))
                        h_.worker().send(message::Problem{
                            "QEL Vantry can't reach vantry.qel.example: the connection was refused "
                            "(is this computer online?)"});
                    h_.worker().send(message::Snapshot{snapshot()});
                    h_.worker().send(message::Idle{});
                    note("worker: job done");
                } else if (running_ > 0) {
                    h_.worker().send(message::Busy{
                        Busy{"Installing…", std::pair(std::uint32_t(pick(4)), std::uint32_t(4))}});
                    note("worker: progress");
                }
                break;
            case 1:
                h_.worker().send(message::Snapshot{snapshot()});
                if (running_ == 0) h_.worker().send(message::Idle{});
                note("worker: snapshot");
                break;
            case 2:
                if (chance(0.3)) {
                    h_.worker().send(message::UpdateReady{"0.2.0"});
                    note("worker: update ready");
                }
                break;
            case 3:
                if (chance(0.3)) {
                    h_.worker().send(
                        message::Notice{"Offline: vantry.qel.example can't be reached"});
                    note("worker: notice");
                }
                break;
            case 5:
                if (chance(0.2)) {
                    h_.worker().send(message::Problem{"QEL Tape 12 can't be opened: no such file"});
                    note("worker: problem");
                }
                break;
            case 4:
                if (chance(0.05)) {
                    h_.drop_worker();
                    worker_gone_ = true;
                    note("worker: gone");
                }
                break;
            default:
                break;
        }
    }

    void feedback_step() {
        std::optional<FeedbackCommand> command;
        bool sent = false;
        while (commands_.try_receive(command) == Channel<FeedbackCommand>::Status::value)
            sent = sent || std::holds_alternative<FeedbackCommand::Send>(command->value);
        if (sent) {
            if (chance(0.5))
                events_.send({FeedbackEvent::Sent{1 + pick(5)}});
            else
                events_.send({FeedbackEvent::Failed{"vantry.qel.example can't be reached."}});
            note("feedback: answered a send");
        }
        if (pick(25) != 0) return;
        switch (pick(3)) {
            case 0: {
                FeedbackEvent::Threads threads;
                for (int i = pick(7); i > 0; --i) {
                    threads.threads.push_back(thread(i));
                    if (chance(0.4)) threads.unread.insert(i);
                }
                events_.send({std::move(threads)});
                note("feedback: threads");
                break;
            }
            case 1:
                events_.send({FeedbackEvent::Failed{"vantry.qel.example can't be reached."}});
                note("feedback: failed");
                break;
            default:
                events_.send({FeedbackEvent::Contact{"Ann", "ann@example.com"}});
                note("feedback: contact");
                break;
        }
    }

    // What the window would start for real (a program, a folder) is left alone.
    static bool avoided(const ItemRecord& item) {
        return item.visible == "Restart" || item.visible == "OPEN";
    }

    void click_item() {
        std::vector<ItemRecord> items;
        for (const ItemRecord& item : h_.all_items())
            if (!avoided(item)) items.push_back(item);
        if (items.empty()) return h_.frame();
        const ItemRecord& item = items[std::size_t(pick(int(items.size())))];
        note("click " + item.label);
        ++clicked_;
        click_at(between(item.x0, std::max(item.x0, item.x1 - 1)),
                 between(item.y0, std::max(item.y0, item.y1 - 1)));
    }

    void click_at(float x, float y) {
        h_.mouse(x, y, false);
        h_.frame();
        h_.mouse(x, y, true);
        h_.frame();
        h_.mouse(x, y, false);
        h_.frame();
    }

    void ui_step() {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        switch (pick(20)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                click_item();
                break;
            case 6: {
                const float x = between(0, size.x), y = between(0, size.y);
                // Not onto what would start a program: the offer to restart now stays after a
                // removal that failed, where a click at random finds it more often.
                const auto& items = h_.all_items();
                if (std::any_of(items.begin(), items.end(), [&](const ItemRecord& item) {
                        return avoided(item) && x >= item.x0 && x <= item.x1 && y >= item.y0 &&
                               y <= item.y1;
                    })) {
                    h_.frame();
                    break;
                }
                note(fmt::format("click at {:.0f},{:.0f}", x, y));
                click_at(x, y);
                break;
            }
            case 7: {
                // Onto the right edge and the status line, where the hover texts show.
                const float x = chance(0.5) ? size.x - between(1, 120) : between(0, size.x);
                const float y = chance(0.5) ? size.y - between(1, 40) : between(0, size.y);
                note(fmt::format("pointer to {:.0f},{:.0f}", x, y));
                h_.mouse(x, y, false);
                h_.frame();
                break;
            }
            case 8: {
                // A drag: scroll bars, a window's edge or title.
                const float x = between(0, size.x), y = between(0, size.y);
                const float to_x = x + between(-200, 200), to_y = y + between(-200, 200);
                note(fmt::format("drag {:.0f},{:.0f} to {:.0f},{:.0f}", x, y, to_x, to_y));
                h_.mouse(x, y, false);
                h_.frame();
                h_.mouse(x, y, true);
                h_.frame();
                h_.mouse(to_x, to_y, true);
                h_.frame();
                h_.mouse(to_x, to_y, false);
                h_.frame();
                break;
            }
            case 9:
                note("wheel");
                h_.wheel(between(-6, 6));
                h_.frame();
                break;
            case 10:
            case 11: {
                // The editing keys too: the feedback fields move their wrapped lines under them.
                static const ImGuiKey keys[] = {
                    ImGuiKey_Escape,     ImGuiKey_Escape,    ImGuiKey_Enter,   ImGuiKey_Tab,
                    ImGuiKey_Backspace,  ImGuiKey_DownArrow, ImGuiKey_UpArrow, ImGuiKey_LeftArrow,
                    ImGuiKey_RightArrow, ImGuiKey_Home,      ImGuiKey_End,     ImGuiKey_Delete,
                    ImGuiKey_A,          ImGuiKey_C,         ImGuiKey_X,       ImGuiKey_V,
                    ImGuiKey_Z,          ImGuiKey_Y};
                const ImGuiKey key = keys[pick(static_cast<int>(std::size(keys)))];
                // With Ctrl: select all, copy, cut, paste, undo and redo in a field.
                const bool ctrl = chance(0.4);
                note(fmt::format("key {}{}", ctrl ? "ctrl+" : "", key));
                ImGui::GetIO().KeyCtrl = ctrl;
                h_.key(key);
                h_.frame();
                h_.frame();
                ImGui::GetIO().KeyCtrl = false;
                break;
            }
            case 12: {
                static const char* texts[] = {
                    "a",
                    "Hello QEL",
                    "ann@",
                    "Ünïcode · …",
                    "x\ny\nz",
                    "a much longer line of text to wrap",
                    "  ",
                    "Aurora Synth 1.4.2 crashes when its attack goes past 0.5 s; Drum Forge 2.0.0 "
                    "is fine. Grüße aus Köln, a paragraph that takes several lines of any field"};
                const char* text = texts[pick(static_cast<int>(std::size(texts)))];
                note(fmt::format("type '{}'", text));
                h_.type(text);
                h_.frame();
                break;
            }
            case 13: {
                const float w = chance(0.4) ? 560 : between(560, 1400);
                const float hgt = chance(0.4) ? 480 : between(480, 900);
                note(fmt::format("resize to {:.0f}x{:.0f}", w, hgt));
                h_.resize(std::floor(w), std::floor(hgt));
                h_.frame();
                break;
            }
            case 14: {
                const auto wait = std::chrono::seconds(1 + pick(90));
                note(fmt::format("wait {}s", wait.count()));
                h_.idle(wait);
                break;
            }
            case 15:
                if (auto entry = h_.item("Feedback")) {
                    note("click Feedback");
                    click_at((entry->x0 + entry->x1) / 2, (entry->y0 + entry->y1) / 2);
                } else {
                    h_.frame();
                }
                break;
            case 16:
                if (worker_gone_ && chance(0.3)) {
                    const bool uninstall = chance(0.2);
                    note(uninstall ? "start again, uninstalling" : "start again");
                    open(uninstall);
                }
                h_.frame();
                break;
            default:
                h_.frame();
                break;
        }
    }

    void step(int i) {
        note(fmt::format("step {}", i));
        worker_step();
        feedback_step();
        ui_step();
        const App& app = h_.app();
        seen_.list += is_ready(app);
        seen_.rows += is_ready(app) && app.view == View::List;
        seen_.feedback += app.feedback.open;
        seen_.toast += app.toast.has_value();
        seen_.progress += app.busy && app.busy->progress;
        seen_.removed += app.snapshot.removed;
        seen_.unsettled += app.requests.discard;
        // A removal question keeps its buttons in the window and off every other product's
        // controls, so a click lands on what is drawn.
        if (app.pending_removal && !app.feedback.open && GImGui->OpenPopupStack.Size == 0) {
            const std::string own = "##" + *app.pending_removal;
            const auto remove = h_.item("Remove" + own);
            const auto keep = h_.item("Keep");
            if (remove && keep) {
                const float width = ImGui::GetIO().DisplaySize.x;
                for (const auto& button : {*remove, *keep}) {
                    ASSERT_GE(button.x0, 0) << "seed " << trail_.seed;
                    ASSERT_LE(button.x1, width) << "seed " << trail_.seed;
                    for (const ItemRecord& other : h_.all_items()) {
                        if (other.label.find("##zz.qel.") == std::string::npos ||
                            other.label.ends_with(own))
                            continue;
                        const bool apart = other.x1 <= button.x0 || other.x0 >= button.x1 ||
                                           other.y1 <= button.y0 || other.y0 >= button.y1;
                        ASSERT_TRUE(apart)
                            << other.label << " under " << button.label << ", seed " << trail_.seed;
                    }
                }
            }
        }
        // Once the program is removed nothing on the window starts it again.
        if (h_.app().snapshot.removed) {
            ASSERT_FALSE(h_.has("Restart")) << "seed " << trail_.seed;
        }
    }

    Harness h_{560, 480};
    std::mt19937 rng_;
    Trail trail_;
    Receiver<FeedbackCommand> commands_;
    Sender<FeedbackEvent> events_;
    int running_ = 0;
    bool worker_gone_ = false;
    int clicked_ = 0;
    struct {
        int list = 0, rows = 0, feedback = 0, toast = 0, progress = 0, removed = 0, unsettled = 0;
    } seen_;
};

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

class RandomUse : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomUse, Survives) {
    const unsigned seed = GetParam();
    std::fprintf(stderr, "random use: seed %u, %d steps\n", seed, default_steps);
    Driver(seed).run(default_steps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomUse, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

TEST(RandomUseReplay, ChosenSeed) {
    const int seed = env_number("VANTRY_RANDOM_SEED", -1);
    if (seed < 0) GTEST_SKIP() << "VANTRY_RANDOM_SEED names a seed to replay";
    Driver(unsigned(seed)).run(env_number("VANTRY_RANDOM_STEPS", default_steps));
}

}  // namespace
}  // namespace vantry::gui
