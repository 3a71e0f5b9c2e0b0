#pragma once

// The product list's rules, apart from drawing: which entries a search, sort and filter keep, the
// sections they fall into, the summary line, and the card grid's arithmetic with its remembered
// row heights.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.hpp"
#include "gui/jobs.hpp"
#include "gui/product_list/shown_list.hpp"

namespace vantry::gui {

std::string_view section_title(Section section);
Section section_of(const ProductEntry& entry);

// The search text as the list compares it: Unicode white space trimmed, lower-cased.
std::string search_query(std::string_view search);
bool name_matches(std::string_view query, const ProductEntry& entry);
EntryRefs filter_search(std::span<const ProductEntry> entries, std::string_view query);
EntryRefs filter_section(const EntryRefs& entries, Section section);

// Stable: `Name` by the names' bytes, `Recent` newest release first, undated last, ties by name.
void sort_entries(EntryRefs& entries, SortOrder order);
EntryRefs apply_filter(const EntryRefs& entries, Filter filter);
// What the list shows: the search's matches, sorted, then filtered.
EntryRefs visible_entries(std::span<const ProductEntry> entries, std::string_view search,
                          SortOrder order, Filter filter);

// "{} of {} installed · {size}" over every entry given (not only the visible ones).
std::string summary_text(std::span<const ProductEntry> entries);

// Brings the list up to date with the entries of `snapshot`, the search, sort and filter; works
// it out again only when one of them changed since.
void refresh_shown_list(ShownList& list, SnapshotKey snapshot,
                        std::span<const ProductEntry> entries, std::string_view search,
                        SortOrder order, Filter filter);

// The card grid of a width: as many columns of at least 300 points with 12-point gaps as fit
// (at least one), the cards sharing the width exactly.
inline constexpr float card_gap = 12;
inline constexpr float min_card_content = 192;
struct Grid {
    std::size_t columns = 1;
    float card_width = 0;
};
Grid card_grid(float available_width);

// The key a row of cards remembers its height under: the ids joined with blanks.
std::string row_key(std::span<const ProductEntry* const> row);
// The keys of a section's rows at `columns` cards a row, made once per column count.
const std::vector<std::string>& row_keys(ShownSection& section, std::size_t columns);
// The height a row is laid out at: the remembered one, never below 192.
float row_height(const std::map<std::string, float>& heights, const std::string& key);

// What a row whose cards measured `measured` asks after being laid out at `height`.
enum class RowCorrection { none, discard, repaint };
RowCorrection row_correction(float measured, float height);

}  // namespace vantry::gui
