#pragma once

#include <string>
#include <vector>

#include "gui/backend/renderer_choice.hpp"

namespace vantry::gui {

// The smallest size the window can be made, in points: every screen is laid out whole down to it.
inline constexpr float smallest_window_width = 560;
inline constexpr float smallest_window_height = 480;

// Opens the window and runs it until it closes: 0 after a normal close, 1 when the window cannot
// open (the reason is on standard error).
int run_window(const std::string& base, bool uninstall_mode);

// The same, drawn by the first of these renderers that starts (run_window tries this system's
// own, in order); tests choose one renderer through it.
int run_window_with(const std::string& base, bool uninstall_mode,
                    std::vector<RendererKind> renderers);

}  // namespace vantry::gui
