#include "gui/look/typography.hpp"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

#include "gui/cards/artwork.hpp"
#include "gui/look/embedded.hpp"
#include "gui/look/items.hpp"
#include "gui/widgets/blank_wrap.hpp"

namespace vantry::gui {
namespace {

// The sizes each family is drawn at (the typographies and text styles of the window); any
// other size gets the nearest of its family. Fewer baked fonts make a faster start.
struct Baked {
    std::string_view family;
    std::array<float, 5> sizes;  // 0: unused
};
constexpr std::array<Baked, 3> baked{{
    {"inter-400", {13, 0, 0, 0, 0}},
    {"inter-500", {11, 12, 13, 14, 0}},
    {"inter-600", {10.5f, 12, 14, 16, 24}},
}};

// The toolkit sizes a font by its ascent-to-descent height; the look's sizes are em sizes, and
// Inter's ascent-to-descent is 1.21 em.
constexpr float inter_em_to_height = 3408.0f / 2816.0f;

// Beyond Latin-1: the upper-case forms of Latin-1, Latin Extended-A, Greek and Cyrillic (what
// upper-casing a name can produce), dashes, quotes, "·", "…", "→" and "↻".
constexpr ImWchar glyph_ranges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x045F,
                                    0x2013, 0x2014, 0x2018, 0x201E, 0x2022, 0x2022,
                                    0x2026, 0x2026, 0x2190, 0x21BB, 0};

struct TextStyleRow {
    float size;
    std::string_view inter_family;
    std::string_view default_family;
};
constexpr std::array<TextStyleRow, 8> text_style_table{{
    {16, "inter-600", "proportional"},  // heading
    {13, "inter-500", "proportional"},  // body
    {13, "inter-500", "proportional"},  // button
    {11, "inter-500", "proportional"},  // small
    {12, "monospace", "monospace"},     // monospace
    {12, "monospace", "monospace"},     // "qel-value"
    {12, "inter-600", "proportional"},  // "qel-label"
    {11, "inter-500", "proportional"},  // "qel-caption"
}};

// What the look keeps per ImGui context: the fonts by family and size, both themes' visuals and
// text-style families, the theme preference, and the hook's flag and pass counter.
struct LookState {
    ImGuiStyle dark, light;
    Theme preference = Theme::dark;
    std::array<std::string_view, 8> dark_families{}, light_families{};
    bool hook_installed = false;
    std::uint32_t pass = 0;
};

// The look's state lives in the context itself (its user data), so it goes with the context.
LookState& state_of(ImGuiContext* context) {
    auto* state = static_cast<LookState*>(context->IO.UserData);
    if (!state) {
        state = new LookState();
        dark_style(state->dark);
        light_style(state->light);
        for (std::size_t i = 0; i < text_style_table.size(); ++i) {
            state->dark_families[i] = state->light_families[i] = text_style_table[i].default_family;
        }
        context->IO.UserData = state;
    }
    return *state;
}

// A baked font is named "<family> <size>"; the family is the name's first word.
bool is_family(const ImFont* font, std::string_view family) {
    if (!font->ConfigData) return false;
    std::string_view name = font->ConfigData->Name;
    return name.size() > family.size() && name.starts_with(family) && name[family.size()] == ' ';
}
float baked_size(const ImFont* font) {
    return font->ConfigData->SizePixels /
           (is_family(font, "monospace") ? 13.0f / 12 : inter_em_to_height);
}

ImFont* add_inter(ImFontAtlas& atlas, std::span<const unsigned char> data, float size,
                  const char* name) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes are the program's own read-only data
    config.OversampleH = 1;
    config.PixelSnapH = true;
    std::snprintf(config.Name, sizeof config.Name, "%s %g", name, size);
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()),
                                      static_cast<int>(data.size()), size * inter_em_to_height,
                                      &config, glyph_ranges);
}

ImFont* nearest(const ImFontAtlas& atlas, std::string_view family, float size) {
    ImFont* best = nullptr;
    float distance = std::numeric_limits<float>::max();
    for (ImFont* font : atlas.Fonts) {
        if (!is_family(font, family)) continue;
        float d = std::fabs(baked_size(font) - size);
        if (d < distance) {
            distance = d;
            best = font;
        }
    }
    return best;
}

