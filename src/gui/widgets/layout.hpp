#pragma once

// Layout pieces the toolkit lacks: a frame drawn behind content of unknown size, an area placed
// against the right edge by its measured width, text measured in a typography.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "gui/app.hpp"
#include "gui/look/palette.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui {

ImVec2 text_size(std::string_view text, Typography type);
// The height of one line of text in a typography.
inline float text_height(Typography type) {
    return text_size("X", type).y;
}
// The size of a strong_label caption (upper-cased, 10.5 points, "inter-600").
ImVec2 caption_size(std::string_view text);

struct Margins {
    float left = 0, right = 0, top = 0, bottom = 0;
    static Margins all(float m) { return {m, m, m, m}; }
};

// A frame around what is drawn while it lives: the content starts inside the stroke and the
// margins at the cursor, and the frame (fill, 1-point stroke, rounded corners) is painted behind
// it once its size is known. `min_inner` makes the content area at least that big.
class FramedArea {
  public:
    FramedArea(std::optional<Colour> fill, Colour stroke, float radius, Margins margins,
               ImVec2 min_inner = {0, 0});
    ~FramedArea();
    FramedArea(const FramedArea&) = delete;
    FramedArea& operator=(const FramedArea&) = delete;
    ImVec2 inner_origin() const { return inner_; }

  private:
    ImDrawListSplitter splitter_;
    ImVec2 outer_;
    ImVec2 inner_;
    std::optional<Colour> fill_;
    Colour stroke_;
    float radius_;
    Margins margins_;
    ImVec2 min_inner_;
};

// An area starting at `top` whose right edge sits at `right` (screen x); its content centres
// itself on its row. Its width is measured when it ends and kept in the toolkit's storage; a
// width that changed discards the frame, so the corrected placement is what shows.
class RightAlignedArea {
  public:
    RightAlignedArea(App& app, std::string_view id, float right, float top);
    // The width the area with this id measured when it was last drawn (0 before).
    static float last_width(std::string_view id);
    ~RightAlignedArea();
    RightAlignedArea(const RightAlignedArea&) = delete;
    RightAlignedArea& operator=(const RightAlignedArea&) = delete;

  private:
    App& app_;
    ImGuiID width_key_;
    float width_;
};

// Moves the cursor down so that an item `item_height` high is centred in a row.
void centre_in_row(float row_top, float row_height, float item_height);

// A popup menu opened from the item just drawn (its button), shown under the button with their
// right edges in line, or above it where the window has no room below. Where the toolkit's own
// popups open at the mouse pointer, over the button itself. When it returns true the menu's
// items follow, then end_menu_below().
bool begin_menu_below(const std::string& id);
void end_menu_below();
// Called inside a menu or a combo box's list: Escape closes it (the toolkit leaves that to its
// keyboard navigation, which the window does not use).
void close_on_escape();

// The toolkit's missing spinner: an arc turning with the toolkit's clock, one body line high. It
// moves only while the caller keeps asking for frames.
void spinner(Colour colour);

}  // namespace vantry::gui
