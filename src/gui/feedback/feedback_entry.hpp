#pragma once

#include "gui/app.hpp"
#include "gui/look/palette.hpp"

namespace vantry::gui {

// The status line's way into the feedback window, with the count of unread replies; drawn at the
// right edge of the status line.
void feedback_entry(App& app, const Palette& palette);

}  // namespace vantry::gui
