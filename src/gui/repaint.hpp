#pragma once

#include <functional>

namespace vantry::gui {

// What a worker holds of the window: a request to draw a new frame soon. Safe from any thread
// (the back end wakes its event loop); empty in headless runs.
using Repaint = std::function<void()>;

}  // namespace vantry::gui
