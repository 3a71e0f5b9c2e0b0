#pragma once

// One product drawn as a card of the grid or as a row of the list, with what the user can do
// with it: install or update it, open an installed app, remove it after a confirmation, or
// install it again from the "…" menu.

#include <cfloat>
#include <span>
#include <string_view>

#include "gui/app.hpp"
#include "gui/look/palette.hpp"
#include "gui/look/typography.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry::gui {

// One card in a cell `width` wide, its content at least `height` high; returns the content
// height the card needs.
float product_card(App& app, const Palette& palette, const ProductEntry& entry, float width,
                   float height);
// The rows of one section of the list view, `width` wide (the space inside the list's frame).
void product_rows(App& app, const Palette& palette, std::span<const ProductEntry* const> entries,
                  float width);

void card_tile(App& app, const Palette& palette, const ProductEntry& entry, float size);
// "QEL " and the name, the name cut with "…" where the two would pass `room` points.
void card_title(const Palette& palette, const ProductEntry& entry, Typography style,
                float room = FLT_MAX);
void card_status_line(const Palette& palette, const ProductEntry& entry);
void card_actions(App& app, const Palette& palette, const ProductEntry& entry, float width);
void card_menu(App& app, const Palette& palette, const ProductEntry& entry);
// Draws "Remove QEL {}?" with its buttons when the entry waits for that confirmation, all of it
// within `width` points: in a card the question goes above the buttons, wrapped, where it does
// not fit beside them; in a list's row (`in_row`, read from the right edge) the name is cut.
// True when it drew.
bool product_removal_confirmation(App& app, const Palette& palette, const ProductEntry& entry,
                                  float width, bool in_row = false);

// "Open" on an installed app: starts its program file, or shows its folder when there is none;
// a failure becomes the toast "QEL {} can't be opened: {}".
void open_app(App& app, const ProductEntry& entry, Platform& platform);

}  // namespace vantry::gui
