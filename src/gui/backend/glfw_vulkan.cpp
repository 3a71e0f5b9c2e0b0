#include <cstdio>

#include "gui/window.hpp"

namespace vantry::gui {

int run_window(const std::string&, bool) {
    std::fputs(
        "qel-vantry: the window can't open (not built yet); the commands still work: "
        "qel-vantry --help\n",
        stderr);
    return 1;
}

}  // namespace vantry::gui
