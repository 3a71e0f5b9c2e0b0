#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "format.hpp"
#include "protocol/feedback.hpp"
#include "state.hpp"

namespace vantry {

// One item per installed product, in ascending id order.
std::vector<InstalledItem> installed_items(const std::map<std::string, Installed>& installed);

// The context the command line sends: the state's installed products.
FeedbackContext feedback_context(const State& state, const std::vector<Format>& formats,
                                 std::optional<std::string> last_problem);

// The context the window sends: its own list of installed products.
FeedbackContext feedback_context_from_list(std::vector<InstalledItem> installed,
                                           const std::vector<Format>& formats,
                                           std::optional<std::string> last_problem);

}  // namespace vantry
