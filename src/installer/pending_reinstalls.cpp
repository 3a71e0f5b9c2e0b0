/*
 * Keeps in reinstalls.json under home the plug-ins a format change must still install again,
 * written as an ordered JSON object of format words and product ids. Loading reads the file, or
 * its previous copy when the file is absent, and treats unreadable or malformed content as nothing
 * pending. Saving runs the change-step hook first and then writes atomically. Dropping an id
 * rewrites the list, or clears the file with its companions once the list is empty.
 */
#include "installer/pending_reinstalls.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "atomic_file.hpp"
#include "installer/place.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

// Mirrors the layout on disk, with each format as its word; read_pending turns it into a
// PendingReinstalls.
struct PendingDoc {
    std::vector<std::string> formats;
    std::vector<std::string> products;
};

}  // namespace

namespace json {

template <>
struct Reader<PendingDoc> {
    static Read<PendingDoc> read(const Value& v) {
        PendingDoc out;
        // The label names the struct in the errors a malformed document produces.
        Fields f("struct PendingReinstalls");
        f.required("formats", out.formats).required("products", out.products);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

}  // namespace json

namespace {

// A missing file, invalid JSON or one unknown format word each yield none, so the whole record is
// discarded rather than read in part.
std::optional<PendingReinstalls> read_pending(const fs::path& file) {
    auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    auto doc = json::read_document<PendingDoc>(*text);
    if (!doc) return std::nullopt;
    PendingReinstalls pending;
    for (const auto& word : doc->formats) {
        auto format = format_from_word(word);
        if (!format) return std::nullopt;
        pending.formats.push_back(*format);
    }
    pending.ids = std::move(doc->products);
    return pending;
}

}  // namespace

fs::path pending_reinstalls_path(const fs::path& home) {
    return home / "reinstalls.json";
}

std::optional<PendingReinstalls> load_pending_reinstalls(const fs::path& home) {
    auto file = pending_reinstalls_path(home);
    // When neither the file nor its previous copy exists, reading fails and the result is none.
    if (something_at(file)) return read_pending(file);
    return read_pending(previous_copy(file));
}

Status save_pending_reinstalls(const fs::path& home, const PendingReinstalls& pending) {
    auto file = pending_reinstalls_path(home);
    // A failing hook returns before anything is written, so the earlier file stays as it was.
    if (auto hooked = before_step(ChangeStep::pending, file); !hooked) return hooked;
    nlohmann::ordered_json formats = nlohmann::ordered_json::array();
    for (auto f : pending.formats) formats.push_back(std::string(format_word(f)));
    // Because the JSON is ordered, formats is written before products, in the order pending holds
    // them.
    nlohmann::ordered_json doc = {{"formats", std::move(formats)}, {"products", pending.ids}};
    return save_json_atomically(file, json::pretty(doc));
}

Status drop_pending_reinstall(const fs::path& home, std::string_view id) {
    auto pending = load_pending_reinstalls(home);
    // A missing or unreadable record, or an id not listed, returns success without writing.
    if (!pending || std::find(pending->ids.begin(), pending->ids.end(), id) == pending->ids.end())
        return {};
    // Every occurrence of the id is removed, duplicates included.
    std::erase(pending->ids, std::string(id));
    // Instead of saving an empty list, the record is deleted, so the next load finds nothing
    // pending.
    if (pending->ids.empty()) return clear_pending_reinstalls(home);
    return save_pending_reinstalls(home, *pending);
}

Status clear_pending_reinstalls(const fs::path& home) {
    auto file = pending_reinstalls_path(home);
    // The first deletion that fails stops the loop, leaving the later paths, the file itself last,
    // in place.
    for (const auto& path : {previous_copy(file), platform::temporary_path(file), file}) {
        if (!something_at(path)) continue;
        if (auto removed = platform::remove_tree(path); !removed)
            return fail(Error::io(removed.error(), path_text(path)));
    }
    return {};
}

}  // namespace vantry
