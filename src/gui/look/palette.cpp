/*
 * Holds the two themes' colour tables and turns each theme's named visuals into an ImGui style.
 * dark_style and light_style reset the style, let ImGui's own dark or light preset fill every
 * slot, and then write overwrites the slots the look names. The per-state border colours that
 * ImGui cannot express are split off into StateStrokes, which the widgets draw themselves. Every
 * table is a function-local static built on first use and returned by reference.
 */
#include "gui/look/palette.hpp"

#include <imgui.h>

namespace vantry::gui {

const Palette& dark_palette() {
    // Initialised by position, so the 22 values must follow Palette's field order exactly; adding
    // or reordering a field shifts every colour after it.
    static const Palette palette{
        rgb(0x101216), rgb(0x171A20), rgb(0x1E222A), rgb(0x272C35), rgb(0x343A45), rgb(0x3E4654),
        rgb(0x4A5260), rgb(0xF4F5F7), rgb(0xA9B0BC), rgb(0x4CC9D8), rgb(0x79D7E3), rgb(0x92E4ED),
        rgb(0x254B54), rgb(0x6F7682), rgb(0xFF707A), rgb(0xF2B84B), rgb(0x43C59E), rgb(0xFF7A82),
        rgb(0x56A8FF), rgb(0xA98AFF), rgb(0xF2B84B), rgb(0x43C59E)};
    return palette;
}

const Palette& light_palette() {
    static const Palette palette{
        rgb(0xF2F3F5), rgb(0xFFFFFF), rgb(0xE9EBEF), rgb(0xDDE1E6), rgb(0xC8CDD5), rgb(0xBFC6D0),
        rgb(0xAAB1BC), rgb(0x171A1F), rgb(0x5C6470), rgb(0x247F91), rgb(0x176B7B), rgb(0x0C6575),
        rgb(0xCBEAF0), rgb(0x8A929D), rgb(0xB83A45), rgb(0x8A5A00), rgb(0x147D62), rgb(0xC64C55),
        rgb(0x2478C7), rgb(0x7750C9), rgb(0x9D6C00), rgb(0x147D62)};
    return palette;
}

namespace {

ImVec4 vec(Colour c) {
    // Scales each 0–255 channel to ImGui's 0–1 floats: 255 becomes 1.0 and 128 about 0.502.
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The visual overrides of one theme, named as the look describes them.
struct Visuals {
    // The order of these 20 fields is the order of the positional initialisers in dark_visuals and
    // light_visuals.
    Colour text, panel_fill, window_fill, window_stroke, extreme_bg, faint_bg, selection_fill,
        selection_stroke, noninteractive_fill, noninteractive_bg_stroke, noninteractive_fg_stroke,
        inactive_fill, inactive_bg_stroke, inactive_fg_stroke, hovered_fill, hovered_bg_stroke,
        active_fill, active_bg_stroke, open_fill, open_bg_stroke;
};

// ImGui has one colour per widget state where the look has fill, strokes and weak fill; each
// override goes to the slot that draws the same thing. The per-state border tones have no slot
// (ImGui draws every frame border in ImGuiCol_Border): the window's own widgets draw them (see
// StateStrokes). The hyperlink colour has no widget.
void write(ImGuiStyle& style, const Visuals& v) {
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = vec(v.text);
    c[ImGuiCol_TextDisabled] = vec(v.noninteractive_fg_stroke);
    c[ImGuiCol_WindowBg] = vec(v.panel_fill);
    c[ImGuiCol_ChildBg] = vec(v.panel_fill);
    c[ImGuiCol_PopupBg] = vec(v.window_fill);
    c[ImGuiCol_Border] = vec(v.window_stroke);
    // Fully transparent, so no shadow line is drawn alongside borders.
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = vec(v.inactive_fill);
    c[ImGuiCol_FrameBgHovered] = vec(v.hovered_fill);
    c[ImGuiCol_FrameBgActive] = vec(v.active_fill);
    c[ImGuiCol_TitleBg] = vec(v.faint_bg);
    c[ImGuiCol_TitleBgActive] = vec(v.faint_bg);
    c[ImGuiCol_TitleBgCollapsed] = vec(v.faint_bg);
    c[ImGuiCol_MenuBarBg] = vec(v.panel_fill);
    c[ImGuiCol_ScrollbarBg] = vec(v.extreme_bg);
    c[ImGuiCol_ScrollbarGrab] = vec(v.inactive_fill);
    c[ImGuiCol_ScrollbarGrabHovered] = vec(v.hovered_fill);
    c[ImGuiCol_ScrollbarGrabActive] = vec(v.active_fill);
    // The check mark takes the foreground stroke of idle widgets rather than an accent colour.
    c[ImGuiCol_CheckMark] = vec(v.inactive_fg_stroke);
    c[ImGuiCol_Button] = vec(v.inactive_fill);
    c[ImGuiCol_ButtonHovered] = vec(v.hovered_fill);
    c[ImGuiCol_ButtonActive] = vec(v.active_fill);
    c[ImGuiCol_Header] = vec(v.selection_fill);
    c[ImGuiCol_HeaderHovered] = vec(v.hovered_fill);
    c[ImGuiCol_HeaderActive] = vec(v.active_fill);
    c[ImGuiCol_Separator] = vec(v.noninteractive_bg_stroke);
    c[ImGuiCol_SeparatorHovered] = vec(v.hovered_bg_stroke);
    c[ImGuiCol_SeparatorActive] = vec(v.active_bg_stroke);
    c[ImGuiCol_Tab] = vec(v.inactive_fill);
    c[ImGuiCol_TabHovered] = vec(v.hovered_fill);
    c[ImGuiCol_TabActive] = vec(v.open_fill);
    c[ImGuiCol_TableHeaderBg] = vec(v.faint_bg);
    c[ImGuiCol_TableBorderStrong] = vec(v.window_stroke);
    c[ImGuiCol_TableBorderLight] = vec(v.noninteractive_bg_stroke);
    c[ImGuiCol_TableRowBgAlt] = vec(v.faint_bg);
    c[ImGuiCol_TextSelectedBg] = vec(v.selection_fill);
    c[ImGuiCol_NavHighlight] = vec(v.selection_stroke);
    // A fixed black at 35% alpha dims the window behind modal dialogs; it is the same in both
    // themes because Visuals has no entry for it.
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.35f);
    style.WindowBorderSize = 1;
    style.PopupBorderSize = 1;
    // Frames get a one-pixel border, and stroke_over draws its per-state outline at max(1, this
    // width) on the same rectangle, so the outline covers the border exactly.
    style.FrameBorderSize = 1;
    (void)v.noninteractive_fill;
    (void)v.inactive_bg_stroke;
    (void)v.open_bg_stroke;
}

const Visuals& dark_visuals() {
    // The same positional rule as the palettes applies: each value lands in the Visuals field at
    // its position.
    static const Visuals visuals{rgb(0xF4F5F7), rgb(0x171A20), rgb(0x171A20), rgb(0x343A45),
                                 rgb(0x101216), rgb(0x1E222A), rgb(0x254B54), rgb(0x4CC9D8),
                                 rgb(0x171A20), rgb(0x343A45), rgb(0xA9B0BC), rgb(0x1E222A),
                                 rgb(0x343A45), rgb(0xF4F5F7), rgb(0x272C35), rgb(0x4A5260),
                                 rgb(0x272C35), rgb(0x4CC9D8), rgb(0x272C35), rgb(0x4A5260)};
    return visuals;
}

const Visuals& light_visuals() {
    static const Visuals visuals{rgb(0x171A1F), rgb(0xFFFFFF), rgb(0xFFFFFF), rgb(0xC8CDD5),
                                 rgb(0xF2F3F5), rgb(0xE9EBEF), rgb(0xCBEAF0), rgb(0x247F91),
                                 rgb(0xFFFFFF), rgb(0xC8CDD5), rgb(0x5C6470), rgb(0xE9EBEF),
                                 rgb(0xC8CDD5), rgb(0x171A1F), rgb(0xDDE1E6), rgb(0xAAB1BC),
                                 rgb(0xDDE1E6), rgb(0x247F91), rgb(0xDDE1E6), rgb(0xAAB1BC)};
    return visuals;
}

StateStrokes strokes_of(const Visuals& v) {
    // Braced by position into StateStrokes' hovered, active, selection order.
    return {v.hovered_bg_stroke, v.active_bg_stroke, v.selection_stroke};
}

}  // namespace

void dark_style(ImGuiStyle& style) {
    // Resetting first drops any sizes or colours left over from an earlier theme, so calling
    // either function repeatedly gives the same style.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    write(style, dark_visuals());
}

void light_style(ImGuiStyle& style) {
    style = ImGuiStyle();
    ImGui::StyleColorsLight(&style);
    write(style, light_visuals());
}

const StateStrokes& dark_strokes() {
    // Built once from the static visuals, so the returned reference stays valid for the rest of
    // the run.
    static const StateStrokes strokes = strokes_of(dark_visuals());
    return strokes;
}

const StateStrokes& light_strokes() {
    static const StateStrokes strokes = strokes_of(light_visuals());
    return strokes;
}

}  // namespace vantry::gui
