/*
 * Starts the installed program without waiting for it and closes the window, or puts the reason it
 * failed into the toast.
 */
#include "gui/screens/restart.hpp"

#include "setup/registration.hpp"

namespace vantry::gui {

void restart_into_new_version(App& app, Platform& platform) {
    // Stays as is when install_target finds nothing; a failed start replaces it with the
    // platform's error text.
    std::string failure = "QEL Vantry isn't set up";
    if (auto target = install_target(platform)) {
        platform::Command command;
        command.program = *target;
        auto started = platform.start_detached(command);
        if (started) {
            app.close_window();
            return;
        }
        failure = started.error().text();
    }
    app.toast = {"QEL Vantry can't start again: " + failure, app.clock()};
}

}  // namespace vantry::gui
