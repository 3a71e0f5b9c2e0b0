#pragma once

#include "gui/app.hpp"
#include "gui/look/palette.hpp"

namespace vantry::gui {

// The main screen: the summary line, then the entries the search, sort and filter keep, in their
// sections, as a framed list of rows or as a grid of cards. The entries are the snapshot's.
void product_list(App& app, const Palette& palette);

}  // namespace vantry::gui
