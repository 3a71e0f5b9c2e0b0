#pragma once

// The window's look: the embedded Inter faces baked per weight and size, the toolkit's text
// styles, the per-pass hook that switches those styles to Inter, and the text helpers built on it.

#include <cstdint>
#include <string>
#include <string_view>

#include "gui/look/palette.hpp"
#include "gui/look/text_case.hpp"

struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

namespace vantry::gui {

// A text style of the window's own drawing.
struct Typography {
    float size = 13;
    float line_height = 18;
    std::uint16_t weight = 500;
};

inline constexpr Typography brand_type{24, 30, 600};
inline constexpr Typography heading_type{16, 22, 600};
inline constexpr Typography prominent_type{14, 19, 600};
inline constexpr Typography body_type{13, 18, 500};
inline constexpr Typography note_type{11, 14, 550};

// The toolkit's named text styles. Each maps to a size and a family; the family is Inter only
// after the hook's second pass (`use_inter`), the toolkit's default proportional font before.
enum class TextStyle { heading, body, button, small, monospace, value, label, caption };

enum class Theme { dark, light };

// The family of a weight: below 450 "inter-400", below 600 "inter-500", else "inter-600".
std::string_view family_for_weight(std::uint16_t weight);

// The baked font for a family name ("inter-400" … "inter-600", "proportional", "monospace") at a
// size; the nearest baked size when that size is not baked. Needs a context set up by
// install_typography.
ImFont* font_for(std::string_view family, float size);
// The family a text style names in a theme, as the last apply_text_styles left it.
std::string_view style_family(Theme theme, TextStyle style);
float style_size(TextStyle style);
ImFont* style_font(TextStyle style);  // of the current theme (dark)

// The theme the window prefers; the frame chooses its palette and visuals from it.
void set_theme_preference(ImGuiContext* context, Theme theme);
Theme theme_preference(ImGuiContext* context);
// Writes the window's colours into the dark and the light visuals kept for the context.
void apply_palettes(ImGuiContext* context);
// Makes the preferred theme's visuals the context's style; returns that theme's palette.
const Palette& use_preferred_theme(ImGuiContext* context);
// The per-state strokes of the current context's preferred theme.
const StateStrokes& preferred_strokes();

// Bakes the three embedded faces at every size the window draws into an atlas and builds it.
// Needs no context, so the window builds it while the GPU starts.
void build_fonts(ImFontAtlas& atlas);
// Loads the three embedded faces into the current context's atlas at every size the window
// draws, builds the atlas, sets the text styles with the default families and registers the
// per-pass hook once per context; the caret of its text fields stays steady.
void install_typography(ImGuiContext* context);
// Frees what the look keeps in a context; called before the context is destroyed (ImGui runs no
// shutdown hook for a context that never drew a frame).
void release_look(ImGuiContext* context);
void apply_text_styles(ImGuiContext* context, Theme theme, bool use_inter);
// The pass counter the hook keeps in the context (0 before the first pass).
std::uint32_t typography_pass_count(ImGuiContext* context);
bool typography_hook_installed(ImGuiContext* context);

// Draws a text in a typography and colour (the line height is not applied); `wrap` breaks it at
// the right edge of the available region.
void styled_text(std::string_view text, Typography typography, Colour colour, bool wrap = false);
// The width and height the text takes in that typography (one line).
float styled_text_width(std::string_view text, Typography typography);
// ImGui::Begin for a window with a title bar: the title in the heading style, what the window
// holds in the style it was begun in.
bool begin_titled_window(const char* title, bool* open, int flags = 0);
// The hover text of the item just drawn, while the pointer is over it: always in the body
// typography and the text colour, whatever font and colour the item itself was drawn in.
void hover_text(std::string_view text, const Palette& palette);
// The small semi-bold capitals caption: the text upper-cased at 10.5 in "inter-600".
void strong_label(std::string_view text, Colour colour);

// An accent-filled button at least 120 × 36 points; never reports a click while disabled.
bool primary_button(const Palette& palette, std::string_view text, bool enabled);
// A button in the toolkit's own fill at least 30 points high.
// `min_height` (at least 30) lets it match a taller button beside it.
bool secondary_button(const Palette& palette, std::string_view text, float min_height = 30);

// The window's case-insensitive name order: true when a sorts strictly before b.
bool compare_lowercase(std::string_view a, std::string_view b);
// "1 Mar 2024": the UTC date of Unix seconds.
std::string date_text(std::int64_t seconds);

}  // namespace vantry::gui
