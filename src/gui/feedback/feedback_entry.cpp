#include "gui/feedback/feedback_entry.hpp"

#include <imgui.h>

#include "gui/feedback/feedback_text.hpp"
#include "gui/look/items.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {

void feedback_entry(App& app, const Palette& palette) {
    // Once the program is removed there is no conversation to go on with, and no reply to be
    // told of that could no longer be read.
    const bool gone = app.snapshot.removed;
    const std::size_t unread = gone ? 0 : app.feedback.unread.size();
    DisabledScope disabled(gone);
    FontScope font(body_type);
    ColourScope colours(ImGuiCol_Text, unread == 0 ? palette.text : palette.accent);
    // Shown as selected while the window is open: the selection fill, as selected items have.
    if (app.feedback.open) colours.push(ImGuiCol_Button, palette.accent_soft);
    if (button(feedback_entry_text(unread), 0, 30)) {
        toggle_feedback_window(app.feedback, feedback_inputs(app));
    }
    hover_text("Tell QEL what works and what doesn't. QEL's replies show here.", palette);
}

}  // namespace vantry::gui
