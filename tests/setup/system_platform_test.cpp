// The POSIX stand-in of the platform layer, for real, inside the test sandbox: processes, the
// registry file, the launcher, the folder grant and the remover.

#include "setup/system_platform.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "path_text.hpp"
#include "platform/elevation.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "setup/machine_setup.hpp"
#include "setup/registration.hpp"
#include "setup/removal.hpp"
#include "setup/windows_commands.hpp"
#include "support/sandbox.hpp"

// environ is handed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Wraps a script in a /bin/sh -c command, leaving output, folder and flags at their defaults.
platform::Command shell(std::string script) {
    platform::Command c;
    c.program = "/bin/sh";
    c.arguments = {"-c", std::move(script)};
    return c;
}

TEST(PosixProcesses, RunCaptureAndExitCodes) {
    TempDir dir;
    // The first extra argument "sh" becomes $0, so printf echoes only the three after it, each
    // followed by a bar, then pwd prints the working folder.
    auto echo = shell("printf '%s|' \"$@\"; pwd; exit 3");
    echo.arguments.insert(echo.arguments.end(), {"sh", "a b", "O'Neil", "\"q\""});
    echo.output = platform::Output::capture;
    echo.working_folder = dir.path();
    auto done = platform::run_process(echo);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->exit_code, 3u);
    // pwd prints the resolved folder, so the expectation uses the canonical form of the temporary
    // path.
    EXPECT_EQ(done->output, "a b|O'Neil|\"q\"|" + fs::canonical(dir.path()).string() + "\n");

    platform::Command missing;
    missing.program = dir / "no-such-program";
    // A program that does not exist is an error, not an exit code.
    EXPECT_FALSE(platform::run_process(missing));

    // A program that runs and exits non-zero is still a finished outcome carrying its code, while
    // one that cannot start at all is failed.
    EXPECT_EQ(platform::run_elevated("/bin/true", "setup-machine").exit_code, 0u);
    auto failed = platform::run_elevated("/bin/false", "setup-machine");
    EXPECT_EQ(failed.outcome, platform::ElevatedRun::Outcome::finished);
    EXPECT_EQ(failed.exit_code, 1u);
    EXPECT_EQ(platform::run_elevated(dir / "missing", "setup-machine").outcome,
              platform::ElevatedRun::Outcome::failed);
}

TEST(PosixRegistry, KeepsTextValuesWithinTheBuffer) {
    TempDir dir;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", (dir / "data").string());
    const std::string key = "Software\\QEL Vantry Test";
    // Before anything is written the value reads as absent.
    EXPECT_FALSE(platform::user_registry_text(key, "Value", 128));
    ASSERT_TRUE(platform::set_user_registry_text(key, "Value", std::string(63, 'x')));
    EXPECT_EQ(platform::user_registry_text(key, "Value", 128), std::string(63, 'x'));
    // Storing 64 characters succeeds, but reading them through a size of 128 gives nothing rather
    // than a cut value; 63 characters still read back.
    ASSERT_TRUE(platform::set_user_registry_text(key, "Value", std::string(64, 'x')));
    EXPECT_FALSE(platform::user_registry_text(key, "Value", 128));
    EXPECT_TRUE(fs::exists(dir / "data" / "qel-vantry" / "registry.json"));
}

