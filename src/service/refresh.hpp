#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "error.hpp"
#include "installation.hpp"

namespace vantry {

// What a refresh found out about the service.
struct RefreshOutcome {
    // The sequence accepted now or, offline, the stored one (none when none was ever accepted).
    std::optional<std::uint64_t> sequence;
    // Why the service could not be reached; none when it was.
    std::optional<std::string> offline;
    bool online = true;
};

// Fetches index.json, then index.sig, has them verified, stores the accepted sequence and holds
// the new index in the installation. An unreachable service (or an answer body that breaks off)
// is the offline outcome and changes nothing; any other failure is an Error.
Result<RefreshOutcome> refresh(Installation& installation);

}  // namespace vantry
