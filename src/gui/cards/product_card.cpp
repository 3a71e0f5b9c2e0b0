/*
 * Draws products with ImGui, both as framed cards and as compact list rows, and places the texts,
 * colours and actions that card_model decides. A card runs from the header, separator, and tile
 * with its title, through the status badge, summary, note and details. Its footer is then pushed
 * to the bottom: the main button with the "…" menu, or the removal question while
 * app.pending_removal holds the entry's id. Buttons start install or remove jobs on the App, set
 * or clear pending_removal, or open an app through the Platform. Rows reuse the same pieces, and
 * they skip drawing rows off screen by using heights kept in ImGui's state storage.
 */
#include "gui/cards/product_card.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/cards/artwork.hpp"
#include "gui/cards/card_model.hpp"
#include "gui/look/items.hpp"
#include "gui/widgets/blank_wrap.hpp"
#include "gui/widgets/buttons.hpp"
#include "gui/widgets/fit_text.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"
#include "platform/desktop.hpp"

namespace vantry::gui {
namespace {

constexpr float card_margin = 16;
// For a 300-point card, taking away these 34 points leaves 266 points inside.
constexpr float card_chrome = 2 * card_margin + 2;  // margins and strokes
constexpr float footer_height = 32;
// When the product is installed, the main button gets the inner width less this, and the "…"
// button gets this less the item spacing; the two, with the gap between them, then fill the width.
constexpr float menu_room = 44;

std::string with_id(std::string_view label, const ProductEntry& entry) {
    // ImGui shows only the text before "##" but hashes all of it, so cards with the same label
    // keep distinct widget ids.
    return std::string(label) + "##" + entry.id;
}

void monogram(const Palette& palette, const ProductEntry& entry, ImVec2 at, float size) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size, at.y + size);
    const float radius = tile_corner_radius(size);
    draw->AddRectFilled(at, end, palette.surface_hover.packed(), radius);
    draw->AddRect(at, end, palette.border.packed(), radius, 0, 1.0f);
    const std::string initials = tile_initials(entry.name);
    const float text_points = monogram_text_size(initials, size);
    ImFont* font = font_for("inter-600", text_points);
    const ImVec2 text = font->CalcTextSizeA(text_points, FLT_MAX, 0, initials.c_str());
    const Colour colour = palette.*monogram_colour(entry.id);
    // The initials are centred both ways, with the leftover room split evenly on each side of the
    // tile.
    draw->AddText(font, text_points, ImVec2(at.x + (size - text.x) / 2, at.y + (size - text.y) / 2),
                  colour.packed(), initials.c_str());
    note_text(initials, colour.packed(), text_points, 600);
}

void details_text(const Palette& palette, const std::string& text) {
    styled_text(text, note_type, palette.text_muted);  // wraps at the card's edge
}

// The card's first line: its version on the left, formats (or kind) at the right edge.
void card_header(const Palette& palette, const ProductEntry& entry, float inner_width) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    if (auto version = shown_version(entry)) strong_label("v" + *version, palette.accent);
    std::string right;
    for (const auto& word : entry.formats) right += (right.empty() ? "" : " · ") + word;
    if (entry.formats.empty()) right = kind_label(entry);
    if (right.empty()) return;
    // The right text is placed so that its right edge meets the inner edge on the header's first
    // line; formats {"VST3", "AU"} read "VST3 · AU".
    ImGui::SetCursorScreenPos(ImVec2(start.x + inner_width - caption_size(right).x, start.y));
    strong_label(right, palette.text_muted);
}

void separator_line(const Palette& palette, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y), ImVec2(at.x + width, at.y),
                                        palette.border.packed(), 1.0f);
    // The line is only drawn and takes no layout room; the dummy moves the cursor below it.
    ImGui::Dummy(ImVec2(width, 1));
}

// The tile, then the name over the kind, centred on the tile.
void card_heading(App& app, const Palette& palette, const ProductEntry& entry) {
    GroupScope row;
    const float top = ImGui::GetCursorScreenPos().y;
    card_tile(app, palette, entry, 52);
    ImGui::SameLine();
    const float block = text_height(heading_type) + 2 + text_height(body_type);
    // The title block is the heading line, a 2-point gap and the kind line; the item spacing of 2
    // set below makes the drawn block match this height.
    centre_in_row(top, 52, block);
    GroupScope title_block;
    StyleScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    card_title(palette, entry, heading_type);
    styled_text(kind_label(entry), body_type, palette.text_muted);
}

}  // namespace

