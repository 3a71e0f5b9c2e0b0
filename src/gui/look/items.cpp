#include "gui/look/items.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace vantry::gui {
namespace {

bool recording = false;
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
    ImVec2 at = ImGui::GetItemRectMin();
    text_records().push_back(TextRecord{std::string(text), colour, size, weight, at.x, at.y});
}
const std::vector<TextRecord>& recorded_texts() {
    return text_records();
}

void note_item(std::string_view label) {
    if (!recording) return;
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    std::string_view visible = label.substr(0, label.find("##"));
    bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    records().push_back(
        ItemRecord{std::string(label), std::string(visible), min.x, min.y, max.x, max.y, enabled});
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
    note_item(label);
    return clicked;
}

bool checkbox(std::string_view label, bool* value) {
    std::string text(label);
    bool changed = ImGui::Checkbox(text.c_str(), value);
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
