#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "gui/feedback/feedback_entry.hpp"
#include "gui/look/items.hpp"
#include "gui/look/text_case.hpp"
#include "gui/screens/restart.hpp"
#include "gui/screens/screens.hpp"
#include "gui/service_host.hpp"
#include "gui/status/status_texts.hpp"
#include "gui/widgets/fit_text.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {
namespace {

constexpr float status_row = 30;
constexpr std::string_view status_right_id = "status-right";
constexpr float bar_width = 220;
constexpr float right_gap = 16;  // between the left part and the right one

// A turning arc in the text colour; it keeps asking for frames while a job runs.
void spinner(App& app, const Palette& palette) {
    spinner(palette.text);
    app.repaint_after(std::chrono::milliseconds(33));
}

// The toolkit's bar, filled in the accent, with the count centred on it: in the base colour
// where it lies over the fill and in the text colour over the empty track, so it reads on both.
void progress_bar(const Palette& palette, float fraction, const std::string& text, float width) {
    {
        ColourScope fill(ImGuiCol_PlotHistogram, palette.accent);
        ImGui::ProgressBar(fraction, ImVec2(width, 0), "");
        note_item("progress");
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float border = ImGui::GetStyle().FrameBorderSize;  // the fill lies inside it
    const float fill_end = min.x + border + (max.x - min.x - 2 * border) * fraction;
    const ImVec2 size = text_size(text, body_type);
    const ImVec2 at(std::floor(min.x + (max.x - min.x - size.x) / 2),
                    std::floor(min.y + (max.y - min.y - size.y) / 2));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(min, ImVec2(fill_end, max.y), true);
    draw->AddText(at, palette.base.packed(), text.c_str());
    draw->PopClipRect();
    draw->PushClipRect(ImVec2(fill_end, min.y), max, true);
    draw->AddText(at, palette.text.packed(), text.c_str());
    draw->PopClipRect();
    note_text(text, palette.text.packed(), body_type.size, body_type.weight);
}

// The spinner, the job's text and its progress in `room` points: the bar narrows down to what
// its count needs, then the text is cut short with "…".
void busy_status(App& app, const Palette& palette, const Busy& busy, float top, float room) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    centre_in_row(top, status_row, text_height(body_type) + 2);
    spinner(app, palette);
    room -= body_type.size + 2 + spacing;
    std::string count;
    float bar = 0;
    if (busy.progress) {
        count = progress_text(busy.progress->first, busy.progress->second);
        const float least = text_size(count, body_type).x + 2 * ImGui::GetStyle().FramePadding.x;
        bar = std::clamp(room - text_size(busy.text, body_type).x - spacing, least, bar_width);
        room -= bar + spacing;
    }
    const std::string text = fit_text(busy.text, body_type, room);
    if (!text.empty()) {
        ImGui::SameLine();
        centre_in_row(top, status_row, text_height(body_type));
        styled_text(text, body_type, palette.text);
    }
    if (!busy.progress) return;
    const auto [done, total] = *busy.progress;
    ImGui::SameLine();
    FontScope font(body_type);
    centre_in_row(top, status_row, ImGui::GetFrameHeight());
    progress_bar(palette, progress_fraction(done, total), count, bar);
}

void idle_status(const App& app, const Palette& palette, float top, float room) {
    if (app.worker_stopped) {
        centre_in_row(top, status_row, text_height(body_type));
        styled_text(
            fit_text("QEL Vantry stopped working: close it and start it again.", body_type, room),
            body_type, palette.danger);
    } else if (app.notice) {
        centre_in_row(top, status_row, text_height(body_type));
        styled_text(fit_text(*app.notice, body_type, room), body_type, palette.success);
    } else {
        std::string text(service_host());
        if (app.snapshot.last_check)
            text =
                age_text(std::chrono::system_clock::now(), *app.snapshot.last_check) + " · " + text;
        // Cut as it is shown, in capitals.
        const std::string shown = fit_text(upper_case(text), caption_type, room);
        centre_in_row(top, status_row, caption_size(shown).y);
        strong_label(shown, palette.text_muted);
    }
}

void update_banner(App& app, const Palette& palette, bool busy) {
    // The offer stands for the life of the App, until a removal has taken the program away: a
    // removal that fails or is kept leaves the program and its new version in place. While the
    // removal runs the button is disabled, as during any job.
    if (!app.ready_version || app.snapshot.removed) return;
    const float top = ImGui::GetCursorScreenPos().y;
    centre_in_row(top, status_row, text_height(body_type));
    styled_text(fmt::format("QEL Vantry {} is ready", *app.ready_version), body_type,
                palette.text_muted);
    ImGui::SameLine();
    centre_in_row(top, status_row, status_row);
    {
        DisabledScope disabled(busy);
        FontScope font(body_type);
        ColourScope colour(ImGuiCol_Text, palette.accent);
        if (button("Restart", 0, status_row)) restart_into_new_version(app, *app.platform);
        hover_text("Close QEL Vantry and open its new version", palette);
    }
    ImGui::SameLine(0, 16);
}

// At the row's right end: the offer to restart, then the feedback entry at the edge.
void status_right(App& app, const Palette& palette, bool busy, float right, float top) {
    RightAlignedArea area(app, status_right_id, right, top);
    update_banner(app, palette, busy);
    feedback_entry(app, palette);
}

}  // namespace

void status_line(App& app, const Palette& palette, bool busy) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    // The left part stops short of the right one, as wide as that last measured.
    const float room =
        std::max(0.0f, right - RightAlignedArea::last_width(status_right_id) - right_gap - start.x);
    {
        GroupScope left;
        if (app.busy)
            busy_status(app, palette, *app.busy, start.y, room);
        else
            idle_status(app, palette, start.y, room);
    }
    ImGui::SameLine();
    status_right(app, palette, busy, right, start.y);
}

}  // namespace vantry::gui
