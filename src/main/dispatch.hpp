#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/answer.hpp"

namespace vantry::cli {

enum class CommandWord {
    list,
    update,
    formats_show,
    status,
    setup,
    setup_machine,
    uninstall,
    feedback_list,
    install_all,
    install,
    remove,
    formats_change,
    keep,
    feedback_send,
};

// A recognised command and the words it works on (product, version, format list, or the words
// after "feedback send").
struct Command {
    CommandWord word;
    std::vector<std::string> operands;
};

// Recognises the command by the number of arguments, then by their words (byte for byte); none
// for a usage error.
std::optional<Command> recognise(const std::vector<std::string>& arguments);

// Runs the one command of a command-line run: opens the installation (also for a usage error),
// recognises the command and runs it. With JSON output, standard output holds the answer alone.
Outcome dispatch(std::vector<std::string> arguments, const std::string& base,
                 bool json_output = false);

}  // namespace vantry::cli
