#pragma once

// The App: everything the window shows, owned by the GUI thread. The worker threads reach it only
// through the two channels.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "gui/channel.hpp"
#include "gui/feedback/feedback_ui.hpp"
#include "gui/jobs.hpp"
#include "gui/look/palette.hpp"
#include "gui/product_list/shown_list.hpp"
#include "gui/repaint.hpp"
#include "setup/system_platform.hpp"

namespace vantry::gui {

using MonotonicTime = std::chrono::steady_clock::time_point;

// An image packed into the font atlas (the renderer binds no other texture).
struct Texture {
    void* texture = nullptr;  // the atlas's ImTextureID
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float width = 0, height = 0;
};

// What a frame asks of the event loop once it is laid out.
struct FrameRequests {
    std::optional<std::chrono::steady_clock::duration> repaint_after;  // the nearest deadline
    bool discard = false;  // lay this frame out again before anything is shown
    bool close = false;    // end the window
};

struct App {
    FeedbackUi feedback;
    Sender<Job> jobs;
    Receiver<WorkerMessage> messages;
    std::optional<Busy> busy = Busy{"Starting…", std::nullopt};
    StatusSnapshot snapshot;
    std::uint64_t snapshots_applied = 0;  // so what is worked out from one is kept until the next
    std::string search;
    std::optional<std::string> notice;
    std::optional<std::pair<std::string, MonotonicTime>> toast;
    std::optional<std::string> pending_removal;
    std::optional<std::string> last_problem;
    std::optional<std::string> ready_version;
    std::map<std::string, std::optional<Texture>> artwork;  // none: the product has no artwork
    std::map<std::string, float> row_heights;
    ShownList shown;  // the product list as last worked out
    // The feedback window's inputs as last worked out, and the snapshot they came from.
    std::optional<std::pair<SnapshotKey, FeedbackInputs>> feedback_cache;
    bool tick_vst3 = true;
    bool tick_clap = true;
    SortOrder sort = SortOrder::Name;
    View view = View::Cards;
    bool settings_open = false;
    bool confirm_removal = false;
    bool worker_stopped = false;
    bool close_on_keep = false;
    Filter filter = Filter::All;

    // What the window starts itself (its new version, an app, a folder) is started through this;
    // tests replace it, so that nothing real is started.
    Platform* platform = &system_platform();
    // The monotonic clock the toast is measured on; tests replace it.
    std::function<MonotonicTime()> clock = [] { return std::chrono::steady_clock::now(); };
    // Set while a frame is laid out, read by the event loop after it.
    FrameRequests requests;
    // Heights of the top and bottom panels as last laid out.
    struct {
        float bar_height = 0;
        float status_height = 0;
    } layout;

    // Hands one job to the service worker.
    void start_job(Job job);
    // The frame: applies the workers' messages and lays out the whole window.
    void update();

    // Requests of the screens to the event loop.
    void repaint_after(std::chrono::steady_clock::duration delay);
    void discard_frame();  // a measured size changed: lay out again before showing
    void close_window();

    SnapshotKey snapshot_key() const;
};

// The App of a window, with its channel ends; `uninstall_mode` opens it on the removal
// confirmation.
App make_app(FeedbackUi feedback, Sender<Job> jobs, Receiver<WorkerMessage> messages,
             bool uninstall_mode);

// Installs the look, starts both workers, queues the first Refresh and returns the App. The
// caller owns the current ImGui context.
// Fails only when the system refuses a worker thread.
std::expected<App, std::string> create_app(const std::string& base, bool uninstall_mode,
                                           Repaint repaint);

// Lays out one frame of the App from NewFrame on, and again at once when it asks for it (a
// discarded pass), so only the corrected layout reaches Render. The caller renders.
void lay_out_frame(App& app);

// The frame's readiness: loaded, set up, indexed, formats chosen, not removed, not confirming.
bool is_ready(const App& app);
const Palette& frame_palette();
FeedbackInputs feedback_inputs(const App& app);

}  // namespace vantry::gui
