/*
 * Draws the product list each frame. It brings `app.shown` up to date, then draws the summary
 * caption and, for each non-empty section, a caption with its count followed by either framed rows
 * (List view) or the card grid. The grid lays each row out at the height remembered under its row
 * key, only reserves room for rows off screen, and stores what visible rows measured in
 * `app.row_heights`. When a row's height was wrong it asks the app to discard the frame or
 * repaint.
 */
#include "gui/product_list/product_list.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <chrono>
#include <cmath>

#include "gui/cards/product_card.hpp"
#include "gui/product_list/list_model.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {
namespace {

void add_space(float points) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
}

void card_grid_rows(App& app, const Palette& palette, ShownSection& section) {
    const float width = ImGui::GetContentRegionAvail().x;
    const Grid grid = card_grid(width);
    const EntryRefs& entries = section.members;
    // The keys are made for the same column count as the loop below, so `first / grid.columns`
    // indexes one key per row.
    const std::vector<std::string>& keys = row_keys(section, grid.columns);
    for (std::size_t first = 0; first < entries.size(); first += grid.columns) {
        const std::span<const ProductEntry* const> row(
            entries.data() + first, std::min(grid.columns, entries.size() - first));
        const std::string& key = keys[first / grid.columns];
        const float height = row_height(app.row_heights, key);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 end(origin.x + width, origin.y + height + 34);
        if (!ImGui::IsRectVisible(origin, end)) {
            // Off screen the row only takes its room: at its remembered height, which stays as
            // it is, since a row not drawn has not been measured.
            ImGui::SetCursorScreenPos(ImVec2(origin.x, end.y));
            // The empty item makes the window's content extend to the moved cursor, so the scroll
            // range takes in the skipped row.
            ImGui::Dummy(ImVec2(0, 0));
            add_space(card_gap);
            continue;
        }
        float measured = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Cards sit side by side at card width plus gap: with 308-point cards, at x offsets 0,
            // 320 and 640.
            ImGui::SetCursorScreenPos(
                ImVec2(origin.x + float(i) * (grid.card_width + card_gap), origin.y));
            GroupScope cell;
            const float needed = product_card(app, palette, *row[i], grid.card_width, height);
            // A card returning NaN adds nothing; if every card does, `measured` stays 0, which
            // row_height later reads as 192.
            if (!std::isnan(needed)) measured = std::max(measured, needed);
        }
        ImGui::SetCursorScreenPos(ImVec2(origin.x, end.y));
        switch (row_correction(measured, height)) {
            case RowCorrection::discard:
                app.discard_frame();
                break;  // the row grows to its content
            case RowCorrection::repaint:
                // The row was laid out taller than its content, so another frame is asked for at
                // once to draw it at the smaller height.
                app.repaint_after(std::chrono::seconds(0));
                break;
            case RowCorrection::none:
                break;
        }
        // The measurement is stored whatever the correction, so the next frame's row_height starts
        // from it.
        app.row_heights[key] = measured;
        ImGui::Dummy(ImVec2(0, 0));
        add_space(card_gap);
    }
}

}  // namespace

void product_list(App& app, const Palette& palette) {
    ShownList& shown = app.shown;
    // Called every frame; the refresh returns early unless the snapshot, search, sort or filter
    // changed.
    refresh_shown_list(shown, app.snapshot_key(), app.snapshot.entries, app.search, app.sort,
                       app.filter);
    strong_label(shown.summary, palette.text_muted);
    add_space(10);
    for (ShownSection& part : shown.sections) {
        const Section section = part.section;
        const EntryRefs& members = part.members;
        IdScope id(static_cast<int>(section));
        strong_label(fmt::format("{} · {}", section_title(section), members.size()),
                     palette.text_muted);
        add_space(6);
        if (app.view == View::List) {
            const float width = ImGui::GetContentRegionAvail().x;
            {
                FramedArea frame(palette.surface, palette.border, 8, Margins{14, 14, 8, 8},
                                 ImVec2(width - 30, 0));
                // The rows get the same width, 30 points less than the region, as the frame around
                // them.
                product_rows(app, palette, members, width - 30);
            }
            add_space(12);
        } else {
            card_grid_rows(app, palette, part);
        }
        add_space(8);
    }
    // The placeholder follows the summary, which is drawn even when no section has members.
    if (shown.sections.empty()) styled_text("Nothing to show here.", body_type, palette.text_muted);
}

}  // namespace vantry::gui
