#pragma once

// Drives the window's App headless: an ImGui context with a built font atlas and no renderer, a
// clock the test moves, and clicks as a press and a release over two frames at an item's
// rectangle (items are found by label, as they were last laid out).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.hpp"
#include "gui/input_queue.hpp"
#include "gui/look/items.hpp"
#include "support/fake_platform.hpp"

struct ImGuiContext;
using ImGuiKey = int;

namespace vantry::gui::testing {

// Key codes of `Harness::input`: the toolkit's key indices (the back end's key map is the
// identity), these two for the modifiers, and any other below 512 for keys the toolkit has no
// name for (letters that only type).
inline constexpr int ctrl_key = 500;
inline constexpr int shift_key = 501;

class Harness {
  public:
    // A context of the given display size with the window's look installed.
    explicit Harness(float width = 1040, float height = 640);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // An App wired to channels the test holds: `jobs` receives what it starts, `worker` sends it
    // messages. Replaces the App's clock with the harness's.
    App& open_app(bool uninstall_mode = false);
    App& app() { return *app_; }
    Receiver<Job>& jobs() { return jobs_; }
    Sender<WorkerMessage>& worker() { return worker_; }
    void drop_worker() { worker_ = {}; }
    void drop_jobs() { jobs_ = {}; }

    // The jobs received so far, without waiting.
    std::vector<Job> take_jobs();

    // One frame of the App (laid out again when it asks for it, as the window does), then any
    // frame body the test passes instead of the App.
    void frame();
    template <typename F>
    void frame_with(F&& body) {
        begin();
        body();
        end();
    }

    // The items of the last frame with that visible label (or full label), in layout order.
    std::vector<ItemRecord> items(std::string_view label) const;
    std::optional<ItemRecord> item(std::string_view label, std::size_t nth = 0) const;
    bool has(std::string_view label) const { return item(label).has_value(); }
    // Press and release the primary button on the item: true when the item was there.
    bool click(std::string_view label, std::size_t nth = 0);
    // Where the mouse is and whether its primary button is down from the next frame on.
    void mouse(float x, float y, bool down) {
        mouse_x_ = x;
        mouse_y_ = y;
        mouse_down_ = down;
    }
    // Turns the mouse wheel by that many notches (positive: up) in the next frame.
    void wheel(float notches) { wheel_ = notches; }
    // Presses a key (held for the next frame, released in the one after) or types text, as the
    // window's back end hands them over.
    void key(ImGuiKey key) { key_ = key; }
    void type(std::string text) { typed_ = std::move(text); }
    // Hands the events over as the window's back end does, as if all came between two frames:
    // queued, each frame taking what it can, until every one is taken; then one frame more.
    void input(const std::vector<InputEvent>& events);
    // The window's new size, from the next frame on.
    void resize(float width, float height);
    // Lets that much time pass on both clocks (the App's and the toolkit's) in one frame.
    void idle(std::chrono::steady_clock::duration by);
    const std::vector<ItemRecord>& all_items() const { return last_items_; }
    // Every text drawn in the last frame, in draw order (the window's drawing lists).
    std::vector<std::string> texts() const;

    void advance(std::chrono::steady_clock::duration by) { now_ += by; }
    MonotonicTime now() const { return now_; }
    ImGuiContext* context() const { return context_; }
    int frames_laid_out() const { return laid_out_; }

  private:
    void begin();
    void end();
    void frame_at_delta();

    ImGuiContext* context_ = nullptr;
    std::optional<App> app_;
    // What the window starts (its new version, an app, a folder) is recorded, never started.
    vantry::testing::FakePlatform starts_;
    Receiver<Job> jobs_;
    Sender<WorkerMessage> worker_;
    MonotonicTime now_{std::chrono::seconds(1000)};
    float mouse_x_ = -1, mouse_y_ = -1;
    bool mouse_down_ = false;
    float wheel_ = 0;
    std::optional<ImGuiKey> key_;
    std::optional<ImGuiKey> held_;
    std::string typed_;
    InputQueue input_;
    int laid_out_ = 0;
    std::vector<ItemRecord> last_items_;
};

}  // namespace vantry::gui::testing