void on_pass(ImGuiContext* context, ImGuiContextHook*) {
    LookState& state = state_of(context);
    std::uint32_t seen = state.pass;
    if (state.pass != std::numeric_limits<std::uint32_t>::max()) ++state.pass;
    if (seen == 1) {
        apply_text_styles(context, Theme::dark, true);
        apply_text_styles(context, Theme::light, true);
    }
}

void on_shutdown(ImGuiContext* context, ImGuiContextHook*) {
    release_look(context);
}

}  // namespace

std::string_view family_for_weight(std::uint16_t weight) {
    return weight < 450 ? "inter-400" : weight < 600 ? "inter-500" : "inter-600";
}

ImFont* font_for(std::string_view family, float size) {
    // Untyped text is Inter Regular: the proportional family starts with it.
    if (family == "proportional") family = "inter-400";
    ImFont* font = nearest(*ImGui::GetIO().Fonts, family, size);
    return font ? font : ImGui::GetFont();
}

void release_look(ImGuiContext* context) {
    delete static_cast<LookState*>(context->IO.UserData);
    context->IO.UserData = nullptr;
}

std::string_view style_family(Theme theme, TextStyle style) {
    LookState& state = state_of(ImGui::GetCurrentContext());
    auto& families = theme == Theme::dark ? state.dark_families : state.light_families;
    return families[static_cast<std::size_t>(style)];
}

float style_size(TextStyle style) {
    return text_style_table[static_cast<std::size_t>(style)].size;
}

ImFont* style_font(TextStyle style) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    return font_for(style_family(theme_preference(context), style), style_size(style));
}

void set_theme_preference(ImGuiContext* context, Theme theme) {
    state_of(context).preference = theme;
}
Theme theme_preference(ImGuiContext* context) {
    return state_of(context).preference;
}

void apply_palettes(ImGuiContext* context) {
    LookState& state = state_of(context);
    dark_style(state.dark);
    light_style(state.light);
}

const Palette& use_preferred_theme(ImGuiContext* context) {
    LookState& state = state_of(context);
    bool dark = state.preference == Theme::dark;
    context->Style = dark ? state.dark : state.light;
    return dark ? dark_palette() : light_palette();
}

const StateStrokes& preferred_strokes() {
    return theme_preference(ImGui::GetCurrentContext()) == Theme::dark ? dark_strokes()
                                                                       : light_strokes();
}

void build_fonts(ImFontAtlas& atlas) {
    for (const ImFont* font : atlas.Fonts) {
        if (is_family(font, "inter-400")) return;  // baked already
    }
    // FreeType renders Inter's hinting crisper than the built-in rasteriser.
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    std::array<std::span<const unsigned char>, 3> faces{inter_400_font(), inter_500_font(),
                                                        inter_600_font()};
    // Inter Regular at the body size first: the toolkit's default font for untyped text.
    for (std::size_t f = 0; f < baked.size(); ++f) {
        for (float size : baked[f].sizes) {
            if (size == 0) continue;
            add_inter(atlas, faces[f], size, baked[f].family.data());
        }
    }
    // The toolkit's own font stays as the monospace family.
    ImFontConfig mono;
    mono.SizePixels = 13;
    std::snprintf(mono.Name, sizeof mono.Name, "monospace 12");
    atlas.AddFontDefault(&mono);
    pack_artwork(atlas);  // the product pictures share the atlas, the one texture drawn
    atlas.Build();
    paint_artwork(atlas);
}

void install_typography(ImGuiContext* context) {
    LookState& state = state_of(context);
    ImFontAtlas& atlas = *context->IO.Fonts;
    build_fonts(atlas);
    context->IO.FontDefault = nearest(atlas, "inter-400", 13);
    // A steady caret: a blinking one would need a repaint timer of its own, twice a second for as
    // long as a field has the keyboard, also while the window is hidden.
    context->IO.ConfigInputTextCursorBlink = false;
    apply_text_styles(context, Theme::dark, false);
    apply_text_styles(context, Theme::light, false);
    if (!state.hook_installed) {
        state.hook_installed = true;
        ImGuiContextHook pass;
        pass.Type = ImGuiContextHookType_NewFramePre;
        pass.Callback = on_pass;
        ImGui::AddContextHook(context, &pass);
        ImGuiContextHook shutdown;
        shutdown.Type = ImGuiContextHookType_Shutdown;
        shutdown.Callback = on_shutdown;
        ImGui::AddContextHook(context, &shutdown);
    }
}

