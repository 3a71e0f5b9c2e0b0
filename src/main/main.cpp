/*
 * The program's entry point. It reads the UTF-8 arguments, given the QEL_VANTRY_SERVICE
 * environment value and the built-in service URL, sets up the console and standard streams, and
 * runs startup housekeeping on the resolved paths. It then either runs the window, in normal or
 * removal mode, or dispatches the remaining arguments as a command. For a command it writes the
 * printed outcome and returns its exit code.
 */
#include <string>
#include <vector>

#include "build_config.hpp"
#include "main/answer.hpp"
#include "main/dispatch.hpp"
#include "main/entry.hpp"
#include "main/window_entry.hpp"
#include "paths.hpp"
#include "platform/console.hpp"
#include "platform/folders.hpp"
#include "setup/registration.hpp"

int main(int argc, char** argv) {
    using namespace vantry;
    std::vector<std::string> arguments = platform::process_arguments(argc, argv);
    cli::EntryArguments entry = cli::read_arguments(
        std::move(arguments), platform::env_text("QEL_VANTRY_SERVICE"), build::service_url);
    const bool console = platform::find_console(entry.json);
    platform::prepare_standard_streams();
    startup_housekeeping(resolve_paths());
    switch (cli::choose_face(entry, console)) {
        case cli::Face::window:
            return run_window(entry.base, 0);
        case cli::Face::removal_window:
            return run_window(entry.base, 1);
        case cli::Face::command:
            break;
    }
    const cli::Printed printed = cli::print_outcome(
        cli::dispatch(std::move(entry.rest), entry.base, entry.json), entry.json);
    platform::write_standard(
        printed.to_stderr ? platform::StandardStream::error : platform::StandardStream::output,
        printed.bytes);
    // Extra error text always goes to standard error, after the main text, whichever stream the
    // main text went to.
    if (!printed.error_bytes.empty())
        platform::write_standard(platform::StandardStream::error, printed.error_bytes);
    return printed.exit_code;
}
