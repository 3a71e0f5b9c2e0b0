#pragma once

// The window's drawn parts that the frame lays out: the top bar, the settings window's content,
// the status line and the central screen.

#include "gui/app.hpp"
#include "gui/look/palette.hpp"

namespace vantry::gui {

void top_bar(const Palette& palette, bool ready, App& app, bool busy);
void settings_content(App& app, const Palette& palette);
void status_line(App& app, const Palette& palette, bool busy);
void screen_dispatch(App& app, const Palette& palette, bool ready);

}  // namespace vantry::gui
