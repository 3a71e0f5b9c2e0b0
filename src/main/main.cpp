#include <cstdio>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "main/answer.hpp"
#include "main/dispatch.hpp"
#include "main/entry.hpp"
#include "main/window_entry.hpp"
#include "platform/console.hpp"
#include "platform/folders.hpp"
#include "setup/registration.hpp"

namespace {

void write_all(std::FILE* stream, const std::string& bytes) {
    // A closed reader (a pipe whose other end is gone) loses the text; the exit code still holds.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantry;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    cli::EntryArguments entry = cli::read_arguments(
        std::move(arguments), platform::env_text("QEL_VANTRY_SERVICE"), build::service_url);
    const bool console = platform::find_console(entry.json);
    startup_housekeeping();
    switch (cli::choose_face(entry, console)) {
        case cli::Face::window:
            return run_window(entry.base, 0);
        case cli::Face::removal_window:
            return run_window(entry.base, 1);
        case cli::Face::command:
            break;
    }
    const cli::Printed printed =
        cli::print_outcome(cli::dispatch(std::move(entry.rest), entry.base), entry.json);
    write_all(printed.to_stderr ? stderr : stdout, printed.bytes);
    return printed.exit_code;
}
