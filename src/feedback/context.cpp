/*
 * Builds the FeedbackContext that is sent with feedback: the build version, platform word, system
 * description and format labels, plus a list of installed products. The command line passes its
 * state's map and the window passes its own list; both paths end in feedback_context_from_list.
 */
#include "feedback/context.hpp"

#include "build_config.hpp"

#include "feedback/os_description.hpp"
#include "platform/platform_word.hpp"

namespace vantry {

// Iterating the std::map yields ids in ascending order. Only each entry's version is kept.
std::vector<InstalledItem> installed_items(const std::map<std::string, Installed>& installed) {
    std::vector<InstalledItem> items;
    items.reserve(installed.size());
    for (const auto& [id, entry] : installed) items.push_back({id, entry.version});
    return items;
}

FeedbackContext feedback_context(const State& state, const std::vector<Format>& formats,
                                 std::optional<std::string> last_problem) {
    // The state's map is converted to items, then the work is handed to the list-based builder.
    return feedback_context_from_list(installed_items(state.installed), formats,
                                      std::move(last_problem));
}

FeedbackContext feedback_context_from_list(std::vector<InstalledItem> installed,
                                           const std::vector<Format>& formats,
                                           std::optional<std::string> last_problem) {
    FeedbackContext context;
    context.vantry_version = build::version;
    context.platform = std::string(platform::platform_word());
    // os_description reads the registry or an os-release file again on every call.
    context.os = os_description();
    context.formats = format_labels(formats);
    context.installed = std::move(installed);
    context.last_problem = std::move(last_problem);
    return context;
}

}  // namespace vantry
