#include "installer/place.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "path_text.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

thread_local ChangeStepHook step_hook;

}  // namespace

bool something_at(const fs::path& path) {
    auto there = platform::exists(path);
    return there && *there;
}

ChangeStepHook set_change_step_hook(ChangeStepHook hook) {
    return std::exchange(step_hook, std::move(hook));
}

Status before_step(ChangeStep step, const fs::path& path) {
    if (step_hook) return step_hook(step, path);
    return {};
}

fs::path incoming_name(const fs::path& path) {
    fs::path incoming = path;
    incoming += ".qel-new";
    return incoming;
}

fs::path leftover_name(const fs::path& path) {
    fs::path backup = path;
    backup += ".qel-old";
    return backup;
}

Error io_error_at(const fs::path& path, IoError error) {
    return Error::io(std::move(error), path_text(path));
}

IoError io_error_of(const std::error_code& code) {
    if (!code) return IoError::other("unknown error");
    return IoError::from_error_code(code);
}

void remove_path(const fs::path& path) {
    // Links inside are removed themselves, never followed.
    (void)platform::remove_tree(path);
}

IoResult<void> copy_tree(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        fs::create_directories(destination, ec);
        if (ec) return std::unexpected(io_error_of(ec));
        auto entries = platform::list_folder(source);
        if (!entries) return std::unexpected(entries.error());
        for (const auto& entry : *entries) {
            auto copied = copy_tree(entry, destination / entry.filename());
            if (!copied) return copied;
        }
        return {};
    }
    return platform::copy_file(source, destination);
}

Status clear_backup(const fs::path& destination) {
    auto backup = leftover_name(destination);
    if (!something_at(backup)) return {};
    if (auto removed = platform::remove_tree(backup); !removed)
        return fail(io_error_at(destination, removed.error()));
    return {};
}

namespace {

// Brings the source beside the destination under its incoming name: a rename within the volume,
// else a copy. A kill in the middle of a copy leaves it under the incoming name, never under the
// real one.
Status bring_beside(const fs::path& source, const fs::path& destination) {
    auto incoming = incoming_name(destination);
    remove_path(incoming);
    Status renamed = before_step(ChangeStep::move_beside, destination);
    if (renamed && platform::rename_replace(source, incoming)) return {};
    // A rename refused (across volumes, or as the hook's I/O failure stands for) is a copy.
    if (!renamed && !renamed.error().is<Error::Io>()) return renamed;
    if (auto hooked = before_step(ChangeStep::copy, destination); !hooked) return hooked;
    if (auto copied = copy_tree(source, incoming); !copied) {
        remove_path(incoming);
        return fail(io_error_at(destination, copied.error()));
    }
    remove_path(source);
    return {};
}

}  // namespace

Status move_into_place(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    auto parent = destination.parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return fail(io_error_at(parent, io_error_of(ec)));
    }

    // The new entry stands ready beside the old one first, so that the destination is absent
    // only between two renames.
    bool replaced = something_at(destination);
    Status moved = bring_beside(source, destination);
    if (moved && replaced) moved = move_aside(destination);
    if (moved) moved = before_step(ChangeStep::move_in, destination);
    if (moved) {
        if (auto in = platform::rename_replace(incoming_name(destination), destination); !in)
            moved = fail(io_error_at(destination, in.error()));
    }
    if (!moved) put_back(destination, replaced);
    return moved;
}

Status move_aside(const fs::path& destination) {
    if (auto hooked = before_step(ChangeStep::move_aside, destination); !hooked) return hooked;
    if (auto aside = platform::rename_replace(destination, leftover_name(destination)); !aside)
        return fail(io_error_at(destination, aside.error()));
    return {};
}

void put_back(const fs::path& destination, bool replaced) {
    remove_path(incoming_name(destination));
    auto backup = leftover_name(destination);
    if (replaced && something_at(backup)) {
        // A file is replaced in one move; a folder in the way has to go first.
        if (platform::rename_replace(backup, destination)) return;
        remove_path(destination);
        (void)platform::rename_replace(backup, destination);
    } else if (!replaced) {
        remove_path(destination);
    }
}

Status put_in_place(const fs::path& source, const fs::path& destination) {
    (void)clear_backup(destination);  // a stale backup of an earlier run
    if (auto moved = move_into_place(source, destination); !moved) return moved;
    auto backup = leftover_name(destination);
    if (something_at(backup)) remove_path(backup);  // an entry still in use stays for the sweep
    return {};
}

IoResult<std::vector<fs::path>> sorted_listing(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (entries) std::sort(entries->begin(), entries->end());
    return entries;
}

IoResult<void> collect_files(const fs::path& folder, std::vector<fs::path>& files) {
    auto entries = sorted_listing(folder);
    if (!entries) return std::unexpected(entries.error());
    for (const auto& entry : *entries) {
        std::error_code kind_ec;
        if (fs::is_directory(entry, kind_ec)) {
            auto walked = collect_files(entry, files);
            if (!walked) return walked;
        } else {
            files.push_back(entry);
        }
    }
    return {};
}

fs::path single_root(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (!entries || entries->size() != 1) return folder;
    std::error_code ec;
    return fs::is_directory(entries->front(), ec) ? entries->front() : folder;
}

}  // namespace vantry
