/*
 * Runs the window's App, or a test's own frame body, in a headless ImGui context. The constructor
 * opens the context and turns item recording on, and the destructor undoes both in reverse after
 * dropping the App. open_app builds an App on fresh channels whose other ends the harness keeps,
 * and gives it the harness's clock and fake platform. Each frame copies the harness's mouse,
 * wheel, key and text fields into the toolkit and records the items drawn. Label lookups and
 * clicks then work on those items, so open_app must come before frame, idle, input or click.
 */
#include "gui/harness.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "gui/headless.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui::testing {

Harness::Harness(float width, float height) {
    context_ = open_headless_context(width, height);
    set_item_recording(true);
}

// The App is dropped first, while the context is still open and recording still on; the recorded
// items are cleared before the context closes.
Harness::~Harness() {
    app_.reset();
    set_item_recording(false);
    clear_recorded_items();
    close_headless_context(context_);
}

// Each call opens new channels and builds a new App in place of any earlier one. The lambda
// captures this, so the App reads now_ as advance and idle move it.
App& Harness::open_app(bool uninstall_mode) {
    auto [job_sender, job_receiver] = Channel<Job>::open();
    auto [message_sender, message_receiver] = Channel<WorkerMessage>::open();
    jobs_ = std::move(job_receiver);
    worker_ = std::move(message_sender);
    app_.emplace(
        make_app(FeedbackUi{}, std::move(job_sender), std::move(message_receiver), uninstall_mode));
    app_->clock = [this] { return now_; };
    app_->platform = &starts_;
    return *app_;
}

// Loops until try_receive reports anything but a value, so it returns at once on an empty or
// closed channel.
std::vector<Job> Harness::take_jobs() {
    std::vector<Job> out;
    std::optional<Job> job;
    while (jobs_.try_receive(job) == Channel<Job>::Status::value) out.push_back(std::move(*job));
    return out;
}

// Used only by frame_with: the wheel is taken with exchange so its notches reach one frame, and
// the recording is cleared so end() snapshots just this frame's items.
void Harness::begin() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(mouse_x_, mouse_y_);
    io.MouseDown[0] = mouse_down_;
    io.MouseWheel = std::exchange(wheel_, 0.0f);
    clear_recorded_items();
    ImGui::NewFrame();
    ++laid_out_;
}

// The snapshot is taken before Render, so items and click see what this frame laid out.
void Harness::end() {
    last_items_ = recorded_items();
    ImGui::Render();
}

void Harness::resize(float width, float height) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

void Harness::idle(std::chrono::steady_clock::duration by) {
    now_ += by;
    ImGui::SetCurrentContext(context_);
    // A zero duration still gives the toolkit a DeltaTime of 1e-4 seconds; 500 ms gives 0.5.
    ImGui::GetIO().DeltaTime = std::max(1e-4f, std::chrono::duration<float>(by).count());
    frame_at_delta();
}

void Harness::frame() {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    frame_at_delta();
}

void Harness::frame_at_delta() {
    // As the window's loop: a frame that asks to be laid out again is, before it is shown.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(mouse_x_, mouse_y_);
    io.MouseDown[0] = mouse_down_;
    io.MouseWheel = std::exchange(wheel_, 0.0f);
    // A key is down for one frame; the back end's key map is the identity.
    if (held_) io.KeysDown[*held_] = false;
    held_ = std::exchange(key_, std::nullopt);
    if (held_) io.KeysDown[*held_] = true;
    if (!typed_.empty()) io.AddInputCharactersUTF8(std::exchange(typed_, {}).c_str());
    // Dereferences app_, so this needs open_app first.
    lay_out_frame(*app_);
    laid_out_++;
    end();
}

// Every event is queued, then each round takes one frame's worth, told whether a text field wants
// the keyboard. Press and repeat leave a key down and release lifts it, with Ctrl and Shift read
// back from their reserved codes. A last frame runs after the queue is empty.
void Harness::input(const std::vector<InputEvent>& events) {
    ImGui::SetCurrentContext(context_);
    for (const InputEvent& event : events) input_.push(event);
    while (!input_.empty()) {
        ImGuiIO& io = ImGui::GetIO();
        for (const InputEvent& event : input_.take_frame(io.WantTextInput).events) {
            if (event.kind == InputEvent::Kind::key) {
                io.KeysDown[event.code] = event.action != InputEvent::release;
                io.KeyCtrl = io.KeysDown[ctrl_key];
                io.KeyShift = io.KeysDown[shift_key];
            } else if (event.kind == InputEvent::Kind::text) {
                io.AddInputCharacter(event.codepoint);
            }
        }
        frame();
    }
    frame();
}

std::vector<ItemRecord> Harness::items(std::string_view label) const {
    std::vector<ItemRecord> out;
    for (const ItemRecord& item : last_items_) {
        // A record whose visible and full label both match is still added once.
        if (item.visible == label || item.label == label) out.push_back(item);
    }
    return out;
}

std::optional<ItemRecord> Harness::item(std::string_view label, std::size_t nth) const {
    auto found = items(label);
    if (nth >= found.size()) return std::nullopt;
    return found[nth];
}

bool Harness::click(std::string_view label, std::size_t nth) {
    auto target = item(label, nth);
    if (!target) return false;
    mouse_x_ = (target->x0 + target->x1) / 2;
    mouse_y_ = (target->y0 + target->y1) / 2;
    // Hover first (ImGui acts on an item hovered in the frame before), then press, then release.
    mouse_down_ = false;
    frame();
    mouse_down_ = true;
    frame();
    mouse_down_ = false;
    frame();
    // The mouse is parked at (-1, -1) so later frames hover nothing.
    mouse_x_ = mouse_y_ = -1;
    return true;
}

std::vector<std::string> Harness::texts() const {
    std::vector<std::string> out;
    // Reads the recording as it stands when called.
    for (const TextRecord& text : recorded_texts()) out.push_back(text.text);
    return out;
}

}  // namespace vantry::gui::testing
