/*
 * Two refresh policies and the status command. refresh_or_fail makes any refresh error fatal, but
 * makes an offline refresh fatal only when no index is loaded. refresh_ignoring_outcome drops
 * every result. The status command refreshes and reports the offline state as part of its answer.
 */
#include "installer/install_build.hpp"
#include "installer/self_update.hpp"
#include "main/answers.hpp"
#include "main/commands.hpp"
#include "platform/platform_word.hpp"
#include "service/refresh.hpp"

namespace vantry::cli {

Status refresh_or_fail(Installation& installation) {
    auto outcome = refresh(installation);
    if (!outcome) return fail(outcome.error());
    // A command run starts without an index, so offline it has none to fall back on.
    if (outcome->offline && !installation.index) return fail(Error::unreachable(*outcome->offline));
    return {};
}

void refresh_ignoring_outcome(Installation& installation) {
    (void)refresh(installation);
}

Outcome status_command(Installation& installation, const std::string& base) {
    auto outcome = refresh(installation);
    if (!outcome) return CliError(outcome.error());
    // Offline is data here, not an error: status still answers with the sequence and the offline
    // reason.
    return status_answer({std::string(own_version), std::string(platform::platform_word()), base,
                          outcome->offline, outcome->sequence, chosen_formats(installation.state)},
                         installation.state, installation.paths);
}

}  // namespace vantry::cli
