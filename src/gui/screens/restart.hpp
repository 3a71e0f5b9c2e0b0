#pragma once

#include "gui/app.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry::gui {

// "Restart": starts the installed program (not waited for) and closes the window, leaving the
// new version running; a failure becomes the toast "QEL Vantry can't start again: {}".
void restart_into_new_version(App& app, Platform& platform);

}  // namespace vantry::gui