void apply_text_styles(ImGuiContext* context, Theme theme, bool use_inter) {
    LookState& state = state_of(context);
    auto& families = theme == Theme::dark ? state.dark_families : state.light_families;
    for (std::size_t i = 0; i < text_style_table.size(); ++i) {
        families[i] =
            use_inter ? text_style_table[i].inter_family : text_style_table[i].default_family;
    }
}

std::uint32_t typography_pass_count(ImGuiContext* context) {
    return state_of(context).pass;
}
bool typography_hook_installed(ImGuiContext* context) {
    return state_of(context).hook_installed;
}

void styled_text(std::string_view text, Typography typography, Colour colour, bool wrap) {
    ImGui::PushFont(font_for(family_for_weight(typography.weight), typography.size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    const float wrap_x = ImGui::GetCurrentWindow()->DC.TextWrapPos;
    if (wrap_x >= 0) {
        // Broken at blanks only, then drawn as it is: the toolkit would also break after '.'.
        const float width = ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), wrap_x);
        const std::string lines = wrapped_text(text, width, measure_in(typography));
        ImGui::PushTextWrapPos(-1.0f);
        ImGui::TextUnformatted(lines.data(), lines.data() + lines.size());
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
    note_text(text, colour.packed(), typography.size, typography.weight);
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

float styled_text_width(std::string_view text, Typography typography) {
    ImFont* font = font_for(family_for_weight(typography.weight), typography.size);
    return font
        ->CalcTextSizeA(font->FontSize, std::numeric_limits<float>::max(), 0.0f, text.data(),
                        text.data() + text.size())
        .x;
}

bool begin_titled_window(const char* title, bool* open, int flags) {
    ImGui::PushFont(style_font(TextStyle::heading));
    const bool shown = ImGui::Begin(title, open, flags);
    ImGui::PopFont();
    return shown;
}

void hover_text(std::string_view text, const Palette& palette) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    styled_text(text, body_type, palette.text);
    ImGui::EndTooltip();
}

void strong_label(std::string_view text, Colour colour) {
    std::string upper = upper_case(text);
    ImGui::PushFont(font_for("inter-600", 10.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
    ImGui::TextUnformatted(upper.data(), upper.data() + upper.size());
    note_text(upper, colour.packed(), 10.5f, 600);
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool primary_button(const Palette& palette, std::string_view text, bool enabled) {
    ImFont* font = font_for(family_for_weight(prominent_type.weight), prominent_type.size);
    std::string label(text);
    ImGui::PushFont(font);
    ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    ImVec2 padding = ImGui::GetStyle().FramePadding;
    size =
        ImVec2(std::max(120.0f, size.x + 2 * padding.x), std::max(36.0f, size.y + 2 * padding.y));
    ImGui::PushStyleColor(ImGuiCol_Text, palette.base.packed());
    ImGui::PushStyleColor(ImGuiCol_Button, palette.accent.packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, palette.accent.packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, palette.accent.packed());
    ImGui::BeginDisabled(!enabled);
    bool clicked = ImGui::Button(label.c_str(), size);
    state_stroke();
    note_item(label);
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    return clicked && enabled;
}

bool secondary_button(const Palette& palette, std::string_view text, float min_height) {
    std::string label(text);
    ImGui::PushFont(font_for(family_for_weight(body_type.weight), body_type.size));
    ImGui::PushStyleColor(ImGuiCol_Text, palette.text.packed());
    ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    float height = std::max({30.0f, min_height, size.y + 2 * ImGui::GetStyle().FramePadding.y});
    bool clicked = ImGui::Button(label.c_str(), ImVec2(0, height));
    state_stroke();
    note_item(label);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return clicked;
}

bool compare_lowercase(std::string_view a, std::string_view b) {
    return lower_case(a) < lower_case(b);
}

std::string date_text(std::int64_t seconds) {
    std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
    if (year < 0) {
        // A year before 0 gives a leading '-', which the day-month-year form does not take.
        char text[48];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                      static_cast<long long>(month), static_cast<long long>(day));
        return text;
    }
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[48];
    std::snprintf(text, sizeof text, "%lld %s %04lld", static_cast<long long>(day),
                  months[static_cast<std::size_t>(month - 1)], static_cast<long long>(year));
    return text;
}

}  // namespace vantry::gui