// The registration, its housekeeping and the removal against the real stand-ins, for a user whose
// folders hold an apostrophe.
TEST(PosixSetUp, RegistersAndRemovesForReal) {
    TempDir dir;
    ScopedEnv env;
    // The data folder holds an apostrophe and typographic quotes, so every path built from it goes
    // through quoting.
    auto data = dir / "O'Neil \u2018Jo\u2019" / "data";
    env.set("XDG_DATA_HOME", data.string());
    auto& system = system_platform();

    auto location = install_for_user(system);
    ASSERT_TRUE(location) << location.error().message();
    auto target = data / "Programs" / "QEL Vantry" / "qel-vantry";
    EXPECT_EQ(*location, target);
    // The installed copy has the same bytes as the running test program and is executable by its
    // owner.
    EXPECT_EQ(read_file(target), read_file(*platform::own_executable()));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    auto launcher = read_file(data / "applications" / "qel-vantry.desktop");
    EXPECT_NE(launcher.find("Name=QEL Vantry\n"), std::string::npos);
    // The launcher's Exec line keeps the target path inside double quotes.
    EXPECT_NE(launcher.find("Exec=\"" + target.string() + "\"\n"), std::string::npos) << launcher;

    const std::string subkey(setup::uninstall_subkey);
    // The uninstall entry calls the installed copy with the uninstall argument, and its location
    // is the folder holding that copy.
    EXPECT_EQ(platform::user_registry_text(subkey, "UninstallString", 1024),
              "\"" + target.string() + "\" uninstall");
    EXPECT_EQ(platform::user_registry_text(subkey, "InstallLocation", 1024),
              target.parent_path().string());
    // Seeding an older version lets the test see refresh_display_version write the program's own
    // 0.1.8 over it.
    ASSERT_TRUE(platform::set_user_registry_text(subkey, "DisplayVersion", "0.1.7"));
    refresh_display_version(system);
    EXPECT_EQ(platform::user_registry_text(subkey, "DisplayVersion", 128), "0.1.8");

    // The running test program is not the installed copy: its start leaves the leftover alone.
    write_file(target.string() + ".qel-old", "leftover");
    startup_housekeeping(resolve_paths(), system);
    EXPECT_TRUE(fs::exists(target.string() + ".qel-old"));

    ASSERT_TRUE(uninstall_self(system));
    // After uninstalling, the registration and the launcher are gone at once.
    EXPECT_FALSE(platform::user_registry_text(subkey, "DisplayName", 1024));
    EXPECT_FALSE(fs::exists(data / "applications" / "qel-vantry.desktop"));
    // The remover waits for this very process, so the program folder is still there.
    EXPECT_TRUE(fs::exists(target));
}

TEST(PosixSetUp, RemoverDeletesTheFolderOnceTheProcessHasEnded) {
    TempDir dir;
    auto folder = dir / "it's O\u2019Neil's program";
    write_file(folder / "qel-vantry", "program");

    // A short-lived sleeping child gives the remover a real process id to wait for.
    pid_t child = -1;
    const char* argv[] = {"/bin/sleep", "0.5", nullptr};
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    platform::Command remover;
    remover.program = "powershell";
    remover.arguments = setup::powershell_arguments(
        setup::remover_script(static_cast<std::uint32_t>(child), path_text(folder)));
    remover.working_folder = dir.path();
    remover.creation_flags = platform::create_no_window | platform::create_new_process_group;
    ASSERT_TRUE(platform::start_detached(remover));
    // After 200 ms the child is still sleeping, so the folder must still exist.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(folder));

    // The child is not reaped here: a process that has ended but waits for its parent counts as
    // ended, as the program's own process does while whoever started it reads its output.
    bool gone = false;
    // Polls for up to 100 rounds of 50 ms, five seconds in all, for the folder to disappear.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !fs::exists(folder);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone);
    // Only the program folder is removed; the folder around it stays.
    EXPECT_TRUE(fs::exists(dir.path()));
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(PosixSetUp, MachineSetUpMakesThePluginFoldersWritable) {
    TempDir dir;
    Paths paths;
    paths.home = dir / "home";
    paths.clap = dir / ".clap" / "QEL";
    paths.vst3 = dir / ".vst3" / "QEL";
    auto& system = system_platform();
    // Before setup the missing plug-in folders are reported as one item.
    EXPECT_EQ(needed_machine_setup(paths, system),
              std::vector<std::string>{"the QEL plugin folders"});

    write_file(paths.clap / "Synth.clap", "plug-in");
    ::chmod((paths.clap / "Synth.clap").c_str(), 0444);
    ::chmod(paths.clap.c_str(), 0555);
    auto lines = setup_machine(paths, system);
    ASSERT_TRUE(lines) << lines.error().message();
    // One line per plug-in folder, CLAP first, names each folder made writable.
    EXPECT_EQ(*lines, (std::vector<std::string>{paths.clap.string() + " made writable",
                                                paths.vst3.string() + " made writable"}));
    struct stat st {};
    ::stat(paths.clap.c_str(), &st);
    // The owner can now read, write and enter the folder, and read and write the file inside it.
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    ::stat((paths.clap / "Synth.clap").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    EXPECT_TRUE(needed_machine_setup(paths, system).empty());
}

}  // namespace
}  // namespace vantry
