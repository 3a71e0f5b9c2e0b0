/*
 * Turns a product entry into what its card and row show: size and kind labels, the shown version,
 * detail lines, the status badge, the main action and its button look, and the monogram tile's
 * initials, colour and sizes. Each function reads only its arguments, so the drawing code can call
 * them every frame and in any order. It also builds the program path that Open starts, and keeps
 * the id from reaching outside the app's folder.
 */
#include "gui/cards/card_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gui/look/typography.hpp"
#include "platform/desktop.hpp"

namespace vantry::gui {
namespace {

// The byte length of the UTF-8 character that starts with `lead` (1 for a stray byte).
std::size_t character_length(unsigned char lead) {
    // Lead bytes 0xF0 to 0xF7 start four-byte characters, 0xE0 to 0xEF three-byte ones and 0xC0 to
    // 0xDF two-byte ones; 0xF8 and above, ASCII and continuation bytes count as one.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::string_view first_characters(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < text.size(); ++i)
        at = std::min(text.size(), at + character_length(static_cast<unsigned char>(text[at])));
    return text.substr(0, at);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

bool offers_install(const ProductEntry& entry) {
    // Both states put an install or an update on the main button.
    return entry.state == RowState::update_available || entry.state == RowState::available;
}

bool opens(const ProductEntry& entry) {
    // An app without a recorded folder has nothing to open.
    return entry.kind == Kind::app && entry.folder;
}

}  // namespace

std::string size_amount(std::uint64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1'000'000.0;
    // For instance 1,234,000,000 bytes are 1234 MB and show as "1.2 GB", while 12,400,000 bytes
    // show as "12 MB".
    if (megabytes >= 1000) return fmt::format("{:.1f} GB", megabytes / 1000);
    if (megabytes >= 10) return fmt::format("{:.0f} MB", megabytes);
    return fmt::format("{:.1f} MB", megabytes);
}

std::optional<std::string> size_text(const ProductEntry& entry) {
    if (!entry.size) return std::nullopt;
    if (entry.installed) return size_amount(*entry.size) + " on disk";
    return "needs " + size_amount(*entry.size);
}

std::string kind_label(const ProductEntry& entry) {
    switch (entry.kind) {
        case Kind::plugin:
            if (entry.category == "instrument") return "Instrument";
            if (entry.category == "effect") return "Effect";
            return "Plugin";
        case Kind::app:
            return "App";
        case Kind::tool:
            return "Tool";
        case Kind::content:
            return "Sounds";
        default:
            return "";
    }
}

std::optional<std::string> shown_version(const ProductEntry& entry) {
    if (offers_install(entry) || !entry.installed) return entry.newest;
    return entry.installed;
}

std::optional<std::string> card_details(const ProductEntry& entry) {
    std::vector<std::string> parts;
    if (entry.released) parts.push_back("Last updated: " + date_text(*entry.released));
    if (auto size = size_text(entry)) parts.push_back(*size);
    if (parts.empty()) return std::nullopt;
    return join(parts, " · ");
}

std::vector<std::string> row_detail_parts(const ProductEntry& entry) {
    std::vector<std::string> parts{kind_label(entry)};
    if (auto version = shown_version(entry)) parts.push_back("v" + *version);
    if (entry.released) parts.push_back("updated " + date_text(*entry.released));
    if (auto size = size_text(entry)) parts.push_back(*size);
    return parts;
}

std::string row_details(const ProductEntry& entry) {
    return join(row_detail_parts(entry), " · ");
}

std::optional<Badge> status_badge(const ProductEntry& entry) {
    switch (entry.state) {
        case RowState::update_available:
            return Badge{"Update available", &Palette::warning};
        case RowState::kept:
            return Badge{"Kept at " + entry.installed.value_or(""), &Palette::text_muted};
        case RowState::available:
            return Badge{"Available to install", &Palette::accent};
        case RowState::up_to_date:
            return Badge{"Installed", &Palette::success};
        default:
            return std::nullopt;  // never listed: not installed and nothing offered
    }
}

// The order matters: an update or install offer wins over Open, and an entry that neither offers
// anything nor opens gets Remove.
MainAction main_action(const ProductEntry& entry) {
    if (entry.state == RowState::update_available) return MainAction::update;
    if (entry.state == RowState::available) return MainAction::install;
    if (opens(entry)) return MainAction::open;
    return MainAction::remove;
}

ButtonLook button_look(MainAction action) {
    switch (action) {
        case MainAction::update:
            return {"Update", &Palette::base, &Palette::text};
        case MainAction::install:
            return {"Install", &Palette::base, &Palette::text};
        case MainAction::open:
            return {"Open", &Palette::base, &Palette::text};
        default:
            // Remove is drawn with a danger-coloured label on the alternate surface; the other
            // actions have a base-coloured label on a text-coloured fill.
            return {"Remove", &Palette::danger, &Palette::surface_alt};
    }
}

bool has_menu(const ProductEntry& entry) {
    return entry.installed.has_value();
}

bool menu_offers_removal(const ProductEntry& entry) {
    // These are exactly the entries whose main action is not remove, matching main_action's
    // choice.
    return offers_install(entry) || opens(entry);
}

std::string monogram_initials(const std::vector<std::string_view>& words, std::size_t n) {
    std::string out;
    std::size_t taken = 0;
    for (auto word : words) {
        // Empty words, which doubled blanks leave, are passed over without using up one of the n.
        if (taken == n) break;
        if (word.empty()) continue;
        out += first_characters(word, 1);
        ++taken;
    }
    return out;
}

std::string tile_initials(std::string_view name) {
    std::vector<std::string_view> words;
    for (std::size_t start = 0;;) {
        const auto blank = name.find(' ', start);
        words.push_back(
            name.substr(start, blank == std::string_view::npos ? blank : blank - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    std::string initials;
    // Looks for the first word after the first one that holds a digit. The split always yields at
    // least one word, so begin() + 1 never passes the end.
    const auto with_digit = std::find_if(words.begin() + 1, words.end(), [](std::string_view w) {
        return std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    // With such a word, the first word's initial is followed by that whole word, then cut to three
    // characters: "Glass Echo 2" gives G2, and "Drum Box 808" gives D80.
    if (words.size() >= 2 && with_digit != words.end())
        initials = std::string(first_characters(words.front(), 1)) + std::string(*with_digit);
    else
        initials = monogram_initials(words, 2);
    return upper_case(first_characters(initials, 3));
}

std::uint32_t monogram_hash(std::string_view id) {
    std::uint32_t h = 2166136261u;
    // Each byte is folded in by xor and then multiply; the shift-xor-multiply steps after the loop
    // spread the high bits into the low ones, which the % 6 below reads.
    for (unsigned char byte : id) h = (h ^ byte) * 16777619u;
    h ^= h >> 16;
    h *= 2146121005u;
    h ^= h >> 15;
    h *= 2221713035u;
    h ^= h >> 16;
    return h;
}

PaletteColour monogram_colour(std::string_view id) {
    static constexpr PaletteColour colours[] = {&Palette::accent,     &Palette::tile_blue,
                                                &Palette::tile_red,   &Palette::tile_violet,
                                                &Palette::tile_amber, &Palette::tile_green};
    // The same id always gives the same colour, so a tile keeps its colour across frames and runs.
    return colours[monogram_hash(id) % 6];
}

float tile_corner_radius(float size) {
    // For a 52-point tile: 0.22 × 52 = 11.44, cut to 11.
    return std::trunc(std::clamp(0.22f * size, 0.0f, 255.0f));
}

float monogram_text_size(std::string_view initials, float size) {
    // This counts bytes, so three ASCII initials on a 52-point tile get 0.30 × 52 = 15.6 points
    // rather than 19.76.
    return initials.size() < 3 ? 0.38f * size : 0.30f * size;
}

std::optional<std::filesystem::path> app_program_file(const std::filesystem::path& folder,
                                                      std::string_view id) {
    while (id.starts_with("zz.qel.")) id.remove_prefix(7);
    if (id.empty() || id == "." || id == ".." || id.find_first_of("/\\:") != std::string_view::npos)
        return std::nullopt;
    return folder / platform::program_file_name(id);
}

}  // namespace vantry::gui
