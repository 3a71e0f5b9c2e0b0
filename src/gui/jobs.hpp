#pragma once

// What the window and its service worker say to each other: the jobs the window asks for and the
// messages the worker answers with, ending every job with a snapshot of the machine and catalogue.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "format.hpp"
#include "index/records.hpp"
#include "installer/status_rows.hpp"
#include "protocol/feedback.hpp"

namespace vantry::gui {

// What the service worker is doing, shown in the status line.
struct Busy {
    std::string text;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> progress;  // (done, total), done from 0
    bool operator==(const Busy&) const = default;
};

// One product as the window shows it.
struct ProductEntry {
    std::string id;
    std::string name;  // display name
    Kind kind = Kind::other;
    std::optional<std::string> category;
    std::optional<std::string> summary;
    RowState state = RowState::not_offered;
    std::optional<std::string> installed;
    std::optional<std::string> newest;
    std::optional<std::uint64_t> size;
    std::optional<std::int64_t> released;         // Unix seconds, only when greater than 0
    std::vector<std::string> formats;             // format words of the release's build
    std::optional<std::string> note;              // "Rooms for …" of a product that serves others
    std::optional<std::filesystem::path> folder;  // an app's first recorded path
    bool operator==(const ProductEntry&) const = default;
};

// The complete picture of the machine and the catalogue after a job.
struct StatusSnapshot {
    std::vector<std::string> missing;
    std::vector<Format> formats;
    std::vector<ProductEntry> entries;
    std::string install_id;
    std::vector<InstalledItem> installed;
    std::optional<std::chrono::system_clock::time_point> last_check;
    bool loaded = false;
    bool index_known = false;
    bool formats_chosen = false;
    bool removed = false;
};

namespace job {
struct Refresh {};
struct SetUp {};
struct Formats {
    std::vector<Format> formats;  // CLAP before VST3
};
struct UpdateAll {};
struct Install {
    std::string id;
};
struct Remove {
    std::string id;
};
struct RemoveEverything {};
}  // namespace job

using Job = std::variant<job::Refresh, job::SetUp, job::Formats, job::UpdateAll, job::Install,
                         job::Remove, job::RemoveEverything>;

namespace message {
struct Busy {
    gui::Busy busy;
};
struct Snapshot {
    StatusSnapshot snapshot;
};
struct Problem {
    std::string text;
};
struct Notice {
    std::string text;
};
struct UpdateReady {
    std::string version;
};
struct Idle {};
}  // namespace message

using WorkerMessage = std::variant<message::Busy, message::Snapshot, message::Problem,
                                   message::Notice, message::UpdateReady, message::Idle>;

// The name the window shows for a product id or index name: "qel-tape-fx-ir" → "Tape FX IR".
std::string display_name(std::string_view text);

}  // namespace vantry::gui
