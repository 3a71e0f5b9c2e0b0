#include "gui/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "gui/feedback/feedback_worker.hpp"
#include "gui/look/items.hpp"
#include "gui/look/typography.hpp"
#include "gui/screens/screens.hpp"
#include "gui/worker.hpp"
#include "paths.hpp"

namespace vantry::gui {
namespace {

using namespace std::chrono_literals;

constexpr auto toast_lifetime = 12s;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

void apply(App& app, WorkerMessage message) {
    std::visit(Overloaded{
                   [&](message::Busy& m) { app.busy = std::move(m.busy); },
                   [&](message::Snapshot& m) {
                       app.snapshot = std::move(m.snapshot);
                       ++app.snapshots_applied;
                       if (app.snapshot.removed) retire_feedback(app.feedback);
                   },
                   [&](message::Problem& m) {
                       app.last_problem = m.text;
                       app.toast.emplace(std::move(m.text), app.clock());
                   },
                   [&](message::Notice& m) { app.notice = std::move(m.text); },
                   [&](message::UpdateReady& m) { app.ready_version = std::move(m.version); },
                   [&](message::Idle&) { app.busy.reset(); },
               },
               message);
}

void apply_worker_messages(App& app) {
    std::optional<WorkerMessage> message;
    for (;;) {
        auto status = app.messages.try_receive(message);
        if (status == Channel<WorkerMessage>::Status::value) {
            apply(app, std::move(*message));
            continue;
        }
        if (status == Channel<WorkerMessage>::Status::disconnected) {
            app.worker_stopped = true;
            app.busy.reset();
        }
        return;
    }
}

// ImGui has no panels: each is an undecorated window placed over its share of the viewport,
// never brought in front of the floating windows.
constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus;

constexpr ImGuiWindowFlags central_panel_flags = panel_flags & ~ImGuiWindowFlags_NoScrollbar;

// A top or bottom panel whose height is that of its content. The height is only known once the
// content is laid out; when it differs from the one the panel was placed with, the frame is laid
// out again before it is shown.
void edge_panel(App& app, const char* id, bool top, float& height, float space_before,
                float space_after, auto&& content) {
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    float y = top ? viewport->WorkPos.y : viewport->WorkPos.y + viewport->WorkSize.y - height;
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, y));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin(id, nullptr, panel_flags | ImGuiWindowFlags_NoScrollWithMouse);
    // One line in the window stroke's colour parts the panel from the central area.
    float edge = top ? y + height - 1 : y;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 left(viewport->WorkPos.x, edge),
        right(viewport->WorkPos.x + viewport->WorkSize.x, edge + 1);
    draw->PushClipRect(left, right, false);  // the window's own clip leaves out its rim
    draw->AddRectFilled(left, right, ImGui::GetColorU32(ImGuiCol_Border));
    draw->PopClipRect();
    ImGui::Dummy(ImVec2(0, space_before));
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(0, space_after - ImGui::GetStyle().ItemSpacing.y));
    float measured = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
    ImGui::End();
    ImGui::PopStyleVar(3);
    if (std::fabs(measured - height) > 0.5f) {
        height = measured;
        app.discard_frame();
    }
}

void central_content(App& app, const Palette& palette, bool busy, bool ready) {
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::BeginDisabled(busy);
    screen_dispatch(app, palette, ready);
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0, 12));
}

void central_panel(App& app, const Palette& palette, bool busy, bool ready) {
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    float top = app.layout.bar_height;
    float bottom = app.layout.status_height;
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + top));
    ImGui::SetNextWindowSize(
        ImVec2(viewport->WorkSize.x, std::max(0.0f, viewport->WorkSize.y - top - bottom)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // The one panel that scrolls shows the toolkit's scroll bar whenever its content is taller
    // than the panel, so a list that goes on below the window's edge says so.
    ImGui::Begin("central", nullptr, central_panel_flags);
    central_content(app, palette, busy, ready);
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void settings_window(App& app, const Palette& palette, bool busy) {
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - 16,
               viewport->WorkPos.y + std::max(64.0f, app.layout.bar_height + 6)),
        ImGuiCond_Always, ImVec2(1, 0));
    bool open = true;
    if (begin_titled_window("Settings", &open,
                            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
        ImGui::BeginDisabled(busy);
        settings_content(app, palette);
        ImGui::EndDisabled();
    }
    ImGui::End();
    if (!open) app.settings_open = false;
}

void toast_content(App& app, const Palette& palette) {
    float left = ImGui::GetCursorPosX();
    ImGui::PushTextWrapPos(left + 420);
    styled_text(app.toast->first, body_type, palette.danger);
    ImGui::PopTextWrapPos();
    if (secondary_button(palette, "Close")) app.toast.reset();
}

void toast_box(App& app, const Palette& palette) {
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - 16,
                                   viewport->WorkPos.y + viewport->WorkSize.y - 48),
                            ImGuiCond_Always, ImVec2(1, 1));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, palette.surface_alt.packed());
    ImGui::PushStyleColor(ImGuiCol_Border, palette.border_hover.packed());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::Begin("toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    // The column is exactly 420 points wide, whatever the text's length.
    ImGui::Dummy(ImVec2(420, 0));
    toast_content(app, palette);
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

void draw_toast(App& app, const Palette& palette) {
    if (!app.toast) return;
    auto elapsed = std::max(app.clock() - app.toast->second, std::chrono::steady_clock::duration{});
    if (elapsed > toast_lifetime) {
        app.toast.reset();
        return;
    }
    app.repaint_after(1s);
    toast_box(app, palette);
}

}  // namespace

