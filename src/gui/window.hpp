#pragma once

#include <string>

namespace vantry::gui {

// Opens the window and runs it until it closes: 0 after a normal close, 1 when the window cannot
// open (the reason is on standard error).
int run_window(const std::string& base, bool uninstall_mode);

}  // namespace vantry::gui
