/*
 * Draws the central screen for the app's state. screen_dispatch tests the snapshot and App flags
 * in a fixed order and wraps the first screen that applies in page, or hands over to product_list
 * once setup is done. Each screen is a heading, a paragraph and buttons. The buttons start jobs
 * through App::start_job or set App flags such as confirm_removal, and the next frame's snapshot
 * and flags pick the screen again.
 */
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/look/items.hpp"
#include "gui/product_list/product_list.hpp"
#include "gui/screens/screens.hpp"
#include "gui/service_host.hpp"
#include "gui/widgets/buttons.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {
namespace {

constexpr float page_margin = 18;
// The widest a page's column grows; page_margin is the card's inner margin on every side.
constexpr float page_column = 640;

// A page: the framed card holding a column at most 640 points wide, its items 10 points apart.
template <typename Body>
void page(const Palette& palette, Body&& body) {
    // The room left once both margins and 2 more points are taken away: with 900 points free this
    // gives 900 - 36 - 2 = 862, which the next line caps at 640.
    const float available = ImGui::GetContentRegionAvail().x - 2 * page_margin - 2;
    // A window narrower than the margins gives 0 rather than a negative width.
    const float column = std::max(0.0f, std::min(available, page_column));
    // Declared first, the card is destroyed last, so the spacing and wrap scopes end inside it
    // once body() returns.
    FramedArea card(palette.surface, palette.border, 10, Margins::all(page_margin),
                    ImVec2(column, 0));
    StyleScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 10));
    // Text wraps at the column's right edge, not the window's, so paragraphs stay inside the card.
    WrapScope wrap(ImGui::GetCursorPosX() + column);
    body();
}

void heading(const Palette& palette, std::string_view text) {
    styled_text(text, heading_type, palette.text);
}

void paragraph(const Palette& palette, std::string_view text) {
    styled_text(text, body_type, palette.text_muted);
}

void removed_screen(const Palette& palette) {
    heading(palette, "QEL Vantry is removed");
    paragraph(palette,
              "The plugins, QEL Player and the sounds it installed are gone. You can close this "
              "window.");
}

void removal_buttons(App& app, const Palette& palette) {
    // Both buttons as high as the taller one, on one line.
    constexpr float height = 36;
    if (filled_button("Remove everything", prominent_type, palette.base, palette.danger,
                      ImVec2(0, height)))
        app.start_job(job::RemoveEverything{});  // the page stays until the removed snapshot
    ImGui::SameLine();
    // Clearing confirm_removal lets the next frame show whichever screen the snapshot calls for
    // again; close_on_keep also closes the window.
    if (secondary_button(palette, "Keep it", height)) {
        app.confirm_removal = false;
        if (app.close_on_keep) app.close_window();
    }
}

void removal_confirmation(App& app, const Palette& palette) {
    heading(palette, "Remove QEL Vantry?");
    paragraph(palette,
              "This takes out every QEL plugin, QEL Player and the sounds QEL Vantry installed, "
              "and then the vantry itself. Your own presets and projects stay.");
    removal_buttons(app, palette);
}

void welcome_screen(App& app, const Palette& palette) {
    std::string missing;
    // Joins the pieces with " and ": three pieces A, B, C give "A and B and C". This screen is
    // only reached when the list has at least one piece.
    for (const auto& piece : app.snapshot.missing)
        missing += (missing.empty() ? "" : " and ") + piece;
    heading(palette, "Welcome to QEL Vantry");
    paragraph(palette,
              "It installs the QEL plugins where your music software finds them, and "
              "keeps them up to date. First it sets up " +
                  missing + ". Windows will ask you once to allow it.");
    if (primary_button(palette, "Set up", true)) app.start_job(job::SetUp{});
}

void offline_screen(App& app, const Palette& palette) {
    heading(palette, "Not connected");
    paragraph(palette, "QEL Vantry can't reach " + service_host() +
                           ". Check that this computer is online, then try again.");
    if (primary_button(palette, "Try again", true)) app.start_job(job::Refresh{});
}

void formats_screen(App& app, const Palette& palette) {
    heading(palette, "Which plugin formats does your music software use?");
    paragraph(palette,
              "VST3 works in nearly every DAW, Ableton Live and Cubase among them. CLAP works in "
              "Bitwig Studio, Reaper, FL Studio, Studio One and more. If you aren't sure, keep "
              "both.");
    {
        FontScope font(body_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        // The ticks live in App, so they survive from frame to frame and are read back into chosen
        // below.
        checkbox("VST3", &app.tick_vst3);
        checkbox("CLAP", &app.tick_clap);
    }
    // Always CLAP before VST3, whatever order the boxes show.
    std::vector<Format> chosen;
    if (app.tick_clap) chosen.push_back(Format::clap);
    if (app.tick_vst3) chosen.push_back(Format::vst3);
    // The button gets whether any format is ticked, so with both boxes clear it starts no job.
    if (primary_button(palette, "Continue", !chosen.empty()))
        app.start_job(job::Formats{std::move(chosen)});
}

}  // namespace

// The order decides the screen. Removed comes first, so it replaces the confirmation once the
// removal's snapshot arrives. The confirmation comes before the loaded test. The setup steps
// follow in turn: missing pieces, then the unknown index, then the formats. The list is drawn only
// when ready.
void screen_dispatch(App& app, const Palette& palette, bool ready) {
    const StatusSnapshot& snapshot = app.snapshot;
    if (snapshot.removed)
        page(palette, [&] { removed_screen(palette); });
    else if (app.confirm_removal)
        page(palette, [&] { removal_confirmation(app, palette); });
    else if (!snapshot.loaded)
        return;  // nothing until the worker's first snapshot
    else if (!snapshot.missing.empty())
        page(palette, [&] { welcome_screen(app, palette); });
    else if (!snapshot.index_known)
        page(palette, [&] { offline_screen(app, palette); });
    else if (!snapshot.formats_chosen)
        page(palette, [&] { formats_screen(app, palette); });
    else if (ready)
        product_list(app, palette);
}

}  // namespace vantry::gui
