#include "installer/self_update.hpp"

#include <fmt/format.h>

#include <system_error>

#include "index/version_order.hpp"
#include "installation.hpp"
#include "installer/download.hpp"
#include "installer/journal.hpp"
#include "installer/own_name.hpp"
#include "installer/place.hpp"
#include "installer/unpack.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

std::optional<OwnUpdate> newest_own_version(const Installation& installation,
                                            std::string_view platform, std::string_view current) {
    if (!installation.index) return std::nullopt;
    const Product* own = nullptr;
    for (const auto& product : installation.index->products) {
        if (product.id == own_product_id) {
            own = &product;
            break;
        }
    }
    if (!own) return std::nullopt;

    const Version* best = nullptr;
    const Build* best_build = nullptr;
    for (const auto& version : own->versions) {
        if (version.channel == Channel::other) continue;
        if (compare_versions(version.version, current) <= 0) continue;
        const Build* build = build_for_platform(version, platform);
        if (!build) continue;
        if (!best || compare_versions(version.version, best->version) >= 0) {
            best = &version;
            best_build = build;
        }
    }
    if (!best) return std::nullopt;
    return OwnUpdate{*best, *best_build};
}

namespace {

// Puts the new program file in place through the journal, so that a run stopped between moving
// the old file aside and moving the new one in gets the old one back at its next start.
Status replace_program(Installation& installation, const fs::path& program,
                       const fs::path& target) {
    // On disk before it takes the name: a power cut must not leave a program of zeros there.
    if (auto hooked = before_step(ChangeStep::flush, program); !hooked) return hooked;
    if (auto flushed = platform::flush_file(program); !flushed)
        return fail(io_error_at(target, flushed.error()));
    Journal journal;
    bool replaces = something_at(target);
    if (replaces) {
        if (auto cleared = clear_backup(target); !cleared) return cleared;
    }
    journal.placements.push_back({target, replaces});
    if (auto begun = begin_change(installation.paths, journal); !begun) return begun;
    if (auto placed = place_planned(journal, {program}); !placed) {
        (void)end_change(installation.paths);
        return placed;
    }
    // The running program's backup cannot be deleted yet; the next start's housekeeping does.
    (void)finish_change(installation.paths, journal);
    (void)end_change(installation.paths);
    return {};
}

}  // namespace

Result<std::optional<Change>> self_update(Installation& installation, const fs::path& target,
                                          std::string_view platform, std::string_view current) {
    auto update = newest_own_version(installation, platform, current);
    if (!update) return std::optional<Change>();

    auto file_name = target.filename();
    if (file_name.empty()) return fail(Error::archive("the vantry's program has no name"));

    const auto& version = update->version.version;
    // A version text may hold anything after its '-': it names the staging folder only when it
    // makes one plain name there.
    auto staging =
        own_place(installation.paths.home / "staging", "qel-vantry-" + version, "qel-vantry");
    remove_path(staging);

    auto outcome = [&]() -> Status {
        const auto& build = update->build;
        auto downloaded = download_archive(installation, {build.file, build.size, build.sha256});
        if (!downloaded) return fail(downloaded.error());
        auto unpacked = unpack_archive(*downloaded, staging, platform::AfterReading::discarded);
        remove_path(*downloaded);
        if (!unpacked) return unpacked;

        auto program = single_root(staging) / file_name;
        std::error_code ec;
        auto status = fs::status(program, ec);
        if (ec || !fs::exists(status) || fs::is_directory(status))
            return fail(Error::archive(
                fmt::format("QEL Vantry {} holds no {}", version, path_text(file_name))));
        return replace_program(installation, program, target);
    }();

    remove_path(staging);
    if (!outcome) return fail(outcome.error());
    return std::optional<Change>(
        Change{std::string(own_product_id), "qel-vantry", std::string(current), version});
}

}  // namespace vantry