void App::start_job(Job job) {
    toast.reset();
    notice.reset();
    pending_removal.reset();
    if (jobs.send(std::move(job))) {
        busy = Busy{"Working…", std::nullopt};
    } else {
        worker_stopped = true;
    }
}

void App::repaint_after(std::chrono::steady_clock::duration delay) {
    if (!requests.repaint_after || delay < *requests.repaint_after) requests.repaint_after = delay;
}
void App::discard_frame() {
    requests.discard = true;
}
void App::close_window() {
    requests.close = true;
}

SnapshotKey App::snapshot_key() const {
    return {snapshots_applied, snapshot.entries.data(), snapshot.entries.size()};
}

bool is_ready(const App& app) {
    const StatusSnapshot& s = app.snapshot;
    return s.loaded && s.missing.empty() && s.index_known && s.formats_chosen && !s.removed &&
           !app.confirm_removal;
}

FeedbackInputs feedback_inputs(const App& app) {
    // Each name is lower-cased once, not once per comparison.
    struct Keyed {
        std::string key;
        const ProductEntry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(app.snapshot.entries.size());
    for (const ProductEntry& entry : app.snapshot.entries) {
        keyed.push_back({lower_case(entry.name), &entry});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    FeedbackInputs inputs;
    inputs.products.reserve(keyed.size());
    for (const Keyed& k : keyed) inputs.products.emplace_back(k.entry->id, k.entry->name);
    inputs.install_id = app.snapshot.install_id;
    inputs.installed = app.snapshot.installed;
    inputs.formats = app.snapshot.formats;
    inputs.last_problem = app.last_problem;
    return inputs;
}

namespace {

// The inputs are made again only for a new snapshot or problem: sorting every product's name on
// each frame would cost more than the rest of the frame.
const FeedbackInputs& cached_feedback_inputs(App& app) {
    auto& cache = app.feedback_cache;
    const SnapshotKey key = app.snapshot_key();
    if (!cache || cache->first != key || cache->second.last_problem != app.last_problem)
        cache.emplace(key, feedback_inputs(app));
    return cache->second;
}

}  // namespace

void App::update() {
    apply_worker_messages(*this);
    poll_feedback_events(feedback);
    if (!snapshot.install_id.empty() && !feedback.requested) {
        feedback.requested = true;
        request_feedback_refresh(feedback, snapshot.install_id);
    }
    const Palette& palette = use_preferred_theme(ImGui::GetCurrentContext());
    // What the window does not style itself is in the body style.
    ImGui::PushFont(style_font(TextStyle::body));
    bool is_busy = busy.has_value();
    bool ready = is_ready(*this);

    edge_panel(*this, "bar", true, layout.bar_height, 10, 8,
               [&] { top_bar(palette, ready, *this, is_busy); });
    edge_panel(*this, "status", false, layout.status_height, 6, 6,
               [&] { status_line(*this, palette, is_busy); });
    central_panel(*this, palette, is_busy, ready);
    if (settings_open && ready) settings_window(*this, palette, is_busy);
    if (feedback.open) {
        const FeedbackFrame feedback_frame =
            feedback_window(feedback, palette, cached_feedback_inputs(*this), layout.status_height);
        // A send in progress shows a spinner, which needs frames to turn.
        if (feedback_frame.moving) repaint_after(std::chrono::milliseconds(33));
        if (feedback_frame.relayout) discard_frame();
    }
    draw_toast(*this, palette);
    ImGui::PopFont();
}

void lay_out_frame(App& app) {
    // ImGui allows a new frame after EndFrame without rendering the last one: the discarded pass
    // is never shown. A third pass is not asked for twice in a row by the layout.
    for (int pass = 0;; ++pass) {
        app.requests = {};
        clear_recorded_items();
        ImGui::NewFrame();
        app.update();
        if (!app.requests.discard) return;
        if (pass == 2) {
            // Still settling: what is shown now is corrected in the frame after, at once.
            app.repaint_after(std::chrono::steady_clock::duration::zero());
            return;
        }
        ImGui::EndFrame();
        ImGui::GetIO().DeltaTime = 1e-4f;  // the same moment, laid out again
    }
}

App make_app(FeedbackUi feedback, Sender<Job> jobs, Receiver<WorkerMessage> messages,
             bool uninstall_mode) {
    App app;
    app.feedback = std::move(feedback);
    app.jobs = std::move(jobs);
    app.messages = std::move(messages);
    app.confirm_removal = uninstall_mode;
    app.close_on_keep = uninstall_mode;
    return app;
}

std::expected<App, std::string> create_app(const std::string& base, bool uninstall_mode,
                                           Repaint repaint) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    set_theme_preference(context, Theme::dark);
    apply_palettes(context);
    install_typography(context);
    auto [job_sender, job_receiver] = Channel<Job>::open();
    auto [message_sender, message_receiver] = Channel<WorkerMessage>::open();
    Paths paths = resolve_paths();
    try {
        FeedbackUi feedback = start_feedback_worker(base, paths.home, repaint);
        std::thread(run_worker, std::move(job_receiver), std::move(message_sender), base,
                    std::move(repaint))
            .detach();
        (void)job_sender.send(job::Refresh{});
        return make_app(std::move(feedback), std::move(job_sender), std::move(message_receiver),
                        uninstall_mode);
    } catch (const std::system_error& error) {
        // The system refused a thread: the window cannot work without its workers.
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace vantry::gui
