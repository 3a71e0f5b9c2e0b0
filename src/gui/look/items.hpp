#pragma once

// Interactive items that can be found again by their label. The window never needs this; the
// headless tests switch recording on to click an item where it was laid out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImVec2;

namespace vantry::gui {

struct ItemRecord {
    std::string label;     // as given, "##" part included
    std::string visible;   // the part before "##"
    float x0, y0, x1, y1;  // screen rectangle
    bool enabled;
    std::string font;          // the name of the font it was drawn in
    std::uint32_t stroke = 0;  // the per-state stroke drawn over it (0: none)
};

struct TextRecord {
    std::string text;
    std::uint32_t colour;  // packed as ImGui packs it
    float size;
    std::uint16_t weight;
    float x, y;    // screen position of the text's top left
    float x1, y1;  // and of its bottom right, as laid out
};

// Records the last item under a label while recording is on.
void note_item(std::string_view label);
void set_item_recording(bool on);
// The items recorded since the last clear, in layout order.
const std::vector<ItemRecord>& recorded_items();
// Records a text drawn with the window's text functions while recording is on.
void note_text(std::string_view text, std::uint32_t colour, float size, std::uint16_t weight);
const std::vector<TextRecord>& recorded_texts();
void clear_recorded_items();  // items and texts

// Draws the per-state stroke of the theme over the enabled item just drawn: a button, a box or a
// closed list (`field` false) shows the pointer over it and its press; a text field (`field`
// true) the pointer over it and its editing.
void state_stroke(bool field = false);
// Records a per-state stroke a widget drew over the item just drawn by itself (0: none).
void note_stroke(std::uint32_t colour);

// The toolkit's widgets, each noted under its label.
bool button(std::string_view label, float width = 0, float height = 0);
bool checkbox(std::string_view label, bool* value);
bool selectable(std::string_view label, bool selected, float width = 0, float height = 0);
bool menu_item(std::string_view label, bool selected = false, bool enabled = true);

}  // namespace vantry::gui
