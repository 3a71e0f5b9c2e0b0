#include "setup/registration.hpp"

#include "installer/place.hpp"
#include "path_text.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"
#include "setup/machine_setup.hpp"
#include "setup/run_checked.hpp"
#include "setup/windows_commands.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;

bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// Puts a copy of the program at the target so that a stop at any moment leaves there either the
// earlier program or the new one, never a part: the copy is written under a temporary name beside
// the target, flushed to disk and renamed in. Windows does not let a running program be replaced,
// only renamed: then the earlier copy is moved aside first and, when it cannot be deleted yet,
// stays as the leftover copy until a later start deletes it.
Status place_program_copy(const fs::path& own, const fs::path& target, Platform& platform) {
    auto copy = platform::temporary_path(target, platform.process_id());
    if (auto copied = platform.copy_file(own, copy); !copied) {
        (void)platform.remove(copy);
        return fail(io_error_at(target, copied.error()));
    }
    // On disk before it takes the name: a power cut must not leave a program of zeros there.
    if (auto flushed = platform.flush_file(copy); !flushed) {
        (void)platform.remove(copy);
        return fail(io_error_at(target, flushed.error()));
    }
    auto leftover = leftover_name(target);
    if (!platform.rename(copy, target)) {
        (void)platform.remove(leftover);
        if (auto aside = platform.rename(target, leftover); !aside) {
            (void)platform.remove(copy);
            return fail(io_error_at(target, aside.error()));
        }
        if (auto in = platform.rename(copy, target); !in) {
            (void)platform.rename(leftover, target);
            (void)platform.remove(copy);
            return fail(io_error_at(target, in.error()));
        }
    }
    if (metadata_readable(leftover)) (void)platform.remove(leftover);
    return {};
}

// What a registration stopped part-way left beside the target: the temporary copies of runs that
// have ended are deleted, and when the run was stopped between moving the earlier program aside
// and moving the new one in, the earlier program is put back, so the shortcut and the uninstall
// entry never point at nothing.
void recover_program_copy(const fs::path& target, Platform& platform) {
    const auto name = target.filename().native();
    std::vector<fs::path> copies;
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto entry = it->path().filename().native();
        if (entry.size() > name.size() + 1 && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '.' && platform::is_temporary_leftover(it->path()))
            copies.push_back(it->path());
    }
    if (copies.empty()) return;
    auto leftover = leftover_name(target);
    if (!metadata_readable(target) && metadata_readable(leftover))
        (void)platform.rename(leftover, target);
    for (const auto& copy : copies) (void)platform.remove(copy);
}

}  // namespace

Result<fs::path> own_program(Platform& platform) {
    auto own = platform.own_executable();
    if (!own) return fail(Error::io(IoError::other("its path can't be had"), "this program"));
    return *own;
}

std::optional<fs::path> install_target(Platform& platform) {
    auto local = platform.known_folder(platform::KnownFolder::LocalAppData);
    if (!local) return std::nullopt;
    return *local / "Programs" / "QEL Vantry" / platform::program_file_name("qel-vantry");
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    auto ca = fs::canonical(a, ec);
    if (ec) return false;
    auto cb = fs::canonical(b, ec);
    if (ec) return false;
    if (platform::same_path(ca, cb)) return true;
    // A file reached by another route (a hard link, a share) is the same file when the system says
    // so (same volume and file id).
    return fs::equivalent(ca, cb, ec) && !ec;
}

bool is_installed_copy(Platform& platform) {
    auto target = install_target(platform);
    auto own = platform.own_executable();
    if (!target || !own) return true;
    return same_file(*own, *target);
}

std::optional<fs::path> installed_target(Platform& platform) {
    auto target = install_target(platform);
    if (target && is_installed_copy(platform)) return target;
    return std::nullopt;
}

Result<fs::path> install_for_user(Platform& platform) {
    auto own = own_program(platform);
    if (!own) return fail(own.error());
    auto target = install_target(platform);
    if (!target) return *own;

    if (!same_file(*own, *target)) {
        auto folder = target->parent_path();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail(io_error_at(folder, io_error_of(ec)));
        if (auto placed = place_program_copy(*own, *target, platform); !placed)
            return fail(placed.error());
    }

    auto target_text = path_text(*target);
    if (auto made =
            run_checked("powershell",
                        setup::powershell_arguments(setup::shortcut_script(target_text)), platform);
        !made)
        return fail(made.error());
    for (const auto& [name, data] : setup::uninstall_values(
             target_text, path_text(target->parent_path()), setup::program_version)) {
        if (auto written = run_checked("reg", setup::reg_add_arguments(name, data), platform);
            !written)
            return fail(written.error());
    }
    return *target;
}

void startup_housekeeping(const Paths& paths, Platform& platform) {
    sweep_write_probes(paths, platform);
    auto target = install_target(platform);
    if (!target) return;
    // Whichever copy starts: after a stopped registration the installed one may be missing.
    recover_program_copy(*target, platform);
    // A copy run from elsewhere (a download folder) touches neither the leftover nor the registry.
    if (!is_installed_copy(platform)) return;
    auto leftover = leftover_name(*target);
    if (metadata_readable(leftover))
        platform.start_detached_thread(
            [&platform, leftover] { delete_leftover_copy(leftover, platform); });
    refresh_display_version(platform);
}

void delete_leftover_copy(const fs::path& path, Platform& platform) {
    // The previous run's program file may be held open by Windows for a moment after that process
    // ended: about ten seconds are given for it to go away.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (platform.remove(path) || !metadata_readable(path)) return;
        platform.sleep(std::chrono::milliseconds(500));
    }
}

void refresh_display_version(Platform& platform) {
    auto shown =
        platform.user_registry_text(std::string(setup::uninstall_subkey), "DisplayVersion", 128);
    if (!shown || *shown == setup::program_version) return;
    (void)platform.set_user_registry_text(std::string(setup::uninstall_subkey), "DisplayVersion",
                                          std::string(setup::program_version));
}

}  // namespace vantry
