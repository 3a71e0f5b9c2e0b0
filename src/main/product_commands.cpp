/*
 * The product commands. Most start by refreshing the index and stop on a refresh error, then call
 * the installer and turn its changes into an answer. Installing everything installs each id that
 * status_list marks for install, one at a time. Updating also lets the installed program update
 * itself, and keeps a failure for what could not be installed again. Removal refreshes but goes on
 * offline. The formats commands read or change the chosen plug-in formats, and refresh only when a
 * format is being added.
 */
#include <algorithm>
#include <optional>

#include "installer/formats_change.hpp"
#include "installer/install_build.hpp"
#include "installer/operations.hpp"
#include "installer/self_update.hpp"
#include "installer/status_rows.hpp"
#include "main/answers.hpp"
#include "main/commands.hpp"
#include "setup/registration.hpp"

namespace vantry::cli {

Outcome list_command(Installation& installation) {
    // refresh_or_fail stops here on a refresh error, or when the refresh was offline and no index
    // is loaded.
    if (auto fresh = refresh_or_fail(installation); !fresh) return CliError(fresh.error());
    auto rows = status_list(installation);
    if (!rows) return CliError(rows.error());
    return list_answer(*rows);
}

Outcome install_all_command(Installation& installation) {
    if (auto fresh = refresh_or_fail(installation); !fresh) return CliError(fresh.error());
    auto rows = status_list(installation);
    if (!rows) return CliError(rows.error());
    std::vector<Change> changes;
    // Installs run in the order of ids_to_install. The first failure returns its error, and the
    // answer for the installs before it is dropped.
    for (const std::string& id : ids_to_install(*rows)) {
        auto change = install_release(installation, id, std::nullopt);
        if (!change) return CliError(change.error());
        changes.push_back(std::move(*change));
    }
    return done_answer(changes);
}

Outcome install_command(Installation& installation, const std::string& product) {
    if (auto fresh = refresh_or_fail(installation); !fresh) return CliError(fresh.error());
    auto changes = install_products(installation, product);
    if (!changes) return CliError(changes.error());
    return done_answer(*changes);
}

Outcome keep_command(Installation& installation, const std::string& product,
                     const std::string& version) {
    if (auto fresh = refresh_or_fail(installation); !fresh) return CliError(fresh.error());
    // Installs the named version, where install_all passes none.
    auto change = install_release(installation, product, version);
    if (!change) return CliError(change.error());
    return done_answer({std::move(*change)});
}

Outcome update_command(Installation& installation) {
    if (auto fresh = refresh_or_fail(installation); !fresh) return CliError(fresh.error());
    auto report = update_installed(installation);
    if (!report) return CliError(report.error());
    // Only the installed copy updates itself; a copy run from elsewhere leaves the program be.
    if (const auto target = installed_target()) {
        auto own = self_update(installation, *target);
        if (!own) return CliError(own.error());
        // self_update yields an optional change, and only a change it actually made joins the
        // report.
        if (*own) report->changes.push_back(std::move(**own));
    }
    // What could not be installed again is named after every change the run made.
    Answer answer = done_answer(report->changes);
    // The update outcome's error is kept as the answer's failure rather than returned, so the
    // changes still print with it.
    if (auto outcome = update_outcome(*report); !outcome) answer.failure = outcome.error();
    // A run that failed that way did not find "nothing to do".
    if (report->unfinished && std::none_of(report->changes.begin(), report->changes.end(),
                                           [](const Change& c) { return c.reported; }))
        answer.text.clear();
    return answer;
}

Outcome remove_command(Installation& installation, const std::string& product) {
    // The refresh lets the product be named by its index name; offline, the text is the id.
    refresh_ignoring_outcome(installation);
    auto changes = remove_products(installation, product);
    if (!changes) return CliError(changes.error());
    return done_answer(*changes);
}

Outcome formats_command(Installation& installation) {
    // Reads only the saved state, with no refresh and no installer call.
    const std::vector<Format> chosen = chosen_formats(installation.state);
    return Answer{Json::object({{"formats", format_list_json(chosen)}}),
                  "formats: " + formats_text(chosen) + "\n"};
}

Outcome formats_change_command(Installation& installation, const std::string& list) {
    const auto formats = parse_formats(list);
    // A list that does not parse is a usage error, raised before anything is refreshed or changed.
    if (!formats) return CliError(CliError::Usage{});
    // Dropping a format needs no index; bringing one to the plug-ins installs them again and so
    // needs it.
    if (!formats_to_bring(installation, *formats).empty()) {
        if (auto fresh = refresh_or_fail(installation); !fresh) return CliError(fresh.error());
    }
    auto changes = change_formats(installation, *formats);
    if (!changes) return CliError(changes.error());
    std::string text = "formats: " + formats_text(*formats) + "\n";
    // The change report follows the formats line only when something changed.
    if (!changes->empty()) text += change_report(*changes);
    // The answer is built first and then passed with the changes to with_left_in_place, the same
    // wrapper uninstall uses when paths are left in place.
    return with_left_in_place(Answer{Json::object({{"formats", format_list_json(*formats)},
                                                   {"done", changes_json(*changes)}}),
                                     std::move(text)},
                              *changes);
}

}  // namespace vantry::cli
