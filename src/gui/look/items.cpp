/*
 * Wraps ImGui widgets so that, while recording is on, each item's label, screen rectangle, enabled
 * state, font name and drawn state stroke are appended to file-level lists that the tests read
 * back, along with styled texts. The stroke helpers draw a hover, press or edit outline over the
 * item just drawn and remember it by item id. A widget must therefore stroke before it calls
 * note_item for the record to carry the stroke. The lists are shared by every context and keep
 * growing until clear_recorded_items empties both.
 */
#include "gui/look/items.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "gui/look/typography.hpp"

namespace vantry::gui {
namespace {

bool recording = false;
std::uint32_t last_stroke = 0;  // the stroke drawn over the last item, for its record
// This ties last_stroke to the item it was drawn for: note_item reports the stroke only when the
// recorded item's id is non-zero and matches, so an item drawn without a stroke records 0 rather
// than its predecessor's colour.
ImGuiID stroked_item = 0;
std::vector<ItemRecord>& records() {
    static std::vector<ItemRecord> list;
    return list;
}

std::vector<TextRecord>& text_records() {
    static std::vector<TextRecord> list;
    return list;
}

}  // namespace

void note_text(std::string_view text, std::uint32_t colour, float size, std::uint16_t weight) {
    if (!recording) return;
    const ImVec2 at = ImGui::GetItemRectMin();
    const ImVec2 end = ImGui::GetItemRectMax();
    text_records().push_back(
        TextRecord{std::string(text), colour, size, weight, at.x, at.y, end.x, end.y});
}
const std::vector<TextRecord>& recorded_texts() {
    return text_records();
}

void note_item(std::string_view label) {
    if (!recording) return;
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    // When there is no "##", find returns npos and substr then keeps the whole label.
    std::string_view visible = label.substr(0, label.find("##"));
    bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    const ImFont* font = ImGui::GetFont();
    const ImGuiID id = GImGui->LastItemData.ID;
    records().push_back(ItemRecord{std::string(label), std::string(visible), min.x, min.y, max.x,
                                   max.y, enabled, font->ConfigData ? font->ConfigData->Name : "",
                                   id != 0 && id == stroked_item ? last_stroke : 0u});
}

namespace {

void stroke_over(ImVec2 min, ImVec2 max, bool field) {
    const ImGuiContext& g = *GImGui;
    stroked_item = g.LastItemData.ID;
    // Both values are set before any early return, so a disabled or idle item records stroke 0.
    last_stroke = 0;
    if (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) return;
    const StateStrokes& strokes = preferred_strokes();
    Colour colour;
    // An item can be active and hovered at once; checking active first makes the press colour win.
    if (ImGui::IsItemActive()) {
        colour = field ? strokes.selection : strokes.active;
    } else if (ImGui::IsItemHovered()) {
        colour = strokes.hovered;
    } else {
        return;
    }
    last_stroke = colour.packed();
    // Where and as wide as the toolkit draws the frame's own border, over it.
    ImGui::GetWindowDrawList()->AddRect(min, max, last_stroke, ImGui::GetStyle().FrameRounding, 0,
                                        std::max(1.0f, ImGui::GetStyle().FrameBorderSize));
}

}  // namespace

void note_stroke(std::uint32_t colour) {
    stroked_item = GImGui->LastItemData.ID;
    last_stroke = colour;
}

void state_stroke(bool field) {
    stroke_over(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), field);
}

void set_item_recording(bool on) {
    recording = on;
}
const std::vector<ItemRecord>& recorded_items() {
    return records();
}
void clear_recorded_items() {
    records().clear();
    text_records().clear();
}

bool button(std::string_view label, float width, float height) {
    std::string text(label);
    bool clicked = ImGui::Button(text.c_str(), ImVec2(width, height));
    state_stroke();
    note_item(label);
    return clicked;
}

bool checkbox(std::string_view label, bool* value) {
    std::string text(label);
    bool changed = ImGui::Checkbox(text.c_str(), value);
    // The box is the frame, not its label.
    const ImVec2 min = ImGui::GetItemRectMin();
    // For example, with a frame height of 20 the stroke covers the 20×20 square at the item's
    // top-left and leaves the label text without an outline.
    const float side = ImGui::GetFrameHeight();
    stroke_over(min, ImVec2(min.x + side, min.y + side), false);
    note_item(label);
    return changed;
}

bool selectable(std::string_view label, bool selected, float width, float height) {
    std::string text(label);
    bool clicked = ImGui::Selectable(text.c_str(), selected, 0, ImVec2(width, height));
    note_item(label);
    return clicked;
}

bool menu_item(std::string_view label, bool selected, bool enabled) {
    std::string text(label);
    bool clicked = ImGui::MenuItem(text.c_str(), nullptr, selected, enabled);
    note_item(label);
    return clicked;
}

}  // namespace vantry::gui
