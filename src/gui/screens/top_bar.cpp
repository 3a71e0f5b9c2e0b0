#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "gui/look/items.hpp"
#include "gui/screens/screens.hpp"
#include "gui/widgets/buttons.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {
namespace {

constexpr float bar_row = 30;  // the height the bar's controls are centred in
constexpr float search_field_width = 180;
constexpr float min_search_width = 60;

void tooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void updates_menu(const Palette& palette, App& app) {
    {
        FontScope font(heading_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 text = text_size("↻", heading_type);
        if (button("↻", std::max(32.0f, text.x + 2 * padding.x),
                   std::max(30.0f, text.y + 2 * padding.y)))
            app.start_job(job::Refresh{});
        tooltip("Check for updates");
    }
    const auto count = std::count_if(
        app.snapshot.entries.begin(), app.snapshot.entries.end(), [](const ProductEntry& e) {
            return e.state == RowState::update_available || e.state == RowState::available;
        });
    if (count == 0) return;
    ImGui::SameLine();
    if (primary_button(palette, fmt::format("Install all ({})", count), true))
        app.start_job(job::UpdateAll{});
}

// A selectable text of the toolbar, centred on the row like its buttons.
bool toolbar_choice(const Palette& palette, std::string_view label, bool selected, float top) {
    const ImVec2 size = text_size(label, body_type);
    centre_in_row(top, bar_row, size.y);
    FontScope font(body_type);
    ColourScope colour(ImGuiCol_Text, palette.text);
    return selectable(label, selected, size.x, 0);
}

void sort_menu(App& app) {
    if (selectable("Name (A–Z)", app.sort == SortOrder::Name)) app.sort = SortOrder::Name;
    if (selectable("Recently updated", app.sort == SortOrder::Recent)) app.sort = SortOrder::Recent;
}

// Laid out left to right, measured and placed against the bar's right edge: All, Installed,
// Not installed, Sort with its choice, the search field, Cards, List, Settings.
void toolbar(bool busy, App& app, const Palette& palette, float right, float top,
             float search_width) {
    RightAlignedArea area(app, "toolbar", right, top);
    const float row_top = ImGui::GetCursorScreenPos().y;
    if (toolbar_choice(palette, "All", app.filter == Filter::All, row_top))
        app.filter = Filter::All;
    ImGui::SameLine();
    if (toolbar_choice(palette, "Installed", app.filter == Filter::Installed, row_top))
        app.filter = Filter::Installed;
    ImGui::SameLine();
    if (toolbar_choice(palette, "Not installed", app.filter == Filter::NotInstalled, row_top))
        app.filter = Filter::NotInstalled;
    ImGui::SameLine(0, 12);
    centre_in_row(row_top, bar_row, caption_size("Sort").y);
    strong_label("Sort", palette.text_muted);
    ImGui::SameLine();
    {
        FontScope font(body_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        const char* face = app.sort == SortOrder::Recent ? "Recently updated" : "Name (A–Z)";
        const ImGuiStyle& style = ImGui::GetStyle();
        centre_in_row(row_top, bar_row, ImGui::GetFrameHeight());
        ImGui::SetNextItemWidth(text_size(face, body_type).x + 2 * style.FramePadding.x +
                                ImGui::GetFrameHeight());
        if (ImGui::BeginCombo("##sort", face)) {
            sort_menu(app);
            ImGui::EndCombo();
        }
        note_item("##sort");
        ImGui::SameLine();
        centre_in_row(row_top, bar_row, ImGui::GetFrameHeight());
        ImGui::SetNextItemWidth(search_width);
        ImGui::InputTextWithHint("##search", "Search", &app.search);
        note_item("##search");
    }
    ImGui::SameLine();
    centre_in_row(row_top, bar_row, bar_row);
    if (toggle_button(palette, "Cards", app.view == View::Cards)) app.view = View::Cards;
    ImGui::SameLine();
    if (toggle_button(palette, "List", app.view == View::List)) app.view = View::List;
    ImGui::SameLine(0, 12);
    DisabledScope disabled(busy);
    if (toggle_button(palette, "Settings", app.settings_open))
        app.settings_open = !app.settings_open;
}

}  // namespace

void top_bar(const Palette& palette, bool ready, App& app, bool busy) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    const float row = std::max(text_height(brand_type), bar_row);
    centre_in_row(start.y, row, text_height(brand_type));
    styled_text("QEL", brand_type, palette.accent);
    ImGui::SameLine();
    styled_text("Vantry", brand_type, palette.text);
    if (!ready) return;
    ImGui::SameLine(0, 12);
    centre_in_row(start.y, row, bar_row);
    {
        DisabledScope disabled(busy);
        GroupScope group;
        updates_menu(palette, app);
    }
    const float left_end = ImGui::GetItemRectMax().x;
    // The toolbar's width without its search field, as last measured. When the toolbar does not
    // fit beside the brand it takes a line of its own, and when not even that line is wide
    // enough the search field gives up room (down to 60 points), so nothing overlaps.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID fixed_key = ImGui::GetID("toolbar-fixed-width");
    const float fixed = storage->GetFloat(fixed_key, 0);
    float search = search_field_width;
    float top = start.y + (row - bar_row) / 2;
    if (fixed + search > right - (left_end + 12)) {
        top = start.y + row + 8;
        search = std::clamp(right - start.x - fixed, min_search_width, search_field_width);
        ImGui::SetCursorScreenPos(ImVec2(start.x, top));
    } else {
        ImGui::SameLine();
    }
    toolbar(busy, app, palette, right, top, search);
    const float measured = ImGui::GetItemRectSize().x - search;
    storage->SetFloat(fixed_key, measured);
    if (std::abs(measured - fixed) > 0.5f) app.discard_frame();
}

void settings_content(App& app, const Palette& palette) {
    constexpr float body_width = 360;
    StyleScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8));
    styled_text("Plugin formats", prominent_type, palette.text);
    ImGui::Dummy(ImVec2(body_width, 0));  // the body's width, whatever its texts
    {
        WrapScope wrap(ImGui::GetCursorPosX() + body_width);
        styled_text(
            "VST3 works in nearly every DAW, Ableton Live and Cubase among them. CLAP "
            "works in Bitwig Studio, Reaper, FL Studio, Studio One and more. If you "
            "aren't sure, keep both.",
            note_type, palette.text_muted);
    }
    // The ticks show the stored choice; a click sends the new choice at once.
    const auto& stored = app.snapshot.formats;
    bool vst3 = std::find(stored.begin(), stored.end(), Format::vst3) != stored.end();
    bool clap = std::find(stored.begin(), stored.end(), Format::clap) != stored.end();
    bool changed = false;
    {
        FontScope font(body_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        changed |= checkbox("VST3", &vst3);
        changed |= checkbox("CLAP", &clap);
    }
    if (changed) {
        std::vector<Format> choice;
        if (clap) choice.push_back(Format::clap);
        if (vst3) choice.push_back(Format::vst3);
        app.start_job(job::Formats{std::move(choice)});  // empty too: the worker explains
    }
    ImGui::Separator();
    if (secondary_button(palette, "Remove QEL Vantry…")) {
        app.settings_open = false;
        app.confirm_removal = true;
    }
}

}  // namespace vantry::gui
