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

constexpr float bar_row = 30;        // the height of a line of the toolbar
constexpr float first_row_min = 36;  // the first line holds "Install all", 36 points high
constexpr float row_gap = 8;         // between the bar's lines
constexpr float group_gap = 8;       // between the list's controls and the view's
constexpr float search_field_width = 180;
constexpr float min_search_width = 60;

// Moves the cursor down so that an item `height` high has its middle on the line at `middle`.
void centre_on(float middle, float height) {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, middle - height / 2));
}

// The height of a button of the toolkit's own size with a label in a typography.
float button_height(Typography type) {
    return text_height(type) + 2 * ImGui::GetStyle().FramePadding.y;
}

void updates_menu(const Palette& palette, App& app, float middle) {
    {
        FontScope font(heading_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 text = text_size("↻", heading_type);
        const float height = std::max(30.0f, text.y + 2 * padding.y);
        centre_on(middle, height);
        if (button("↻", std::max(32.0f, text.x + 2 * padding.x), height))
            app.start_job(job::Refresh{});
        hover_text("Check for updates", palette);
    }
    const auto count = std::count_if(
        app.snapshot.entries.begin(), app.snapshot.entries.end(), [](const ProductEntry& e) {
            return e.state == RowState::update_available || e.state == RowState::available;
        });
    if (count == 0) return;
    ImGui::SameLine();
    centre_on(middle, std::max(36.0f, button_height(prominent_type)));
    if (primary_button(palette, fmt::format("Install all ({})", count), true))
        app.start_job(job::UpdateAll{});
}

// A selectable text of the toolbar, centred on the line like its buttons.
bool toolbar_choice(const Palette& palette, std::string_view label, bool selected, float middle) {
    const ImVec2 size = text_size(label, body_type);
    centre_on(middle, size.y);
    FontScope font(body_type);
    ColourScope colour(ImGuiCol_Text, palette.text);
    return selectable(label, selected, size.x, 0);
}

void sort_menu(App& app) {
    if (selectable("Name (A–Z)", app.sort == SortOrder::Name)) app.sort = SortOrder::Name;
    if (selectable("Recently updated", app.sort == SortOrder::Recent)) app.sort = SortOrder::Recent;
}

// What the list shows: All, Installed, Not installed, Sort with its choice, the search field.
void list_controls(App& app, const Palette& palette, float middle, float search_width) {
    if (toolbar_choice(palette, "All", app.filter == Filter::All, middle)) app.filter = Filter::All;
    ImGui::SameLine();
    if (toolbar_choice(palette, "Installed", app.filter == Filter::Installed, middle))
        app.filter = Filter::Installed;
    ImGui::SameLine();
    if (toolbar_choice(palette, "Not installed", app.filter == Filter::NotInstalled, middle))
        app.filter = Filter::NotInstalled;
    ImGui::SameLine(0, 12);
    centre_on(middle, caption_size("Sort").y);
    strong_label("Sort", palette.text_muted);
    ImGui::SameLine();
    FontScope font(body_type);
    ColourScope colour(ImGuiCol_Text, palette.text);
    const char* face = app.sort == SortOrder::Recent ? "Recently updated" : "Name (A–Z)";
    const ImGuiStyle& style = ImGui::GetStyle();
    centre_on(middle, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(text_size(face, body_type).x + 2 * style.FramePadding.x +
                            ImGui::GetFrameHeight());
    if (ImGui::BeginCombo("##sort", face)) {
        close_on_escape();
        sort_menu(app);
        ImGui::EndCombo();
    } else {
        state_stroke();
    }
    note_item("##sort");
    ImGui::SameLine();
    centre_on(middle, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(search_width);
    ImGui::InputTextWithHint("##search", "Search", &app.search);
    state_stroke(true);
    note_item("##search");
}

// How the list is shown: Cards, List, and the way to the settings.
void view_controls(bool busy, App& app, const Palette& palette, float middle) {
    centre_on(middle, button_height(body_type));
    if (toggle_button(palette, "Cards", app.view == View::Cards)) app.view = View::Cards;
    ImGui::SameLine();
    centre_on(middle, button_height(body_type));
    if (toggle_button(palette, "List", app.view == View::List)) app.view = View::List;
    ImGui::SameLine(0, 12);
    centre_on(middle, button_height(body_type));
    DisabledScope disabled(busy);
    if (toggle_button(palette, "Settings", app.settings_open))
        app.settings_open = !app.settings_open;
}

// A group of controls drawn at `at`. Its width is kept under `key` in the toolkit's storage for
// the next frame's placement; a width other than the one the placement used discards the frame.
template <typename Body>
void placed_group(App& app, ImGuiID key, ImVec2 at, float excluded_width, Body&& body) {
    ImGui::SetCursorScreenPos(at);
    {
        GroupScope group;
        body();
    }
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float measured = ImGui::GetItemRectSize().x - excluded_width;
    if (std::abs(measured - storage->GetFloat(key, 0)) > 0.5f) app.discard_frame();
    storage->SetFloat(key, measured);
}

// Where the toolbar's two groups go: a left edge and a line of the bar (0 is the brand's).
struct GroupPlace {
    float x = 0;
    int line = 0;
};
struct ToolbarPlacement {
    GroupPlace list, view;
    float search_width = 0;
};

ToolbarPlacement place_toolbar(float left, float left_end, float right, float list_fixed,
                               float view_width) {
    ToolbarPlacement p;
    const float beside = right - (left_end + 12);
    const float whole = list_fixed + search_field_width + group_gap + view_width;
    if (whole <= beside) {  // everything beside the brand, against the right edge
        p.list = {right - whole, 0};
        p.view = {right - view_width, 0};
        p.search_width = search_field_width;
        return p;
    }
    const float line = right - left;
    p.search_width = std::clamp(line - list_fixed, min_search_width, search_field_width);
    p.list = {left, 1};
    if (view_width <= beside) {  // the view's buttons stay at the right end of the first line
        p.view = {right - view_width, 0};
    } else if (list_fixed + p.search_width + group_gap + view_width <= line) {
        p.view = {left + list_fixed + p.search_width + group_gap, 1};
    } else {
        p.view = {left, 2};
    }
    return p;
}

}  // namespace

void top_bar(const Palette& palette, bool ready, App& app, bool busy) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    // Every control of a line has its middle on the line's middle: the brand's text, the update
    // actions and the toolbar's buttons, labels and fields alike.
    const float first_row = std::max(text_height(brand_type), first_row_min);
    const float first_middle = start.y + first_row / 2;
    centre_on(first_middle, text_height(brand_type));
    styled_text("QEL", brand_type, palette.accent);
    ImGui::SameLine();
    centre_on(first_middle, text_height(brand_type));
    styled_text("Vantry", brand_type, palette.text);
    if (!ready) return;
    ImGui::SameLine(0, 12);
    {
        DisabledScope disabled(busy);
        GroupScope group;
        updates_menu(palette, app, first_middle);
    }
    const float left_end = ImGui::GetItemRectMax().x;
    // The toolbar's two groups, as wide as last measured (the list's without its search field).
    // Where they do not fit beside the brand, the list's controls take a line of their own from
    // the left margin and the view's buttons stay at the right end of the first line; nothing is
    // cut or pushed off the edge, whatever the sort order's text.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID list_key = ImGui::GetID("toolbar-list-width");
    const ImGuiID view_key = ImGui::GetID("toolbar-view-width");
    const ToolbarPlacement at = place_toolbar(
        start.x, left_end, right, storage->GetFloat(list_key, 0), storage->GetFloat(view_key, 0));
    auto middle = [&](int line) {
        return line == 0 ? first_middle
                         : start.y + first_row + float(line - 1) * (bar_row + row_gap) + row_gap +
                               bar_row / 2;
    };
    auto top = [&](int line) { return line == 0 ? start.y : middle(line) - bar_row / 2; };
    placed_group(app, list_key, ImVec2(at.list.x, top(at.list.line)), at.search_width,
                 [&] { list_controls(app, palette, middle(at.list.line), at.search_width); });
    placed_group(app, view_key, ImVec2(at.view.x, top(at.view.line)), 0,
                 [&] { view_controls(busy, app, palette, middle(at.view.line)); });
    // The bar ends below its last line.
    const int lines = std::max(at.list.line, at.view.line);
    ImGui::SetCursorScreenPos(ImVec2(start.x, top(lines)));
    ImGui::Dummy(ImVec2(0, lines == 0 ? first_row : bar_row));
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
