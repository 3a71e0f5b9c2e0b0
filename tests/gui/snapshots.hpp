#pragma once

// Snapshots the screen tests hand the App as if the service worker had sent them.

#include <algorithm>
#include <string>
#include <vector>

#include "gui/harness.hpp"
#include "gui/jobs.hpp"

namespace vantry::gui::testing {

inline ProductEntry product(std::string id, std::string name, RowState state,
                            std::optional<std::string> installed = {},
                            std::optional<std::string> newest = "1.0.0", Kind kind = Kind::plugin) {
    ProductEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.kind = kind;
    e.state = state;
    e.installed = std::move(installed);
    e.newest = std::move(newest);
    return e;
}

// Set up, connected, formats chosen: the product list shows.
inline StatusSnapshot ready_snapshot(std::vector<ProductEntry> entries = {}) {
    StatusSnapshot s;
    s.loaded = true;
    s.index_known = true;
    s.formats_chosen = true;
    s.formats = {Format::clap, Format::vst3};
    s.install_id = "install-1";
    s.entries = std::move(entries);
    return s;
}

// The worker's end of a job: the snapshot, then idle; applied by one frame.
inline void deliver(Harness& h, StatusSnapshot snapshot) {
    h.worker().send(message::Snapshot{std::move(snapshot)});
    h.worker().send(message::Idle{});
    h.frame();
}

inline bool shows(const Harness& h, std::string_view text) {
    auto texts = h.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace vantry::gui::testing
