/*
 * Refreshes the installation's index. It fetches index.json and then index.sig whole, each under
 * its own limit, and stops at the first one that finds the service unreachable, returning the
 * offline outcome. Only when both bodies arrive does read_index verify them together, and an
 * accepted index then replaces the stored one and its sequence.
 */
#include "service/refresh.hpp"

#include <variant>

#include "index/read_index.hpp"
#include "service/calls.hpp"

namespace vantry {
namespace {

struct Offline {
    std::string reason;
};

// The whole body of a file, an offline reason, or the Error of the call.
Result<std::variant<std::string, Offline>> fetch_whole(Client& client, std::string_view path,
                                                       std::size_t limit) {
    // Only Unreachable becomes Offline; BadAnswer, a body past its limit included, stays an Error.
    auto body = get_whole(client, path, limit);
    if (!body) {
        if (const auto* unreachable = body.error().get<Error::Unreachable>()) {
            return Offline{unreachable->why};
        }
        return fail(std::move(body.error()));
    }
    return std::move(*body);
}

RefreshOutcome offline_outcome(const Installation& installation, std::string reason) {
    // Reports online as false and keeps the stored sequence, which is empty when none was ever
    // accepted.
    return RefreshOutcome{installation.state.last_sequence, std::move(reason), false};
}

}  // namespace

Result<RefreshOutcome> refresh(Installation& installation) {
    auto index_bytes = fetch_whole(installation.client, "index.json", index_json_limit);
    if (!index_bytes) return fail(std::move(index_bytes.error()));
    if (auto* offline = std::get_if<Offline>(&*index_bytes)) {
        return offline_outcome(installation, std::move(offline->reason));
    }
    auto signature_bytes = fetch_whole(installation.client, "index.sig", index_sig_limit);
    if (!signature_bytes) return fail(std::move(signature_bytes.error()));
    if (auto* offline = std::get_if<Offline>(&*signature_bytes)) {
        return offline_outcome(installation, std::move(offline->reason));
    }

    auto index =
        read_index(std::get<std::string>(*index_bytes), std::get<std::string>(*signature_bytes),
                   installation.trusted_keys, installation.state.last_sequence);
    if (!index) return fail(Error::bad_index(std::move(index.error())));

    std::uint64_t sequence = index->sequence;
    // The sequence and index are set in memory before saving, so a failed save returns an Error
    // while the installation already holds them.
    installation.state.last_sequence = sequence;
    installation.index = std::move(*index);
    if (auto saved = save_state(installation); !saved) return fail(std::move(saved.error()));
    return RefreshOutcome{sequence, std::nullopt, true};
}

}  // namespace vantry
