/*
 * Works out what the product list shows from the snapshot's entries. The search text is trimmed
 * and lower-cased, then matched against lower-cased names. The matches are stably sorted, filtered
 * by install state and split into sections in `all_sections` order. refresh_shown_list caches that
 * result in a ShownList and redoes it only when the snapshot key, search, sort or filter changed.
 * The card-grid helpers derive the column count from a width, cache a section's row keys per
 * column count, and decide from a row's measured height whether the frame must be discarded or
 * repainted.
 */
#include "gui/product_list/list_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/cards/card_model.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point of the well-formed UTF-8 character at `at` and its length; a stray byte
// counts as one character that is not white space.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    // The sequence length comes from the lead byte: for example 0xE2 gives 3, and a continuation
    // byte (0x80–0xBF) gives 0.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    // A continuation byte as lead or a sequence cut off by the end of the text yields U+FFFD for
    // one byte; U+FFFD is not white space, so trimming stops there.
    if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
    // The lead keeps its low 7 − length bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For
    // example E3 80 80 gives 3, then 0xC0, then 0x3000, the ideographic space.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Only one byte is consumed here, so the byte that broke the sequence is decoded on its
        // own next.
        if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        auto [c, length] = decode(text, 0);
        if (!is_white_space(c)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // The loop backs up over at most three continuation bytes. For "a" C2 A0, start goes from
        // 2 to 1 and decodes U+00A0 of length 2, which ends exactly at the text's end and is
        // trimmed.
        std::size_t start = text.size() - 1;  // back to the lead byte of the last character
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               text.size() - start < 4)
            --start;
        auto [c, length] = decode(text, start);
        // When the decoded character does not end at the text's end, the last bytes are a broken
        // sequence; they are left in place.
        if (start + length != text.size() || !is_white_space(c)) break;
        text.remove_suffix(length);
    }
    return text;
}

// The names are compared as plain `<`, with no case folding.
bool name_before(const ProductEntry* a, const ProductEntry* b) {
    return a->name < b->name;
}

}  // namespace

// Section::sounds and any value not listed fall to "Sounds".
std::string_view section_title(Section section) {
    switch (section) {
        case Section::instruments:
            return "Instruments";
        case Section::effects:
            return "Effects";
        case Section::plugins:
            return "Plugins";
        case Section::apps:
            return "Apps";
        default:
            return "Sounds";
    }
}

// Plugins are split by an exact category string; app and tool share the apps section; every other
// kind goes to sounds.
Section section_of(const ProductEntry& entry) {
    switch (entry.kind) {
        case Kind::plugin:
            if (entry.category == "instrument") return Section::instruments;
            if (entry.category == "effect") return Section::effects;
            return Section::plugins;
        case Kind::app:
        case Kind::tool:
            return Section::apps;
        default:
            return Section::sounds;
    }
}

std::string search_query(std::string_view search) {
    return lower_case(trim(search));
}

// `query` must already come from search_query, since only the name is lower-cased here; an empty
// query matches every entry.
bool name_matches(std::string_view query, const ProductEntry& entry) {
    return query.empty() || lower_case(entry.name).find(query) != std::string::npos;
}

// The refs point into the span's storage, so they hold only while those entries stay where they
// are.
EntryRefs filter_search(std::span<const ProductEntry> entries, std::string_view query) {
    EntryRefs out;
    for (const auto& entry : entries)
        if (name_matches(query, entry)) out.push_back(&entry);
    return out;
}

EntryRefs filter_section(const EntryRefs& entries, Section section) {
    EntryRefs out;
    for (const auto* entry : entries)
        if (section_of(*entry) == section) out.push_back(entry);
    return out;
}

void sort_entries(EntryRefs& entries, SortOrder order) {
    if (order == SortOrder::Name) {
        std::stable_sort(entries.begin(), entries.end(), name_before);
        return;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
        if (a->released != b->released) {
            // With exactly one date present, the dated entry goes first. For releases 5, none and
            // 9 the order is 9, 5, none.
            if (!a->released || !b->released) return a->released.has_value();
            return *a->released > *b->released;
        }
        return name_before(a, b);
    });
}

EntryRefs apply_filter(const EntryRefs& entries, Filter filter) {
    // Installed keeps entries with an `installed` value; any other non-All filter keeps those
    // without one. The input order is kept either way.
    if (filter == Filter::All) return entries;
    EntryRefs out;
    for (const auto* entry : entries)
        if (entry->installed.has_value() == (filter == Filter::Installed)) out.push_back(entry);
    return out;
}

