#pragma once

#include <string>
#include <vector>

#include "installation.hpp"
#include "main/answer.hpp"

// The commands, each run on the opened installation of the run. Every one returns its answer or
// the error of the step that failed; what was done before that step stays done.
namespace vantry::cli {

// The index refresh most commands need: an error or an offline outcome without an index fails.
Status refresh_or_fail(Installation& installation);
// The refresh whose failure or offline outcome changes nothing for the command.
void refresh_ignoring_outcome(Installation& installation);

Outcome list_command(Installation& installation);
Outcome install_all_command(Installation& installation);
Outcome install_command(Installation& installation, const std::string& product);
Outcome keep_command(Installation& installation, const std::string& product,
                     const std::string& version);
Outcome update_command(Installation& installation);
Outcome remove_command(Installation& installation, const std::string& product);
Outcome formats_command(Installation& installation);
Outcome formats_change_command(Installation& installation, const std::string& list);

Outcome status_command(Installation& installation, const std::string& base);
// The machine set-up's notice goes to standard output, or to standard error when the answer is JSON
// (so that standard output stays one JSON object).
Outcome setup_command(Installation& installation, bool json_output = false);
// Runs under the lock of the `setup` run that started it: it touches nothing of the home folder.
Outcome setup_machine_command(const Paths& paths);
// Removes every product and then the program with its home folder, letting the lock go on the
// way. When a product left a path in place, the answer names what was removed and what stayed,
// and the program stays.
Outcome uninstall_command(Installation& installation, HomeLock& lock);

Outcome feedback_command(Installation& installation, const std::string& base);
Outcome feedback_send_command(Installation& installation, const std::string& base,
                              std::vector<std::string> words);

}  // namespace vantry::cli
