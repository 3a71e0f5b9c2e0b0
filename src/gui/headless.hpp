#pragma once

// An ImGui context without a renderer: the window's look installed and the font atlas built but
// never uploaded. The tests and the benchmarks run frames of the App in it.

struct ImGuiContext;

namespace vantry::gui {

ImGuiContext* open_headless_context(float width, float height);
void close_headless_context(ImGuiContext* context);

}  // namespace vantry::gui