EntryRefs visible_entries(std::span<const ProductEntry> entries, std::string_view search,
                          SortOrder order, Filter filter) {
    // Filtering after sorting keeps the sorted order, since apply_filter only drops entries.
    EntryRefs matches = filter_search(entries, search_query(search));
    sort_entries(matches, order);
    return apply_filter(matches, filter);
}

std::string summary_text(std::span<const ProductEntry> entries) {
    std::size_t installed = 0;
    std::uint64_t bytes = 0;
    for (const auto& entry : entries) {
        if (!entry.installed) continue;
        ++installed;
        // An installed entry without a size adds 0. When the total is 0 the size part is left off,
        // e.g. "2 of 5 installed".
        bytes += entry.size.value_or(0);
    }
    if (bytes > 0)
        return fmt::format("{} of {} installed · {}", installed, entries.size(),
                           size_amount(bytes));
    return fmt::format("{} of {} installed", installed, entries.size());
}

void refresh_shown_list(ShownList& list, SnapshotKey snapshot,
                        std::span<const ProductEntry> entries, std::string_view search,
                        SortOrder order, Filter filter) {
    if (list.made && list.snapshot == snapshot && list.search == search && list.sort == order &&
        list.filter == filter)
        return;
    // The summary depends on the entries alone, so a search, sort or filter change reuses it. A
    // change of entries must therefore come with a new snapshot key.
    const bool new_entries = !list.made || list.snapshot != snapshot;
    list.made = true;
    list.snapshot = snapshot;
    list.search = search;
    list.sort = order;
    list.filter = filter;
    if (new_entries) list.summary = summary_text(entries);
    const EntryRefs visible = visible_entries(entries, search, order, filter);
    // Sections are rebuilt in `all_sections` order and empty ones are dropped, so `sections` is
    // empty when nothing is visible.
    list.sections.clear();
    for (Section section : all_sections) {
        EntryRefs members = filter_section(visible, section);
        if (members.empty()) continue;
        ShownSection& shown = list.sections.emplace_back();
        shown.section = section;
        shown.members = std::move(members);
    }
}

Grid card_grid(float available_width) {
    // Each column but the last needs 300 points plus a 12-point gap, so one gap is added before
    // dividing by 312. A width of 948 gives floor(960 / 312) = 3 columns of (948 − 24) / 3 = 308.
    const double fit = std::floor((double(available_width) + card_gap) / 312.0);
    std::size_t columns = 0;
    // A NaN width or one under 300 ends at one column of the whole width. A huge width is capped
    // before the cast.
    if (std::isnan(fit) || fit <= 0)
        columns = 0;
    else if (fit >= double(std::numeric_limits<std::uint32_t>::max()))
        columns = std::numeric_limits<std::uint32_t>::max();
    else
        columns = static_cast<std::size_t>(fit);
    columns = std::max<std::size_t>(columns, 1);
    const float width = (available_width - card_gap * float(columns - 1)) / float(columns);
    return {columns, width};
}

std::string row_key(std::span<const ProductEntry* const> row) {
    std::string key;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) key += ' ';
        key += row[i]->id;
    }
    return key;
}

// The cache is checked against the column count only, so it holds only while `members` is
// unchanged since it was filled. With 7 members at 3 columns the rows hold 3, 3 and 1 cards.
const std::vector<std::string>& row_keys(ShownSection& section, std::size_t columns) {
    if (section.columns == columns) return section.row_keys;
    const EntryRefs& members = section.members;
    section.columns = columns;
    section.row_keys.clear();
    for (std::size_t first = 0; first < members.size(); first += columns) {
        section.row_keys.push_back(row_key(std::span<const ProductEntry* const>(
            members.data() + first, std::min(columns, members.size() - first))));
    }
    return section.row_keys;
}

float row_height(const std::map<std::string, float>& heights, const std::string& key) {
    auto it = heights.find(key);
    // An unknown key, or a stored height below 192 (a row that measured 0), lays out at 192.
    return it == heights.end() ? min_card_content : std::max(it->second, min_card_content);
}

RowCorrection row_correction(float measured, float height) {
    // Content more than half a point taller than the laid-out height means the row overflowed.
    if (measured > height + 0.5f) return RowCorrection::discard;
    // Content shorter than the height by more than half a point, counting the 192 floor, means the
    // row can shrink. For height 250, measured 200 asks a repaint, 260 a discard, and 249.8
    // nothing.
    if (std::abs(std::max(measured, min_card_content) - height) > 0.5f)
        return RowCorrection::repaint;
    return RowCorrection::none;
}

}  // namespace vantry::gui
