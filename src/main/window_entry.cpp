/*
 * Maps the integer mode to the window's removal flag: 1 means the removal screen.
 */
#include "main/window_entry.hpp"

#include "gui/window.hpp"

namespace vantry {

int run_window(const std::string& base, int mode) {
    return gui::run_window(base, mode == 1);
}

}  // namespace vantry
