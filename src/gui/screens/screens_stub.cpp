// Placeholder drawing until the screens land.
#include <imgui.h>

#include "gui/screens/screens.hpp"

namespace vantry::gui {

// Draws only the brand text, whatever the palette, readiness or busy flag.
void top_bar(const Palette&, bool, App&, bool) {
    ImGui::TextUnformatted("QEL Vantry");
}
void settings_content(App&, const Palette&) {}
// Shows the running job's text while app.busy is set, and nothing otherwise.
void status_line(App& app, const Palette&, bool) {
    if (app.busy) ImGui::TextUnformatted(app.busy->text.c_str());
}
void screen_dispatch(App&, const Palette&, bool) {}

}  // namespace vantry::gui