void card_title(const Palette& palette, const ProductEntry& entry, Typography style, float room) {
    GroupScope row;
    styled_text("QEL ", style, palette.accent);
    // There is no gap, so the prefix and the name read as one title.
    ImGui::SameLine(0, 0);
    // The name gets the room left after the prefix, and fit_text cuts it to that width.
    styled_text(fit_text(entry.name, style, room - text_size("QEL ", style).x), style,
                palette.text);
}

void card_status_line(const Palette& palette, const ProductEntry& entry) {
    auto badge = status_badge(entry);
    if (!badge) return;
    // The badge names its colour as a Palette member, which is read here from the palette in use.
    const Colour colour = palette.*badge->colour;
    FramedArea frame(std::nullopt, colour, 3, Margins{6, 6, 2, 2});
    strong_label(badge->text, colour);
}

void card_tile(App& app, const Palette& palette, const ProductEntry& entry, float size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));  // takes room, never input
    // The lookup runs once per id: the result, including none, is cached in app.artwork, so later
    // frames neither search the atlas again nor retry a product without a picture.
    auto known = app.artwork.find(entry.id);
    if (known == app.artwork.end())
        known =
            app.artwork.emplace(entry.id, artwork_texture(*ImGui::GetIO().Fonts, entry.id)).first;
    if (const auto& texture = known->second) {
        ImGui::GetWindowDrawList()->AddImage(texture->texture, at, ImVec2(at.x + size, at.y + size),
                                             ImVec2(texture->u0, texture->v0),
                                             ImVec2(texture->u1, texture->v1));
        return;
    }
    monogram(palette, entry, at, size);
}

void card_actions(App& app, const Palette& palette, const ProductEntry& entry, float width) {
    const MainAction action = main_action(entry);
    const ButtonLook look = button_look(action);
    // The button shows its label upper-cased, for example "INSTALL".
    const std::string visible = upper_case(look.label);
    if (!filled_button(with_id(visible, entry), caption_type, palette.*look.label_colour,
                       palette.*look.fill, ImVec2(width, footer_height)))
        return;
    switch (action) {
        case MainAction::update:
        // Both an update and a first install run the install job for the id.
        case MainAction::install:
            app.start_job(job::Install{entry.id});
            break;
        case MainAction::open:
            open_app(app, entry, *app.platform);
            break;
        case MainAction::remove:
            // This only marks the removal; the card or row then draws the question in place of its
            // footer.
            app.pending_removal = entry.id;
            break;
    }
}

