#pragma once

// What a product's card and row show and offer, decided from its entry alone, so that the
// drawing code only places these texts, colours and actions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/jobs.hpp"
#include "gui/look/palette.hpp"

namespace vantry::gui {

// A palette colour chosen by name, so that one decision serves the dark and the light palette.
using PaletteColour = Colour Palette::*;

// A byte count in decimal units: "9.9 MB", "10 MB", "1000 MB", "1.2 GB".
std::string size_amount(std::uint64_t bytes);
// "needs {}" before an install, "{} on disk" once installed; none without a size.
std::optional<std::string> size_text(const ProductEntry& entry);
// "Instrument", "Effect", "Plugin", "App", "Tool", "Sounds" or the empty text.
std::string kind_label(const ProductEntry& entry);
// The version the card names: the newest for an update or an install, else the installed one.
std::optional<std::string> shown_version(const ProductEntry& entry);
// The card's details: "Last updated: {date}" and the size text, joined with " · "; none when
// there is neither.
std::optional<std::string> card_details(const ProductEntry& entry);
// The row's details: kind, "v{}", "updated {date}" and the size text, joined with " · ".
std::string row_details(const ProductEntry& entry);
// The same line's parts, to be joined with " · ".
std::vector<std::string> row_detail_parts(const ProductEntry& entry);

// The state badge of a card or row.
struct Badge {
    std::string text;
    PaletteColour colour = nullptr;
};
std::optional<Badge> status_badge(const ProductEntry& entry);

// The main button of a card or row.
enum class MainAction { update, install, open, remove };
MainAction main_action(const ProductEntry& entry);
struct ButtonLook {
    std::string_view label;
    PaletteColour label_colour = nullptr;
    PaletteColour fill = nullptr;
};
ButtonLook button_look(MainAction action);
// Whether the "…" menu shows at all (an installed product) and whether it offers "Remove…"
// (whenever the main button does not already remove).
bool has_menu(const ProductEntry& entry);
bool menu_offers_removal(const ProductEntry& entry);

// The first character of each of the first n non-empty words.
std::string monogram_initials(const std::vector<std::string_view>& words, std::size_t n);
// The tile's initials for a name, upper-cased and at most three characters: "Glass Echo" → GE,
// "Tape 12" → T12, "Tape QX7" → TQX.
std::string tile_initials(std::string_view name);
// The monogram colour of a product id (a hash of its bytes picks one of six).
PaletteColour monogram_colour(std::string_view id);
std::uint32_t monogram_hash(std::string_view id);
// The tile's corner radius and the initials' text size for a tile of `size` points.
float tile_corner_radius(float size);
float monogram_text_size(std::string_view initials, float size);

// The program file "Open" starts for an installed app: the recorded folder joined with the id
// (without its "zz.qel." prefixes) and the system's program suffix. None when what remains of
// the id is not a plain file name (empty, "." or "..", or holding a path separator): the
// catalogue's id must never lead outside the app's folder, so then only the folder is opened.
std::optional<std::filesystem::path> app_program_file(const std::filesystem::path& folder,
                                                      std::string_view id);

}  // namespace vantry::gui
