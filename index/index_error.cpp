/*
 * Turns each IndexError alternative into the sentence shown to the user, testing the alternatives
 * one at a time.
 */
#include "index/index_error.hpp"

#include <string>

namespace vantry {

std::string IndexError::message() const {
    using std::to_string;
    if (auto e = get<SignatureUnreadable>()) return "the index's signature can't be read: " + e->why;
    if (is<UntrustedKey>()) return "the index is signed by a key this vantry does not trust";
    if (is<SignatureMismatch>()) return "the index does not match its signature";
    if (auto e = get<Unreadable>()) return "the index can't be read: " + e->why;
    if (auto e = get<WrongFormat>())
        return "the index's format is " + to_string(e->format) + "; this vantry reads 1";
    if (auto e = get<Older>())
        return "the index is older (" + to_string(e->sequence) + ") than the last one accepted (" +
               to_string(e->last_accepted) + ")";
    // Six of the seven alternatives are tested above, so only Invalid can remain here and get
    // returns non-null.
    return "the index is invalid: " + get<Invalid>()->why;
}

}  // namespace vantry