void card_menu(App& app, const Palette& palette, const ProductEntry& entry) {
    if (!has_menu(entry)) return;
    {
        FontScope font(prominent_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        // As wide as the room the card's footer leaves it.
        if (button(with_id("…", entry), menu_room - ImGui::GetStyle().ItemSpacing.x, footer_height))
            ImGui::OpenPopup(with_id("menu", entry).c_str());
    }
    // The popup id must equal the one opened above; both are built by with_id from "menu".
    const std::string menu = with_id("menu", entry);
    if (!begin_menu_below(menu)) return;
    // "Install again" is always offered, since the menu shows only for installed products.
    if (menu_item(with_id("Install again", entry))) app.start_job(job::Install{entry.id});
    if (menu_offers_removal(entry) && menu_item(with_id("Remove…", entry)))
        app.pending_removal = entry.id;
    end_menu_below();
}

namespace {

constexpr float confirmation_button_height = 30;  // the label is centred on the buttons

float body_button_width(std::string_view label) {
    // Estimates the width of a body-type button as its text width plus frame padding on both
    // sides.
    return styled_text_width(label, body_type) + 2 * ImGui::GetStyle().FramePadding.x;
}

// "Remove" and "Keep" side by side.
float confirmation_buttons_width() {
    return body_button_width("Remove") + ImGui::GetStyle().ItemSpacing.x +
           body_button_width("Keep");
}

std::string removal_question(const ProductEntry& entry) {
    return "Remove QEL " + entry.name + "?";
}

// Whether the question stands on a line of its own above the buttons: where it does not fit
// beside them within the card's width.
bool question_above_buttons(const ProductEntry& entry, float width) {
    // For example, a 200-point question, 8 points of spacing and 150 points of buttons need 358
    // points, so in a 266-point card the question goes above.
    return styled_text_width(removal_question(entry), body_type) + ImGui::GetStyle().ItemSpacing.x +
               confirmation_buttons_width() >
           width;
}

// The height of a card's footer: the buttons, or the confirmation in place of them.
float card_footer_height(const App& app, const ProductEntry& entry, float width) {
    if (app.pending_removal != entry.id || !question_above_buttons(entry, width))
        return footer_height;
    const std::size_t lines =
        wrap_lines(removal_question(entry), width, measure_in(body_type), true).size();
    // For a question wrapped into two lines of 16 points, with 8 points of spacing: 2 × 16 + 8 +
    // 30 = 70.
    return static_cast<float>(lines) * text_height(body_type) + ImGui::GetStyle().ItemSpacing.y +
           confirmation_button_height;
}

}  // namespace

bool product_removal_confirmation(App& app, const Palette& palette, const ProductEntry& entry,
                                  float width, bool in_row) {
    // Returns whether it drew the question, which tells the caller to leave out the normal footer.
    if (app.pending_removal != entry.id) return false;
    const float height = confirmation_button_height;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Both buttons are centred on the same top, so they line up with each other and with the
    // question.
    auto remove = [&](float top) {
        centre_in_row(top, height, height);
        if (filled_button(with_id("Remove", entry), body_type, palette.base, palette.danger,
                          ImVec2(0, height)))
            app.start_job(job::Remove{entry.id});  // clears the pending removal
    };
    auto keep = [&](float top) {
        centre_in_row(top, height, height);
        // Keep's button gets no per-entry label id, so the scope tells apart the Keep buttons of
        // different entries.
        IdScope id(entry.id);
        if (secondary_button(palette, "Keep")) app.pending_removal.reset();
    };
    GroupScope group;
    if (in_row) {
        // One line within the row: the name is cut where the question would not fit.
        const float prefix_width = styled_text_width("Remove QEL ?", body_type);
        // The fixed text "Remove QEL ?" is measured so that the room left for the name excludes it
        // as well as the buttons and the gap.
        const float room = width - confirmation_buttons_width() - spacing - prefix_width;
        const std::string question = "Remove QEL " + fit_text(entry.name, body_type, room) + "?";
        const float top = ImGui::GetCursorScreenPos().y;
        keep(top);
        ImGui::SameLine();
        remove(top);
        ImGui::SameLine();
        centre_in_row(top, height, text_height(body_type));
        styled_text(question, body_type, palette.text);
        return true;
    }
    const std::string question = removal_question(entry);
    if (question_above_buttons(entry, width)) {
        // Wrapped at blanks within the card, the buttons on the line below.
        {
            // Wraps at the card's right edge, measured from the current x.
            WrapScope wrap(ImGui::GetCursorPosX() + width);
            styled_text(question, body_type, palette.text);
        }
        const float top = ImGui::GetCursorScreenPos().y;
        remove(top);
        ImGui::SameLine();
        keep(top);
        return true;
    }
    const float top = ImGui::GetCursorScreenPos().y;
    centre_in_row(top, height, text_height(body_type));
    styled_text(question, body_type, palette.text);
    ImGui::SameLine();
    remove(top);
    ImGui::SameLine();
    keep(top);
    return true;
}

float product_card(App& app, const Palette& palette, const ProductEntry& entry, float width,
                   float height) {
    IdScope id(entry.id);
    const float inner_width = std::max(0.0f, width - card_chrome);
    float used = 0;
    FramedArea frame(palette.surface, palette.border, 8, Margins::all(card_margin),
                     ImVec2(inner_width, height));
    StyleScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    WrapScope wrap(ImGui::GetCursorPosX() + inner_width);
    const float top = ImGui::GetCursorScreenPos().y;

    card_header(palette, entry, inner_width);
    separator_line(palette, inner_width);
    card_heading(app, palette, entry);
    card_status_line(palette, entry);
    if (entry.summary) styled_text(*entry.summary, body_type, palette.text_muted);
    if (entry.note) styled_text(*entry.note, body_type, palette.text_muted);
    if (auto details = card_details(entry)) details_text(palette, *details);

    used = ImGui::GetCursorScreenPos().y - top;
    const float footer = card_footer_height(app, entry, inner_width);
    if (const float room = height - used - footer; room > 0)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::round(room * 32) / 32);

    // While a removal is pending, the question replaces the buttons and the menu.
    if (!product_removal_confirmation(app, palette, entry, inner_width)) {
        GroupScope footer;
        // has_menu means installed, so the narrower width leaves menu_room for the "…" button.
        card_actions(app, palette, entry, entry.installed ? inner_width - menu_room : inner_width);
        if (has_menu(entry)) {
            ImGui::SameLine();
            card_menu(app, palette, entry);
        }
    }
    // Gives the natural height of the content and footer, without the push, whatever height was
    // passed in.
    return used + footer;
}

