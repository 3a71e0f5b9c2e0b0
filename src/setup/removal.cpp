#include "setup/removal.hpp"

#include "installation.hpp"
#include "installer/install_build.hpp"
#include "installer/operations.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "setup/registration.hpp"
#include "setup/run_checked.hpp"
#include "setup/windows_commands.hpp"

namespace vantry {

namespace fs = std::filesystem;

Status uninstall_self(Platform& platform) {
    // There may be no entry: how reg.exe ends is of no interest.
    auto delete_entry =
        windows_tool("reg", {"delete", std::string(setup::uninstall_key), "/f"}, platform);
    delete_entry.output = platform::Output::discard;
    delete_entry.discard_errors = true;
    (void)platform.run(delete_entry);

    (void)run_checked("powershell", setup::powershell_arguments(setup::shortcut_removal_script()),
                      platform);

    auto target = install_target(platform);
    if (!target) return {};
    // The remover works from the temporary folder, so that the folder it deletes is not its own
    // working folder; no console window, and a process group of its own so that the console's
    // Ctrl+C does not end it before its work is done.
    platform::Command remover;
    remover.program = "powershell";
    remover.arguments = setup::powershell_arguments(
        setup::remover_script(platform.process_id(), path_text(target->parent_path())));
    remover.working_folder = platform.temp_folder();
    remover.creation_flags = platform::create_no_window | platform::create_new_process_group;
    (void)platform.start_detached(remover);
    return {};
}

Status remove_program_files(const Paths& paths, HomeLock& lock, Platform& platform) {
    std::error_code ec;
    // fs::remove deletes only an empty folder; a folder holding another maker's plug-ins stays.
    for (const auto* folder : {&paths.clap, &paths.vst3})
        if (fs::is_directory(fs::symlink_status(*folder, ec))) fs::remove(*folder, ec);
    remove_home(lock);  // links inside go themselves, never followed
    return uninstall_self(platform);
}

namespace {

// A recorded path in the program's own folder is left by every product removal, but the removal
// of the program deletes that folder: it does not hold the program back, and its product goes
// with it.
void take_with_program(std::vector<Change>& changes, Platform& platform) {
    auto target = install_target(platform);
    if (!target) return;
    const auto folder = target->parent_path();
    for (auto& change : changes) {
        if (change.left.empty() || change.to) continue;
        std::erase_if(change.left, [&](const LeftPath& left) {
            return meets_folder_as_found(left.path, folder) &&
                   !below_folder_as_found(folder, left.path);
        });
        if (change.left.empty()) change.reported = true;
    }
}

}  // namespace

Result<std::vector<Change>> remove_program(Installation& installation, HomeLock& lock,
                                           Platform& platform) {
    auto removed = remove_all_products(installation);
    if (!removed) return fail(removed.error());
    take_with_program(*removed, platform);
    // A path left in place stays recorded: the program stays with the state that names it.
    if (!left_in_place_outcome(*removed)) return removed;
    if (auto gone = remove_program_files(installation.paths, lock, platform); !gone)
        return fail(gone.error());
    return removed;
}

}  // namespace vantry
