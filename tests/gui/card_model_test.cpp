/*
 * Checks the pure functions behind a product card and its list row, without any window. These
 * cover the size and date texts, the kind label, the badge, main button and menu for each state,
 * and monogram initials, text size, corner radius and colour. They also cover the program file
 * path derived from an app id and the built-in artwork lookup. Every entry comes from one helper
 * with a fixed id and name, so only state, versions, kind and the fields a test sets differ
 * between cases.
 */
#include "gui/cards/card_model.hpp"

#include <gtest/gtest.h>

#include "gui/cards/artwork.hpp"
#include "platform/desktop.hpp"
#include "support/sandbox.hpp"

namespace vantry::gui {
namespace {

namespace fs = std::filesystem;

// Builds an entry with fixed id and name. Only state, installed and newest versions, and kind
// (plugin unless given) vary.
ProductEntry entry(RowState state, std::optional<std::string> installed,
                   std::optional<std::string> newest, Kind kind = Kind::plugin) {
    ProductEntry e;
    e.id = "zz.qel.glass-echo";
    e.name = "Glass Echo";
    e.kind = kind;
    e.state = state;
    e.installed = std::move(installed);
    e.newest = std::move(newest);
    return e;
}

// The unit is chosen on the exact byte count and rounding comes after. 9,990,000 is below 10 MB,
// so it keeps a decimal and reads "10.0 MB". 999,600,000 is below 1 GB, so it stays in MB as "1000
// MB".
TEST(SizeAmount, ThresholdsOnTheExactValueThenRounded) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0 MB"},
        {9'990'000, "10.0 MB"},
        {10'000'000, "10 MB"},
        {999'600'000, "1000 MB"},
        {1'000'000'000, "1.0 GB"},
        {1'234'000'000, "1.2 GB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(size_amount(bytes), text) << bytes;
}

TEST(CardTexts, SizeVersionKindAndDetailsFollowTheEntry) {
    // A product not yet installed reports what it needs, and an installed one reports what it
    // takes on disk.
    auto available = entry(RowState::available, std::nullopt, "1.2.0");
    available.size = 12'000'000;
    EXPECT_EQ(size_text(available), "needs 12 MB");
    EXPECT_EQ(shown_version(available), "1.2.0");

    auto update = entry(RowState::update_available, "1.0.0", "1.2.0");
    update.size = 3'000'000;
    update.released = 1'709'251'200;
    EXPECT_EQ(size_text(update), "3.0 MB on disk");
    EXPECT_EQ(shown_version(update), "1.2.0");  // the newest, for an update
    EXPECT_EQ(card_details(update), "Last updated: 1 Mar 2024 · 3.0 MB on disk");
    EXPECT_EQ(row_details(update), "Plugin · v1.2.0 · updated 1 Mar 2024 · 3.0 MB on disk");

    // With no release date or size, an up-to-date entry has no card details. With neither version
    // known, there is no version to show.
    auto current = entry(RowState::up_to_date, "1.0.0", "1.0.0");
    EXPECT_EQ(shown_version(current), "1.0.0");
    EXPECT_EQ(card_details(current), std::nullopt);
    EXPECT_EQ(shown_version(entry(RowState::up_to_date, std::nullopt, std::nullopt)), std::nullopt);
    // The row names the kind even when it is empty.
    EXPECT_EQ(row_details(entry(RowState::kept, "1.0.0", "2.0.0", Kind::other)), " · v1.0.0");

    // The category only refines a plugin, and only on an exact match: "instruments" falls back to
    // "Plugin", and an app ignores "effect".
    const std::tuple<Kind, std::optional<std::string>, const char*> kinds[] = {
        {Kind::plugin, "instrument", "Instrument"},
        {Kind::plugin, "effect", "Effect"},
        {Kind::plugin, "instruments", "Plugin"},
        {Kind::plugin, std::nullopt, "Plugin"},
        {Kind::app, "effect", "App"},
        {Kind::tool, std::nullopt, "Tool"},
        {Kind::content, std::nullopt, "Sounds"},
        {Kind::other, std::nullopt, ""},
    };
    for (const auto& [kind, category, word] : kinds) {
        auto e = entry(RowState::available, std::nullopt, "1.0.0", kind);
        e.category = category;
        EXPECT_EQ(kind_label(e), word);
    }
}

// The badge, the main button and the menu of each state, with the palette colours they use.
TEST(CardActions, BadgeButtonAndMenuByState) {
    // An app gets the Open button only when kept with a folder set. The last case, an app without
    // a folder, behaves like a plugin.
    auto app_with_folder = [](RowState state) {
        auto e = entry(state, "1.0.0", "1.1.0", Kind::app);
        e.folder = "/apps/Glass Echo";
        return e;
    };
    // Colours are held as pointers to Palette members, so the test checks which palette slot is
    // used rather than a colour value.
    struct Case {
        ProductEntry e;
        const char* badge;
        Colour Palette::*badge_colour;
        const char* button;
        Colour Palette::*label_colour;
        Colour Palette::*fill;
        bool menu;
        bool menu_removes;
    };
    const Case cases[] = {
        {entry(RowState::available, std::nullopt, "1.0.0"), "Available to install",
         &Palette::accent, "Install", &Palette::base, &Palette::text, false, true},
        {entry(RowState::up_to_date, "1.0.0", "1.0.0"), "Installed", &Palette::success, "Remove",
         &Palette::danger, &Palette::surface_alt, true, false},
        {app_with_folder(RowState::update_available), "Update available", &Palette::warning,
         "Update", &Palette::base, &Palette::text, true, true},
        {entry(RowState::kept, "1.0.0", "1.1.0"), "Kept at 1.0.0", &Palette::text_muted, "Remove",
         &Palette::danger, &Palette::surface_alt, true, false},
        {app_with_folder(RowState::kept), "Kept at 1.0.0", &Palette::text_muted, "Open",
         &Palette::base, &Palette::text, true, true},
        {entry(RowState::up_to_date, "1.0.0", "1.0.0", Kind::app), "Installed", &Palette::success,
         "Remove", &Palette::danger, &Palette::surface_alt, true, false},  // an app without folder
    };
    // In every case here, the menu offers removal exactly when the main button is not Remove.
    // Removal is only checked where a menu exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        auto badge = status_badge(c.e);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text, c.badge);
        EXPECT_EQ(badge->colour, c.badge_colour);
        auto look = button_look(main_action(c.e));
        EXPECT_EQ(look.label, c.button);
        EXPECT_EQ(look.label_colour, c.label_colour);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(has_menu(c.e), c.menu);
        if (c.menu) {
            EXPECT_EQ(menu_offers_removal(c.e), c.menu_removes);
        }
    }
}

TEST(Monogram, InitialsSizesAndRadius) {
    const std::pair<const char*, const char*> names[] = {
        {"Glass Echo", "GE"},  {"Tape 12", "T12"},    {"Tape QX7", "TQX"}, {"Tape Echo 12", "T12"},
        {"Organ", "O"},        {"Glass  Echo", "GE"},  // empty words skipped
        {"échos lents", "ÉL"}, {"Tape 1234", "T12"},
    };
    // These cases never give more than three characters. "Tape Echo 12" gives "T12" rather than
    // "TE1", and "é" comes back upper-cased.
    for (auto [name, initials] : names) EXPECT_EQ(tile_initials(name), initials) << name;
    // Two characters get 52 × 0.38 = 19.76 and three get 52 × 0.3 = 15.6. "É" is two bytes but one
    // character, so it is sized as short.
    EXPECT_FLOAT_EQ(monogram_text_size("GE", 52), 19.76f);
    EXPECT_FLOAT_EQ(monogram_text_size("T12", 52), 15.6f);
    EXPECT_FLOAT_EQ(monogram_text_size("É", 52), 19.76f);  // two bytes: still short
    // The radius is 0.22 of the tile, cut down: 34 gives 7.48, so 7. 2000 would give 440, which is
    // capped at 255.
    EXPECT_EQ(tile_corner_radius(52), 11);                 // 11.44 cut to a whole number
    EXPECT_EQ(tile_corner_radius(34), 7);
    EXPECT_EQ(tile_corner_radius(2000), 255);
}

TEST(Monogram, ColourIsTheHashOfTheIdModuloSix) {
    // FNV-1a of the empty text is 2166136261; the finishing steps are checked against a value
    // worked out by hand for it.
    std::uint32_t h = 2166136261u;
    // These steps reproduce the hash's finishing mix applied to the empty-text start value, so
    // monogram_hash("") must match them exactly.
    h ^= h >> 16;
    h *= 2146121005u;
    h ^= h >> 15;
    h *= 2221713035u;
    h ^= h >> 16;
    EXPECT_EQ(monogram_hash(""), h);
    EXPECT_NE(monogram_hash("zz.qel.a"), monogram_hash("zz.qel.b"));
    const Colour Palette::*order[] = {&Palette::accent,     &Palette::tile_blue,
                                      &Palette::tile_red,   &Palette::tile_violet,
                                      &Palette::tile_amber, &Palette::tile_green};
    // The colour is the hash modulo 6, used as an index into this fixed order of six palette
    // members.
    for (const char* id : {"zz.qel.glass-echo", "zz.qel.tape-12", "x"})
        EXPECT_EQ(monogram_colour(id), order[monogram_hash(id) % 6]) << id;
}

TEST(AppProgramFile, IdWithoutItsPrefixesAndNeverOutsideTheFolder) {
    const fs::path folder = "/apps/Sample Manager";
    // Whatever program_file_name adds after a name is taken by dropping the one-character name
    // "x", so the expectations hold on any platform.
    const std::string suffix = fs::path(platform::program_file_name("x")).string().substr(1);
    // Both leading "zz.qel." prefixes are dropped, leaving "x". An id without the prefix is used
    // as it is.
    EXPECT_EQ(app_program_file(folder, "zz.qel.zz.qel.x"), folder / ("x" + suffix));
    EXPECT_EQ(app_program_file(folder, "sample-manager"), folder / ("sample-manager" + suffix));
    // Ids that leave no name, are only dots, contain a slash or backslash, or hold a drive-style
    // colon give no path at all.
    for (const char* id : {"zz.qel.", "zz.qel...", "zz.qel.../evil", "zz.qel.a/b", "a\\b", "c:x"})
        EXPECT_EQ(app_program_file(folder, id), std::nullopt) << id;
}

TEST(Artwork, TheDemoPluginsCarryTheirPicturesAndOthersNone) {
    for (const char* id : {"zz.qel.aurora-synth", "zz.qel.drum-forge", "zz.qel.tape-echo"}) {
        auto png = product_artwork(id);
        ASSERT_TRUE(png) << id;
        // More than eight bytes, so a full PNG signature is present before its second byte is
        // read.
        ASSERT_GT(png->size(), 8u);
        EXPECT_EQ((*png)[1], 'P');  // a PNG signature
    }
    EXPECT_FALSE(product_artwork("zz.qel.sample-manager"));
    // The lookup needs an exact id: one trailing blank finds no picture.
    EXPECT_FALSE(product_artwork("zz.qel.tape-echo "));  // exact ids only
}

}  // namespace
}  // namespace vantry::gui
