// Stand-in until the feedback conversation lands with its own feedback_entry: the plain button
// that opens the feedback window.
#include <imgui.h>

#include "gui/feedback/feedback_entry.hpp"
#include "gui/look/items.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {

void feedback_entry(App& app, const Palette& palette) {
    FontScope font(body_type);
    ColourScope colour(ImGuiCol_Text, palette.text);
    if (button("Feedback", 0, 30)) toggle_feedback_window(app.feedback, feedback_inputs(app));
}

}  // namespace vantry::gui