void product_rows(App& app, const Palette& palette, std::span<const ProductEntry* const> entries,
                  float width) {
    // Every row takes the same room, so the steps the last drawn rows took say where a row off
    // screen would end; such a row is passed over. Until a row has been drawn once, all are drawn.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The keys are hashed within the current id stack, so the steps persist across frames for this
    // place in the window.
    const ImGuiID separator_step_key = ImGui::GetID("separator-step");
    const ImGuiID row_step_key = ImGui::GetID("row-step");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ProductEntry& entry = *entries[i];
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float separator_step = i > 0 ? storage->GetFloat(separator_step_key, 0) : 0;
        const float row_step = storage->GetFloat(row_step_key, 0);
        const float step = separator_step + row_step;
        // A row is skipped only once the steps are known: the row step after any drawn row, and,
        // for rows after the first, also the separator step, which the first row never records.
        if (row_step > 0 && (i == 0 || separator_step > 0) &&
            !ImGui::IsRectVisible(top, ImVec2(top.x + width, top.y + step))) {
            // The cursor moves by the remembered step, so the rows below keep their places.
            ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + step));
            continue;
        }
        if (i > 0) {
            separator_line(palette, width);
            storage->SetFloat(separator_step_key, ImGui::GetCursorScreenPos().y - top.y);
        }
        IdScope id(entry.id);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float row_height = 34;
        // In a narrow window the texts stop short of the actions instead of running under them.
        const float actions_left = start.x + width - RightAlignedArea::last_width("row-actions");
        {
            // Clips the tile and texts 8 points short of the actions.
            ImGui::PushClipRect(start, ImVec2(actions_left - 8, start.y + row_height), true);
            GroupScope summary_row;
            card_tile(app, palette, entry, row_height);
            ImGui::SameLine();
            centre_in_row(start.y, row_height,
                          text_height(prominent_type) + 2 + text_height(note_type));
            // Cut where the actions begin: whole parts of the details, the name with "…".
            const float room = actions_left - 8 - ImGui::GetCursorScreenPos().x;
            GroupScope column;
            StyleScope spacing(ImGuiStyleVar_ItemSpacing,
                               ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
            card_title(palette, entry, prominent_type, room);
            styled_text(fit_parts(row_detail_parts(entry), " · ", note_type, room), note_type,
                        palette.text_muted);
        }
        ImGui::PopClipRect();
        // Remembered so that the next row starts below the summary, wherever the right-aligned
        // actions leave the cursor.
        const ImVec2 after = ImGui::GetCursorScreenPos();
        {
            // Centres the 32-point buttons vertically in the 34-point row, an offset of 1 point.
            RightAlignedArea actions(app, "row-actions", start.x + width,
                                     start.y + (row_height - footer_height) / 2);
            // The question leaves the tile in sight; the title gives way to it.
            const float room = width - row_height - ImGui::GetStyle().ItemSpacing.x;
            if (!product_removal_confirmation(app, palette, entry, room, true)) {
                const float top = ImGui::GetCursorScreenPos().y;
                // The badge is centred within the button height as a caption line plus 6 points.
                centre_in_row(top, footer_height, text_height(caption_type) + 6);
                card_status_line(palette, entry);
                ImGui::SameLine();
                centre_in_row(top, footer_height, footer_height);
                card_actions(app, palette, entry, 110);
                if (has_menu(entry)) {
                    ImGui::SameLine();
                    card_menu(app, palette, entry);
                }
            }
        }
        ImGui::SetCursorScreenPos(after);
        // Records the step that the skipping above relies on for the rows and frames that follow.
        storage->SetFloat(row_step_key, after.y - start.y);
    }
}

void open_app(App& app, const ProductEntry& entry, Platform& platform) {
    if (!entry.folder) return;
    const auto program = app_program_file(*entry.folder, entry.id);
    platform::Command command;
    // The app's program is run from its folder when it exists there as a plain file; otherwise, or
    // when the id gave no path, the folder itself is opened.
    if (program && platform::is_plain_file(*program)) {
        command.program = *program;
        command.working_folder = *entry.folder;
    } else {
        command = platform::folder_opener(*entry.folder);
    }
    // A failed start shows a toast naming the product and the error, stamped with the app's clock.
    if (auto started = platform.start_detached(command); !started)
        app.toast = {"QEL " + entry.name + " can't be opened: " + started.error().text(),
                     app.clock()};
}

}  // namespace vantry::gui
