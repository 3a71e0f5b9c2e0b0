#pragma once

// The product list as last worked out. Searching, sorting and sectioning every entry on each frame
// costs far more than drawing the few rows on screen, so the result is kept until what it was made
// from changes: the snapshot, the search text, the sort or the filter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/jobs.hpp"

namespace vantry::gui {

enum class SortOrder { Name, Recent };
enum class View { List, Cards };
enum class Filter { All, Installed, NotInstalled };

using EntryRefs = std::vector<const ProductEntry*>;

enum class Section { instruments, effects, plugins, apps, sounds };
inline constexpr Section all_sections[] = {Section::instruments, Section::effects, Section::plugins,
                                           Section::apps, Section::sounds};

// Which snapshot a result was worked out from: the App counts the snapshots it applies; the
// entries' address and count also catch a snapshot changed in place.
struct SnapshotKey {
    std::uint64_t generation = 0;
    const ProductEntry* data = nullptr;
    std::size_t size = 0;
    bool operator==(const SnapshotKey&) const = default;
};

struct ShownSection {
    Section section = Section::instruments;
    EntryRefs members;  // never empty
    // The keys of the card rows at `columns` cards a row, made again when the count changes.
    std::size_t columns = 0;
    std::vector<std::string> row_keys;
};

struct ShownList {
    // What it was made from.
    bool made = false;
    SnapshotKey snapshot;
    std::string search;
    SortOrder sort = SortOrder::Name;
    Filter filter = Filter::All;
    // What it shows.
    std::string summary;
    std::vector<ShownSection> sections;  // in the order of all_sections, empty ones left out
};

}  // namespace vantry::gui
