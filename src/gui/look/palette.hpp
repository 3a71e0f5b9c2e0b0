#pragma once

#include <cstdint>

struct ImGuiStyle;

namespace vantry::gui {

// An opaque 8-bit RGB colour of the window's own drawing.
struct Colour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Colour&) const = default;
    // ImGui's packed ABGR form.
    std::uint32_t packed() const {
        return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(g) << 8) | r;
    }
};

constexpr Colour rgb(std::uint32_t hex) {
    return Colour{std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
}

// The 22 colours of the window's own drawing, in one table per theme.
struct Palette {
    Colour base, surface, surface_alt, surface_hover, border, border_strong, border_hover, text,
        text_muted, accent, accent_strong, accent_stronger, accent_soft, text_faint, danger,
        warning, success, tile_red, tile_blue, tile_violet, tile_amber, tile_green;
};

const Palette& dark_palette();
const Palette& light_palette();

// The per-state strokes of a theme's visuals. ImGui draws every frame border in one colour, so the
// window draws these over its own buttons and fields itself.
struct StateStrokes {
    Colour hovered;    // the pointer is over it (also a menu or list that is open)
    Colour active;     // pressed
    Colour selection;  // a field being edited
};
const StateStrokes& dark_strokes();
const StateStrokes& light_strokes();

// The toolkit's visuals of one theme: its default dark or light style with the window's colour
// overrides written in.
void dark_style(ImGuiStyle& style);
void light_style(ImGuiStyle& style);

}  // namespace vantry::gui
