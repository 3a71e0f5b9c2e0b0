/*
 * Builds the status list that the user sees. For each product in the index, status_row joins the
 * product's offered releases with the installation's record to choose a state and a disk size. An
 * installed product's size is measured from its recorded paths with size_of, and an uninstalled
 * one's is estimated from build data with expected_install_size. status_rows collects the rows,
 * and updatable_ids and ids_to_install turn the rows into id lists for batch operations.
 */
#include "installer/status_rows.hpp"

#include <system_error>

#include "index/version_order.hpp"
#include "installation.hpp"
#include "installer/install_build.hpp"
#include "installer/releases.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

std::optional<StatusRow> status_row(const Installation& installation, const Product& product,
                                    std::string_view platform) {
    if (product.kind == Kind::vantry || product.kind == Kind::other) return std::nullopt;
    auto offered = eligible_releases(product, platform);
    StatusRow row;
    row.id = product.id;
    row.name = product.name;
    row.kind = product.kind;
    // Like choose_release, this takes the last offered release in index order.
    if (!offered.empty()) row.newest = offered.back().version->version;

    const auto& installed = installation.state.installed;
    if (auto it = installed.find(product.id); it != installed.end()) {
        const auto& record = it->second;
        row.installed = record.version;
        row.kept = record.kept;
        // Kept wins over any newer release. An update shows only when the offered version compares
        // strictly greater. So an installed version equal to or above the newest, or one with
        // nothing offered, reads as up_to_date.
        if (record.kept)
            row.state = RowState::kept;
        else if (row.newest && compare_versions(*row.newest, record.version) > 0)
            row.state = RowState::update_available;
        else
            row.state = RowState::up_to_date;
        // Measures the recorded paths as they are now; any that are gone add 0.
        std::uint64_t disk = 0;
        for (const auto& path : record.paths) disk += size_of(path);
        row.disk = disk;
    } else if (!offered.empty()) {
        row.state = RowState::available;
        // The estimate is for the release an install would choose: the last offered one.
        row.disk = expected_install_size(installation.state, *offered.back().build);
    } else {
        row.state = RowState::not_offered;
    }
    return row;
}

std::vector<StatusRow> status_rows(const Installation& installation, std::string_view platform) {
    std::vector<StatusRow> rows;
    if (!installation.index) return rows;
    for (const auto& product : installation.index->products)
        if (auto row = status_row(installation, product, platform)) rows.push_back(std::move(*row));
    return rows;
}

Result<std::vector<StatusRow>> status_list(const Installation& installation,
                                           std::string_view platform) {
    if (!installation.index) return fail(Error::no_index());
    return status_rows(installation, platform);
}

std::optional<std::uint64_t> expected_install_size(const State& state, const Build& build) {
    if (build.parts.empty()) {
        // A build without parts gives its own figure, where 0 means unknown.
        if (build.installed == 0) return std::nullopt;
        return build.installed;
    }
    // Only parts fetched for the chosen formats count. One counted part with an installed size of
    // 0 makes the whole total unknown instead of too small. For example, counted parts of 10 and 0
    // give none, not 10.
    auto words = format_words(chosen_formats(state));
    std::uint64_t total = 0;
    for (const auto& part : build.parts) {
        if (!part_is_fetched(part, words)) continue;
        if (part.installed == 0) return std::nullopt;
        total += part.installed;
    }
    return total;
}

std::uint64_t size_of(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    // A path that is missing or cannot be examined counts 0. This keeps the sum over the recorded
    // paths from failing.
    if (ec || status.type() == fs::file_type::not_found) return 0;
    if (status.type() == fs::file_type::symlink) {
        auto target = fs::read_symlink(path, ec);
        // A link counts as the length of its target's text and is never followed. For example, a
        // link to "lib/a.so" counts 8.
        return ec ? 0 : target.native().size();
    }
    if (status.type() != fs::file_type::directory) {
        auto size = fs::file_size(path, ec);
        return ec ? 0 : size;
    }
    std::uint64_t total = 0;
    // A folder adds nothing for itself, only the sum of its entries. A folder that cannot be
    // listed counts 0.
    if (auto entries = platform::list_folder(path))
        for (const auto& entry : *entries) total += size_of(entry);
    return total;
}

std::vector<std::string> updatable_ids(const std::vector<StatusRow>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows)
        if (row.state == RowState::update_available) ids.push_back(row.id);
    return ids;
}

std::vector<std::string> ids_to_install(const std::vector<StatusRow>& rows) {
    std::vector<std::string> ids;
    // Kept, up_to_date and not_offered rows are left out, so a kept product is never installed
    // over.
    for (const auto& row : rows)
        if (row.state == RowState::update_available || row.state == RowState::available)
            ids.push_back(row.id);
    return ids;
}

}  // namespace vantry
