/*
 * Turns each Error alternative into the sentence the user reads, by visiting the variant with one
 * lambda per alternative.
 */
#include "error.hpp"

namespace vantry {
namespace {
// Overloaded merges the lambdas into one callable whose overloaded operator() picks the
// alternative. The deduction guide lets it be built from the lambdas without naming their types.
template <class... F>
struct Overloaded : F... { using F::operator()...; };
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::string Error::message() const {
    // std::visit needs every lambda to return the same type. The two lambdas that return a bare
    // literal wrap it in std::string; the others already produce std::string by concatenation or
    // from a member.
    return std::visit(
        Overloaded{
            [](const Unreachable& e) { return "the vantry's service can't be reached: " + e.why; },
            [](const BadAnswer& e) { return "the vantry's service answered wrongly: " + e.what; },
            [](const SetUp& e) { return "setting up: " + e.what; },
            [](const BadIndex& e) { return e.error.message(); },
            [](const Io& e) { return e.context + ": " + e.error.text(); },
            [](const Refused& e) { return e.message; },
            [](const NoProduct& e) { return "no product called " + e.asked; },
            [](const Custom& e) { return e.text; },
            [](const Archive& e) { return "the archive can't be unpacked: " + e.what; },
            [](const NoIndex&) { return std::string("the vantry has not read the index yet"); },
            [](const NoFormats&) { return std::string("choose CLAP, VST3 or both"); },
        },
        v_);
}

}  // namespace vantry
