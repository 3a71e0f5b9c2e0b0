#include "main/window_entry.hpp"

#include <cstdio>

namespace vantry {

// This build carries no window: starting it fails the way a window that cannot open does, and
// points the user at the commands.
int run_window(const std::string& /*base*/, int /*mode*/) {
    std::fputs(
        "qel-vantry: the window can't open (this build has no window); the commands still "
        "work: qel-vantry --help\n",
        stderr);
    return 1;
}

}  // namespace vantry
