#include "main/dispatch.hpp"

#include "home_lock.hpp"
#include "installation.hpp"
#include "main/commands.hpp"
#include "main/text_layout.hpp"
#include "path_text.hpp"
#include "paths.hpp"
#include "platform/console.hpp"
#include "service/client.hpp"

namespace vantry::cli {

std::optional<Command> recognise(const std::vector<std::string>& a) {
    using enum CommandWord;
    if (a.size() >= 2 && a[0] == "feedback" && a[1] == "send")
        return Command{feedback_send, {a.begin() + 2, a.end()}};
    switch (a.size()) {
        case 1:
            if (a[0] == "list") return Command{list, {}};
            if (a[0] == "update") return Command{update, {}};
            if (a[0] == "formats") return Command{formats_show, {}};
            if (a[0] == "status") return Command{status, {}};
            if (a[0] == "setup") return Command{setup, {}};
            if (a[0] == "setup-machine") return Command{setup_machine, {}};
            if (a[0] == "uninstall") return Command{uninstall, {}};
            if (a[0] == "feedback") return Command{feedback_list, {}};
            break;
        case 2:
            if (a[0] == "install")
                return a[1] == "all" ? Command{install_all, {}} : Command{install, {a[1]}};
            if (a[0] == "remove") return Command{remove, {a[1]}};
            if (a[0] == "formats") return Command{formats_change, {a[1]}};
            break;
        case 3:
            if (a[0] == "keep") return Command{keep, {a[1], a[2]}};
            break;
        default:
            break;
    }
    return std::nullopt;
}

Outcome dispatch(std::vector<std::string> arguments, const std::string& base, bool json_output) {
    const auto command = recognise(arguments);
    Paths paths = resolve_paths();
    // The machine set-up is the elevated copy that a `setup` run starts and waits for while holding
    // the home folder's lock: it works under that run's lock (waiting for it would never end), so
    // it must not touch the home at all. It opens no installation: no recovery, no sweep, no save
    // under the feet of the run that holds the lock.
    if (command && command->word == CommandWord::setup_machine) return setup_machine_command(paths);
    // One run at a time uses a home folder: the lock is taken before the installation opens (the
    // opening settles what an earlier holder left, reads and writes state.json) and held until the
    // answer is made.
    LockWait wait;
    wait.on_waiting = [&home = paths.home] {
        platform::write_standard(platform::StandardStream::error,
                                 "qel-vantry: waiting for another qel-vantry using " +
                                     escape_value(path_text(home)) + "\xE2\x80\xA6\n");
    };
    auto taken = lock_home(paths.home, wait);
    if (!taken) return CliError(taken.error());
    HomeLock& lock = *taken;
    // The installation opens before the words are looked at: a usage error opens it too.
    auto opened = open_installation(std::move(paths), make_client(base), lock);
    if (!opened) return CliError(opened.error());
    Installation& installation = *opened;
    if (!command) return CliError(CliError::Usage{});
    const auto& w = command->operands;
    switch (command->word) {
        case CommandWord::list:
            return list_command(installation);
        case CommandWord::update:
            return update_command(installation);
        case CommandWord::formats_show:
            return formats_command(installation);
        case CommandWord::status:
            return status_command(installation, base);
        case CommandWord::setup:
            return setup_command(installation, json_output);
        case CommandWord::setup_machine:
            break;  // answered above, without the home folder
        case CommandWord::uninstall:
            return uninstall_command(installation, lock);
        case CommandWord::feedback_list:
            return feedback_command(installation, base);
        case CommandWord::install_all:
            return install_all_command(installation);
        case CommandWord::install:
            return install_command(installation, w[0]);
        case CommandWord::remove:
            return remove_command(installation, w[0]);
        case CommandWord::formats_change:
            return formats_change_command(installation, w[0]);
        case CommandWord::keep:
            return keep_command(installation, w[0], w[1]);
        case CommandWord::feedback_send:
            return feedback_send_command(installation, base, w);
    }
    return CliError(CliError::Usage{});
}

}  // namespace vantry::cli
