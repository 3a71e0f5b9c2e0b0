#pragma once

#include <string>

namespace vantry {

// Opens the window (mode 0) or the window on its removal screen (mode 1) and runs it until it
// closes; returns the process's exit code.
int run_window(const std::string& base, int mode);

}  // namespace vantry
