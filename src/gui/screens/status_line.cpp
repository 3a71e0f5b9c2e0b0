#include <fmt/format.h>
#include <imgui.h>

#include <chrono>
#include <cmath>

#include "gui/feedback/feedback_entry.hpp"
#include "gui/look/items.hpp"
#include "gui/screens/restart.hpp"
#include "gui/screens/screens.hpp"
#include "gui/service_host.hpp"
#include "gui/status/status_texts.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {
namespace {

constexpr float status_row = 30;

// A turning arc in the text colour; it keeps asking for frames while a job runs.
void spinner(App& app, const Palette& palette) {
    spinner(palette.text);
    app.repaint_after(std::chrono::milliseconds(33));
}

// The toolkit's bar, filled in the accent, with the count centred on it: in the base colour
// where it lies over the fill and in the text colour over the empty track, so it reads on both.
void progress_bar(const Palette& palette, float fraction, const std::string& text) {
    {
        ColourScope fill(ImGuiCol_PlotHistogram, palette.accent);
        ImGui::ProgressBar(fraction, ImVec2(220, 0), "");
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

void busy_status(App& app, const Palette& palette, const Busy& busy, float top) {
    centre_in_row(top, status_row, text_height(body_type) + 2);
    spinner(app, palette);
    ImGui::SameLine();
    centre_in_row(top, status_row, text_height(body_type));
    styled_text(busy.text, body_type, palette.text);
    if (!busy.progress) return;
    const auto [done, total] = *busy.progress;
    const std::string text = progress_text(done, total);
    ImGui::SameLine();
    FontScope font(body_type);
    centre_in_row(top, status_row, ImGui::GetFrameHeight());
    progress_bar(palette, progress_fraction(done, total), text);
}

void idle_status(const App& app, const Palette& palette, float top) {
    if (app.worker_stopped) {
        centre_in_row(top, status_row, text_height(body_type));
        styled_text("QEL Vantry stopped working: close it and start it again.", body_type,
                    palette.danger);
    } else if (app.notice) {
        centre_in_row(top, status_row, text_height(body_type));
        styled_text(*app.notice, body_type, palette.success);
    } else {
        std::string text(service_host());
        if (app.snapshot.last_check)
            text =
                age_text(std::chrono::system_clock::now(), *app.snapshot.last_check) + " · " + text;
        centre_in_row(top, status_row, caption_size(text).y);
        strong_label(text, palette.text_muted);
    }
}

void update_banner(App& app, const Palette& palette, bool busy) {
    if (!app.ready_version) return;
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
        if (button("Restart", 0, status_row)) restart_into_new_version(app);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Close QEL Vantry and open its new version");
    }
    ImGui::SameLine(0, 16);
}

// At the row's right end: the offer to restart, then the feedback entry at the edge.
void status_right(App& app, const Palette& palette, bool busy, float right, float top) {
    RightAlignedArea area(app, "status-right", right, top);
    update_banner(app, palette, busy);
    feedback_entry(app, palette);
}

}  // namespace

void status_line(App& app, const Palette& palette, bool busy) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    {
        GroupScope left;
        if (app.busy)
            busy_status(app, palette, *app.busy, start.y);
        else
            idle_status(app, palette, start.y);
    }
    ImGui::SameLine();
    status_right(app, palette, busy, right, start.y);
}

}  // namespace vantry::gui
