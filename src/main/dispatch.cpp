#include "main/dispatch.hpp"

#include "installation.hpp"
#include "main/commands.hpp"
#include "paths.hpp"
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
    // The installation opens before the words are looked at: a usage error opens it too.
    auto opened = open_installation(resolve_paths(), make_client(base));
    if (!opened) return CliError(opened.error());
    Installation& installation = *opened;
    const auto command = recognise(arguments);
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
            return setup_machine_command(installation);
        case CommandWord::uninstall:
            return uninstall_command(installation);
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
