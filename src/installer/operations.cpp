/*
 * Turns install, remove and update requests into changes of one Installation. Installing looks up
 * the product and its release in the index and hands the build to install_build. Removing takes
 * the record out of the in-memory state, writes the journal, saves the state and only then deletes
 * files. install_products and remove_products continue with the content products that serve the
 * first product, or that no longer serve any installed product. Every multi-product operation
 * stops at its first failure, and the changes made before it are not returned.
 */
#include "installer/operations.hpp"

#include <algorithm>

#include "installation.hpp"
#include "installer/formats_change.hpp"
#include "installer/install_build.hpp"
#include "installer/journal.hpp"
#include "installer/status_rows.hpp"

namespace vantry {

Result<Change> install_release(Installation& installation, std::string_view text,
                               const std::optional<std::string>& version,
                               std::string_view platform) {
    auto product = find_product(installation, text);
    if (!product) return fail(product.error());
    // With no version given, choose_release picks the newest release offered for the platform.
    auto release = choose_release(**product, version, platform);
    if (!release) return fail(release.error());
    // The last argument is whether a version was named; the header's rule that such an install is
    // kept rests on it.
    return install_build(installation, **product, *release->version, *release->build,
                         version.has_value());
}

std::vector<std::string> content_serving(const Installation& installation, std::string_view id) {
    std::vector<std::string> ids;
    // Without an index nothing is known to serve the product, so the list is empty.
    if (!installation.index) return ids;
    for (const auto& product : installation.index->products) {
        if (product.kind != Kind::content) continue;
        if (std::find(product.serves.begin(), product.serves.end(), id) != product.serves.end())
            ids.push_back(product.id);
    }
    return ids;
}

std::vector<std::string> orphaned_content(const Installation& installation) {
    std::vector<std::string> ids;
    if (!installation.index) return ids;
    const auto& installed = installation.state.installed;
    for (const auto& product : installation.index->products) {
        // Content with an empty serves list is never orphaned. Content serving {A, B} is orphaned
        // only when neither A nor B is installed.
        if (product.kind != Kind::content || product.serves.empty()) continue;
        if (!installed.contains(product.id)) continue;
        bool serves_installed = std::any_of(product.serves.begin(), product.serves.end(),
                                            [&](const auto& id) { return installed.contains(id); });
        if (!serves_installed) ids.push_back(product.id);
    }
    return ids;
}

Result<std::vector<Change>> install_products(Installation& installation, std::string_view text,
                                             std::string_view platform) {
    auto first = install_release(installation, text, std::nullopt, platform);
    if (!first) return fail(first.error());
    std::vector<Change> changes{*first};
    std::vector<std::string> missing;
    // The list is a temporary, so its ids can be moved out. It is taken after the first install,
    // so content that install brought in is skipped.
    for (auto& id : content_serving(installation, first->id))
        if (!installation.state.installed.contains(id)) missing.push_back(std::move(id));
    for (const auto& id : missing) {
        auto change = install_release(installation, id, std::nullopt, platform);
        if (!change) return fail(change.error());
        changes.push_back(*change);
    }
    return changes;
}

namespace {

// The key of the record a removal names: the product's id when the index knows the text,
// otherwise the text itself, as typed.
std::string removal_key(const Installation& installation, std::string_view text) {
    // A lookup failure is not an error here: it only means the typed text is used as the key.
    if (auto product = find_product(installation, text)) return (*product)->id;
    return std::string(text);
}

}  // namespace

Result<Change> remove_product(Installation& installation, std::string_view text) {
    const auto key = removal_key(installation, text);

    auto& installed = installation.state.installed;
    auto it = installed.find(key);
    // A product with no record fails, even when files of it are still on disk.
    if (it == installed.end())
        return fail(Error::no_product(std::string(text) + " (not installed)"));
    // The record is moved out before it is erased, so it can be restored if saving fails and used
    // to report the removed version.
    Installed record = std::move(it->second);
    installed.erase(it);

    // Paths outside the folders managed now are never deleted: they stay recorded, and so does
    // the product with them.
    auto kept_outside = paths_kept_outside(installation, key, record.paths);
    std::optional<Installed> left;
    if (!kept_outside.empty()) {
        // Version and kept flag stay as they were; only the paths outside the managed folders
        // remain recorded.
        left = Installed{record.version, record.kept, kept_outside};
        installed[key] = *left;
    }

    // The record goes before the files do: a run stopped in between finishes the deletion at its
    // next start instead of leaving files that state.json still lists as installed.
    Journal journal;
    // The journal holds the record as state.json will keep it (left, none when fully removed) and
    // the record before the change.
    journal.records.push_back({key, left, record});
    journal.removals = paths_to_remove(installation, key, record.paths);
    Status recorded = begin_change(installation.paths, journal);
    if (recorded) {
        recorded = record_change(installation);
        // The state could not be saved, so the journal is deleted to keep the next start from
        // acting on it; a failure there is ignored.
        if (!recorded) (void)end_change(installation.paths);
    }
    if (!recorded) {
        // Restores the in-memory state to what state.json still holds, so the two agree after any
        // failure.
        installed[key] = std::move(record);
        return fail(recorded.error());
    }
    // The paths close_change could not delete, joined by left_paths with those kept outside,
    // become change.left.
    auto not_deleted = close_change(installation, journal);
    Change change{key, short_id(key), record.version, std::nullopt,
                  left_paths(kept_outside, not_deleted)};
    // A path left in place keeps the product recorded with it: it is not removed.
    change.reported = change.left.empty();
    return change;
}

Result<std::vector<Change>> remove_products(Installation& installation, std::string_view text) {
    auto first = remove_product(installation, text);
    if (!first) return fail(first.error());
    std::vector<Change> changes{*first};
    // The orphan list is computed once, after the first removal has taken its record away.
    for (const auto& id : orphaned_content(installation)) {
        auto change = remove_product(installation, id);
        if (!change) return fail(change.error());
        changes.push_back(*change);
    }
    return changes;
}

Result<std::vector<Change>> remove_all_products(Installation& installation) {
    std::vector<std::string> ids;
    // The ids are copied first because each removal erases, and may add back, entries of the map
    // being walked.
    for (const auto& [id, record] : installation.state.installed) ids.push_back(id);
    std::vector<Change> changes;
    for (const auto& id : ids) {
        auto change = remove_product(installation, id);
        if (!change) return fail(change.error());
        changes.push_back(*change);
    }
    return changes;
}

Result<UpdateReport> update_installed(Installation& installation, std::string_view platform) {
    // Without an index nothing can be found to update, so the run fails before any change.
    if (!installation.index) return fail(Error::no_index());
    UpdateReport report;
    for (const auto& id : updatable_ids(status_rows(installation, platform))) {
        auto change = install_release(installation, id, std::nullopt, platform);
        if (!change) return fail(change.error());
        report.changes.push_back(*change);
    }
    // A format addition that stopped part-way is finished here too, as far as it can be.
    auto reinstalled = complete_pending_reinstalls(installation, report.changes, platform);
    report.changes.insert(report.changes.end(), reinstalled.changes.begin(),
                          reinstalled.changes.end());
    report.unfinished = std::move(reinstalled.failure);
    return report;
}

// With no unfinished failure the result is the left-in-place status, success or not. With both
// failures the messages are joined as "left; unfinished".
Status update_outcome(const UpdateReport& report) {
    auto left = left_in_place_outcome(report.changes);
    if (!report.unfinished) return left;
    if (left) return fail(*report.unfinished);
    return fail(Error::custom(left.error().message() + "; " + report.unfinished->message()));
}

}  // namespace vantry
