/*
 * Checks the product list's pure helpers: how a query is normalised and matched, how entries are
 * sorted and filtered, how a kind and category pick a section, the summary line, card grid columns
 * and remembered row heights. named builds plugin entries whose state follows from whether an
 * installed version is given, and ids turns entry references into their ids for comparison.
 */
#include "gui/product_list/list_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantry::gui {
namespace {

// Kind is always plugin, so a test needing another kind sets it afterwards; an installed version
// makes the state up_to_date, otherwise available.
ProductEntry named(std::string id, std::string name, std::optional<std::int64_t> released = {},
                   std::optional<std::string> installed = {}) {
    ProductEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.kind = Kind::plugin;
    e.released = released;
    e.installed = std::move(installed);
    e.state = e.installed ? RowState::up_to_date : RowState::available;
    return e;
}

// The references point into the entries vector, which must outlive them.
std::vector<std::string> ids(const EntryRefs& refs) {
    std::vector<std::string> out;
    for (const auto* e : refs) out.push_back(e->id);
    return out;
}

using Ids = std::vector<std::string>;

TEST(ProductListSearch, TrimsLowerCasesAndMatchesSubstrings) {
    const std::vector<ProductEntry> entries{named("a", "Tape Delay"), named("b", "Glass Echo"),
                                            named("c", "DELAY Line"), named("d", "Ünder Delay")};
    // Tab, no-break space and ideographic space are trimmed from both ends along with ordinary
    // blanks, and what is left is lower-cased.
    EXPECT_EQ(search_query(" \t DeLay\u00a0\u3000 "), "delay");
    EXPECT_EQ(ids(filter_search(entries, search_query("  DeLay "))), (Ids{"a", "c", "d"}));
    // Lower-casing reaches beyond ASCII: Ünder matches ün.
    EXPECT_EQ(ids(filter_search(entries, search_query("ün"))), (Ids{"d"}));
    // A query that trims to nothing keeps every entry.
    EXPECT_EQ(ids(filter_search(entries, search_query(" \u2003 "))), (Ids{"a", "b", "c", "d"}));
    // The query is one substring, not separate words, so "echo delay" matches no name.
    EXPECT_EQ(ids(filter_search(entries, search_query("echo delay"))), Ids{});
}

TEST(ProductListSort, NameByBytesAndRecentNewestFirst) {
    // Recent order traced: 4 at 300 comes first, then 3 and 1 share 100 and go by name (Alto
    // before banjo), then the undated 5 and 2 in snapshot order.
    const std::vector<ProductEntry> entries{
        named("1", "banjo", 100), named("2", "Zither", std::nullopt), named("3", "Alto", 100),
        named("4", "Alto", 300),  named("5", "Cello", std::nullopt),
    };
    // Capitals before small letters; equal names keep the snapshot's order.
    EXPECT_EQ(ids(visible_entries(entries, "", SortOrder::Name, Filter::All)),
              (Ids{"3", "4", "5", "2", "1"}));
    // Dated entries newest first, ties by name; undated last whatever their names.
    EXPECT_EQ(ids(visible_entries(entries, "", SortOrder::Recent, Filter::All)),
              (Ids{"4", "3", "1", "5", "2"}));
}

TEST(ProductListFilter, InstalledNotInstalledAndSections) {
    std::vector<ProductEntry> entries{named("p", "Pad", {}, "1.0"), named("q", "Quill")};
    EXPECT_EQ(ids(visible_entries(entries, "", SortOrder::Name, Filter::Installed)), Ids{"p"});
    EXPECT_EQ(ids(visible_entries(entries, "", SortOrder::Name, Filter::NotInstalled)), Ids{"q"});

    struct Case {
        Kind kind;
        std::optional<std::string> category;
        Section section;
    };
    // Only the exact lower-case categories instrument and effect split plugins; a plural,
    // capitalised or absent one leaves them in plugins, and the other kinds ignore the category.
    const Case cases[] = {
        {Kind::plugin, "instrument", Section::instruments},
        {Kind::plugin, "effect", Section::effects},
        {Kind::plugin, "instruments", Section::plugins},
        {Kind::plugin, "Effect", Section::plugins},
        {Kind::plugin, std::nullopt, Section::plugins},
        {Kind::app, "instrument", Section::apps},
        {Kind::tool, "effect", Section::apps},
        {Kind::content, "instrument", Section::sounds},
        {Kind::other, std::nullopt, Section::sounds},
    };
    for (const auto& c : cases) {
        ProductEntry e = named("x", "X");
        e.kind = c.kind;
        e.category = c.category;
        // The failure message shows the category, or - when there is none.
        EXPECT_EQ(section_of(e), c.section) << c.category.value_or("-");
    }
}

TEST(ProductListSummary, CountsEveryEntryAndSumsInstalledSizes) {
    EXPECT_EQ(summary_text({}), "0 of 0 installed");
    std::vector<ProductEntry> entries{named("a", "A", {}, "1"), named("b", "B"),
                                      named("c", "C", {}, "2")};
    EXPECT_EQ(summary_text(entries), "2 of 3 installed");  // no installed size known
    entries[0].size = 1'000'000'000;
    entries[1].size = 5'000'000'000;  // not installed: not counted
    entries[2].size = 234'000'000;
    // 1,000,000,000 + 234,000,000 bytes make 1.234 GB, shown with one decimal as 1.2 GB.
    EXPECT_EQ(summary_text(entries), "2 of 3 installed · 1.2 GB");
}

TEST(CardGrid, ColumnsOfAtLeast300PointsFillTheWidth) {
    struct Case {
        float width;
        std::size_t columns;
        float card;
    };
    // The cases fit a 12-point gap between cards: 612 = 2·300 + 12 gives two cards of 300, and 936
    // gives three of (936 − 24) / 3 = 304. Widths under 300, zero or negative give one card as
    // wide as the width itself.
    const Case cases[] = {
        {300, 1, 300}, {611, 1, 611}, {612, 2, 300}, {936, 3, 304},
        {100, 1, 100}, {0, 1, 0},     {-50, 1, -50},
    };
    for (const auto& c : cases) {
        const Grid grid = card_grid(c.width);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(grid.card_width, c.card) << c.width;
    }
    // NaN still yields one column.
    EXPECT_EQ(card_grid(std::numeric_limits<float>::quiet_NaN()).columns, 1u);
}

TEST(CardGrid, RowHeightsAreRememberedByTheirProducts) {
    const std::vector<ProductEntry> entries{named("a", "A"), named("b", "B")};
    const EntryRefs row{&entries[0], &entries[1]};
    // The key joins the row's product ids with single spaces.
    EXPECT_EQ(row_key(row), "a b");
    std::map<std::string, float> heights;
    // A row with no stored height lays out at the 192 minimum.
    EXPECT_EQ(row_height(heights, "a b"), 192);
    heights["a b"] = 250;
    EXPECT_EQ(row_height(heights, "a b"), 250);
    heights["a b"] = 120;  // stored unclamped, laid out at no less than 192
    EXPECT_EQ(row_height(heights, "a b"), 192);

    // The measured height comes first and the laid-out one second; a measure 0.4 points over gives
    // no correction.
    EXPECT_EQ(row_correction(250, 192), RowCorrection::discard);  // grows within the frame
    EXPECT_EQ(row_correction(192.4f, 192), RowCorrection::none);
    EXPECT_EQ(row_correction(150, 192), RowCorrection::none);     // never below 192
    EXPECT_EQ(row_correction(200, 250), RowCorrection::repaint);  // shrinks on the next frame
}

}  // namespace
}  // namespace vantry::gui
