/*
 * Draws buttons in a given typography and colours. Each function pushes a font and button colours
 * through scope objects, which pop them when it returns, and then draws through button().
 */
#include "gui/widgets/buttons.hpp"

#include <algorithm>

#include "gui/look/items.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {

bool filled_button(std::string_view label, Typography type, Colour label_colour, Colour fill,
                   ImVec2 min) {
    // Without "##", find gives npos and the whole label is kept; "Save##top" shows "Save".
    const std::string_view visible = label.substr(0, label.find("##"));
    FontScope font(type);
    ColourScope colours;
    // Hovered and active take the plain fill, so the button never changes tone under the pointer
    // or when pressed.
    colours.push(ImGuiCol_Text, label_colour)
        .push(ImGuiCol_Button, fill)
        .push(ImGuiCol_ButtonHovered, fill)
        .push(ImGuiCol_ButtonActive, fill);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 text = text_size(visible, type);
    // Each side is `min` or the text plus padding on both sides, whichever is larger: text 40 wide
    // with padding 8 gives 56.
    const bool clicked = button(label, std::max(min.x, text.x + 2 * padding.x),
                                std::max(min.y, text.y + 2 * padding.y));
    note_text(visible, label_colour.packed(), type.size, type.weight);
    return clicked;
}

bool toggle_button(const Palette& palette, std::string_view label, bool selected, Typography type) {
    FontScope font(type);
    ColourScope colours(ImGuiCol_Text, palette.text);
    if (selected)  // stays shown selected under the pointer
        colours.push(ImGuiCol_Button, palette.accent_soft)
            .push(ImGuiCol_ButtonHovered, palette.accent_soft);
    return button(label);
}

}  // namespace vantry::gui
