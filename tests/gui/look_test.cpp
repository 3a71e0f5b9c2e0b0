/*
 * Checks the window's look with a headless Harness: wrapping that keeps a version whole, civil
 * dates, display names, the typography hook's switch to Inter, weight-to-family mapping,
 * upper-casing, lower-case comparison, button sizes and the palettes as ImGui styles. Drawing
 * tests pass their own body to frame_with instead of opening an App. Pure functions run without a
 * harness, but font lookups run only after one has built the atlas.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/harness.hpp"
#include "gui/jobs.hpp"
#include "gui/look/typography.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {
namespace {

// The toolkit breaks after '.': "… Tape Echo 2." and "0.0" on the next line. The window's texts
// break at blanks only.
TEST(WrappedText, AVersionNearTheLineEndMovesWhole) {
    testing::Harness h;
    const std::string text = "Installed: Drum Forge 1.2.0, Tape Echo 2.0.0";
    // One point past "2." is where the toolkit would break after the dot; the text must instead
    // wrap before "2.0.0".
    const float width = text_size("Installed: Drum Forge 1.2.0, Tape Echo 2.", note_type).x + 1;
    ImVec2 size;
    h.frame_with([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 200));
        ImGui::Begin("wrapped", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            // The scope closes at the brace, before the item's size is read.
            WrapScope wrap(ImGui::GetCursorPosX() + width);
            styled_text(text, note_type, dark_palette().text);
        }
        // The last item is the styled text, spanning both lines.
        size = ImGui::GetItemRectSize();
        ImGui::End();
    });
    EXPECT_LE(size.x, text_size("Installed: Drum Forge 1.2.0, Tape Echo", note_type).x + 0.5f);
    EXPECT_NEAR(size.y, 2 * text_height(note_type), 1.0f);
}

TEST(DateText, CivilDates) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "1 Jan 1970"},
                 {-1, "31 Dec 1969"},
                 {86399, "1 Jan 1970"},
                 {951782400, "29 Feb 2000"},
                 {1709251200, "1 Mar 2024"},
                 {-62135596800, "1 Jan 0001"},
                 {-62167219200 - 86400, "-001-12-31"}};
    for (const Case& c : cases) EXPECT_EQ(date_text(c.seconds), c.text) << c.seconds;
}

TEST(DisplayName, Rules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"zz.qel.qel-glass-echo", "Glass Echo"},
                 {"qel-glass-echo", "Glass Echo"},
                 {"qel-tape-fx-ir", "Tape FX IR"},
                 {"qel-string-pr1", "String PR1"},
                 {"Organ", "Organ"},
                 {"qel-sample-eg", "Sample EG"},
                 {"a--b", "A  B"},
                 {"zz.qel.zz.qel.qel-qel-x", "X"},
                 {"qel-ñu-eq", "Ñu EQ"},
                 {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(display_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vantry::gui

namespace vantry::gui {
namespace {

using testing::Harness;

TEST(Typography, InterStylesFromTheHooksSecondPass) {
    Harness h;
    ImGuiContext* context = h.context();
    EXPECT_TRUE(typography_hook_installed(context));
    // The hook is in place before any frame, but no pass has run, so the fallback families apply.
    EXPECT_EQ(typography_pass_count(context), 0u);
    for (Theme theme : {Theme::dark, Theme::light}) {
        EXPECT_EQ(style_family(theme, TextStyle::heading), "proportional");
        EXPECT_EQ(style_family(theme, TextStyle::value), "monospace");
    }
    h.frame_with([] {});
    // After one frame the heading is still proportional; Inter appears only after the hook's
    // second pass.
    EXPECT_EQ(style_family(Theme::dark, TextStyle::heading), "proportional");
    h.frame_with([] {});
    EXPECT_EQ(typography_pass_count(context), 2u);
    for (Theme theme : {Theme::dark, Theme::light}) {
        EXPECT_EQ(style_family(theme, TextStyle::heading), "inter-600");
        EXPECT_EQ(style_family(theme, TextStyle::body), "inter-500");
        EXPECT_EQ(style_family(theme, TextStyle::button), "inter-500");
        EXPECT_EQ(style_family(theme, TextStyle::label), "inter-600");
        EXPECT_EQ(style_family(theme, TextStyle::monospace), "monospace");
    }
    // Sizes are asked without a theme.
    EXPECT_EQ(style_size(TextStyle::heading), 16);
    EXPECT_EQ(style_size(TextStyle::small), 11);

    // Installing again (a second App on the same context) registers no second hook.
    install_typography(context);
    h.frame_with([] {});
    // One more frame raises the count by exactly one, which shows a single hook.
    EXPECT_EQ(typography_pass_count(context), 3u);
}

TEST(Typography, FamilyByWeightAndBakedSizes) {
    // The boundaries traced: 449 maps to inter-400, 450 and 599 to inter-500, and 600 to
    // inter-600.
    EXPECT_EQ(family_for_weight(449), "inter-400");
    EXPECT_EQ(family_for_weight(450), "inter-500");
    EXPECT_EQ(family_for_weight(599), "inter-500");
    EXPECT_EQ(family_for_weight(600), "inter-600");
    Harness h;
    // font_for needs the atlas that the harness built.
    ImFont* semibold = font_for("inter-600", 16);
    ImFont* medium = font_for("inter-500", 16);
    EXPECT_NE(semibold, medium);
    EXPECT_EQ(font_for("inter-600", 16.2f), semibold);  // the nearest baked size
    // Every character the window's texts use beyond ASCII has a glyph.
    for (ImWchar c : {0x2192, 0x21BB, 0x00B7, 0x2026, 0x2013, 0x00DC, 0x0178, 0x0152})
        EXPECT_NE(semibold->FindGlyphNoFallback(c), nullptr) << std::hex << c;
}

TEST(Typography, StrongLabelUpperCasesEverything) {
    EXPECT_EQ(upper_case("About"), "ABOUT");
    // Full case mapping: ß becomes SS, and the dotless ı becomes I.
    EXPECT_EQ(upper_case("straße 1 Mar 2024, ok?"), "STRASSE 1 MAR 2024, OK?");
    EXPECT_EQ(upper_case("éÿœ ı"), "ÉŸŒ I");
    Harness h;
    h.frame_with([] { strong_label("Neu für dich", dark_palette().text_muted); });
    // strong_label draws its text upper-cased, Ü included.
    ASSERT_EQ(h.texts(), std::vector<std::string>{"NEU FÜR DICH"});
}

TEST(Typography, CompareLowercase) {
    // A strict less-than on the lower-cased texts: equal texts are false both ways, a prefix sorts
    // first, and UTF-8 bytes put ä after z.
    EXPECT_TRUE(compare_lowercase("alpha", "Beta"));
    EXPECT_FALSE(compare_lowercase("Beta", "alpha"));
    EXPECT_FALSE(compare_lowercase("Alpha", "alpha"));  // equal, so neither sorts first
    EXPECT_TRUE(compare_lowercase("Echo", "echo chamber"));
    EXPECT_TRUE(compare_lowercase("Zeta", "Ärger"));  // byte order of the lower-cased texts
}

TEST(Buttons, PrimaryDisabledNeverClicks) {
    Harness h;
    int clicks = 0;
    bool enabled = false;
    auto body = [&] {
        if (primary_button(dark_palette(), "Install all (3)", enabled)) ++clicks;
    };
    h.frame_with(body);
    auto item = *h.item("Install all (3)");
    // The first frame is drawn disabled; even so the item is recorded at its full size, at least
    // 120 by 36.
    EXPECT_FALSE(item.enabled);
    EXPECT_GE(item.x1 - item.x0, 120);
    EXPECT_GE(item.y1 - item.y0, 36);
    // Hover, press and release over it.
    auto press = [&] {
        for (bool down : {false, true, false}) {
            h.mouse((item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2, down);
            h.frame_with(body);
        }
    };
    press();
    // While disabled, the three frames count no click.
    EXPECT_EQ(clicks, 0);
    enabled = true;
    press();
    // Once enabled, the same three frames count exactly one click.
    EXPECT_EQ(clicks, 1);
}

TEST(Buttons, SecondaryIsAtLeastThirtyHigh) {
    Harness h;
    h.frame_with([] { secondary_button(dark_palette(), "Close"); });
    auto item = *h.item("Close");
    EXPECT_GE(item.y1 - item.y0, 30);
    EXPECT_TRUE(item.enabled);
}

TEST(Palette, TablesAndVisuals) {
    EXPECT_EQ(dark_palette().accent, rgb(0x4CC9D8));
    EXPECT_EQ(light_palette().accent, rgb(0x247F91));
    EXPECT_EQ(dark_palette().tile_green, rgb(0x43C59E));
    EXPECT_EQ(light_palette().danger, rgb(0xB83A45));
    ImGuiStyle dark, light;
    dark_style(dark);
    light_style(light);
    // Each style colour must pack to the same 32-bit value as the palette entry it was taken from.
    auto packed = [](const ImVec4& v) { return ImGui::ColorConvertFloat4ToU32(v); };
    EXPECT_EQ(packed(dark.Colors[ImGuiCol_WindowBg]), dark_palette().surface.packed());
    EXPECT_EQ(packed(light.Colors[ImGuiCol_Text]), light_palette().text.packed());
    EXPECT_EQ(packed(dark.Colors[ImGuiCol_ButtonHovered]), dark_palette().surface_hover.packed());
    EXPECT_EQ(packed(dark.Colors[ImGuiCol_Border]), dark_palette().border.packed());
}

}  // namespace
}  // namespace vantry::gui
