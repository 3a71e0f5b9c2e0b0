#include "main/commands.hpp"

namespace vantry::cli {
namespace {
CliError not_yet() {
    return CliError(Error::custom("this command is not wired yet"));
}
}  // namespace

Status refresh_or_fail(Installation&) {
    return fail(not_yet().error() ? *not_yet().error() : Error::no_index());
}
Outcome list_command(Installation&) {
    return not_yet();
}
Outcome install_all_command(Installation&) {
    return not_yet();
}
Outcome install_command(Installation&, const std::string&) {
    return not_yet();
}
Outcome keep_command(Installation&, const std::string&, const std::string&) {
    return not_yet();
}
Outcome update_command(Installation&) {
    return not_yet();
}
Outcome remove_command(Installation&, const std::string&) {
    return not_yet();
}
Outcome formats_command(Installation&) {
    return not_yet();
}
Outcome formats_change_command(Installation&, const std::string&) {
    return not_yet();
}
Outcome status_command(Installation&, const std::string&) {
    return not_yet();
}
Outcome setup_command(Installation&) {
    return not_yet();
}
Outcome setup_machine_command(Installation&) {
    return not_yet();
}
Outcome uninstall_command(Installation&) {
    return not_yet();
}
Outcome feedback_command(Installation&, const std::string&) {
    return not_yet();
}
Outcome feedback_send_command(Installation&, const std::string&, std::vector<std::string>) {
    return not_yet();
}

}  // namespace vantry::cli
