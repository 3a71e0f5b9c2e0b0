#pragma once

#include <imgui.h>

#include <string_view>

#include "gui/look/palette.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui {

// A button in a fill of the palette with its label in a typography and colour, at least `min`
// big. `label` may carry a "##" id after the visible text.
bool filled_button(std::string_view label, Typography type, Colour label_colour, Colour fill,
                   ImVec2 min = {0, 0});

// A button of the toolkit's own fill shown selected (the selection tone) while `selected`.
bool toggle_button(const Palette& palette, std::string_view label, bool selected,
                   Typography type = body_type);

}  // namespace vantry::gui
