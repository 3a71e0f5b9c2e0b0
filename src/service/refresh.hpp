#pragma once

#include <cstddef>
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

// The largest index.json and index.sig a refresh reads, decoded: far above any real catalogue
// (thousands of products fit in a few MiB) and signature, so that an endless or gzip-bombed
// answer cannot grow the process without bound.
inline constexpr std::size_t index_json_limit = 64 * 1024 * 1024;
inline constexpr std::size_t index_sig_limit = 64 * 1024;

// Fetches index.json, then index.sig, has them verified, stores the accepted sequence and holds
// the new index in the installation. An unreachable service (or an answer body that breaks off)
// is the offline outcome and changes nothing; any other failure is an Error, an answer longer
// than its limit too.
Result<RefreshOutcome> refresh(Installation& installation);

}  // namespace vantry
