/*
 * Tests for uninstalling: uninstall_self deletes the registration, removes the shortcut and starts
 * one detached remover, and remove_program removes every installed product before it removes the
 * program's own files. Each test runs against a FakePlatform that records its runs and detached
 * starts, so the tests check commands and flags rather than real processes. The local folder holds
 * an apostrophe so that the quoting of the remover's PowerShell text is exercised, and the pid
 * 5150 reappears as the Wait-Process id.
 */
#include "setup/removal.hpp"

#include <gtest/gtest.h>

#include "installation.hpp"
#include "path_text.hpp"
#include "service/client.hpp"
#include "setup/windows_commands.hpp"
#include "support/fake_platform.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::TempDir;
using testing::write_file;

struct Removal : ::testing::Test {
    TempDir dir;
    FakePlatform fake;
    void SetUp() override {
        fake.local_app_data = dir / "O'Neil" / "Local";
        fake.temp = dir / "Temp";
        fake.pid = 5150;
    }
};

TEST_F(Removal, DeletesTheRegistrationAndStartsTheRemover) {
    ASSERT_TRUE(uninstall_self(fake));
    ASSERT_EQ(fake.runs.size(), 2u);
    EXPECT_EQ(
        FakePlatform::line(fake.runs[0]),
        R"(reg delete HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QEL Vantry /f)");
    // The registration delete throws its output and its errors away, so an entry that is already
    // gone prints nothing.
    EXPECT_EQ(fake.runs[0].output, platform::Output::discard);
    EXPECT_TRUE(fake.runs[0].discard_errors);
    // The second run is the shortcut removal, passed through the same PowerShell argument builder
    // the code uses.
    EXPECT_EQ(fake.runs[1].arguments,
              setup::powershell_arguments(setup::shortcut_removal_script()));

    ASSERT_EQ(fake.detached.size(), 1u);
    const auto& remover = fake.detached[0];
    // The program folder is expected under Programs inside the fake local folder, built with
    // path_text as the remover receives it.
    auto folder = path_text(dir / "O'Neil" / "Local" / "Programs" / "QEL Vantry");
    EXPECT_EQ(remover.program, "powershell");
    EXPECT_EQ(
        remover.arguments,
        (std::vector<std::string>{
            "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
            "Wait-Process -Id 5150 -ErrorAction SilentlyContinue; Remove-Item -LiteralPath '" +
                setup::powershell_quoted(folder) +
                "' -Recurse -Force -ErrorAction SilentlyContinue"}));
    // The apostrophe of O'Neil arrives doubled, so it cannot end the single-quoted PowerShell text
    // early.
    EXPECT_NE(setup::powershell_quoted(folder).find("O''Neil"), std::string::npos);
    EXPECT_EQ(remover.creation_flags, 0x08000200u);
    // The remover starts in the temporary folder, which lies outside the program folder it
    // deletes.
    EXPECT_EQ(remover.working_folder, fake.temp);
}

TEST_F(Removal, EveryFailureIsPassedOver) {
    fake.on_run = [](const platform::Command&) -> IoResult<platform::Finished> {
        return std::unexpected(IoError::other("not found"));
    };
    fake.on_start_detached = [](const platform::Command&) -> IoResult<void> {
        return std::unexpected(IoError::other("not found"));
    };
    // Neither failing runs nor a failing detached start make uninstall_self report failure, and
    // both runs are still tried.
    EXPECT_TRUE(uninstall_self(fake));
    EXPECT_EQ(fake.runs.size(), 2u);

    // Without the local folder there is no program folder to hand to a remover.
    FakePlatform no_local = fake;
    no_local.local_app_data.reset();
    no_local.runs.clear();
    no_local.detached.clear();
    EXPECT_TRUE(uninstall_self(no_local));
    EXPECT_EQ(no_local.runs.size(), 2u);
    EXPECT_TRUE(no_local.detached.empty());
}

// remove_program_files deletes the home folder outright but removes a plug-in folder only when
// nothing else is left in it.
TEST_F(Removal, RemovesEmptyPluginFoldersAndTheHomeFolder) {
    Paths paths;
    paths.home = dir / "home";
    paths.clap = dir / "CLAP" / "QEL";
    paths.vst3 = dir / "VST3" / "QEL";
    write_file(paths.home / "state.json", "{}");
    fs::create_directories(paths.home / "downloads");
    write_file(paths.clap / "Other Maker.clap", "another maker's plug-in");
    fs::create_directories(paths.vst3);

    auto lock = lock_home(paths.home);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(remove_program_files(paths, *lock, fake));
    EXPECT_FALSE(fs::exists(paths.home));
    // Another maker's plug-in keeps the CLAP folder in place, while the empty VST3 folder goes.
    EXPECT_TRUE(fs::exists(paths.clap / "Other Maker.clap"));
    EXPECT_FALSE(fs::exists(paths.vst3));
    // Removing the program files also starts the detached remover once.
    EXPECT_EQ(fake.detached.size(), 1u);

    // Folders that are already gone are no failure.
    EXPECT_TRUE(remove_program_files(paths, *lock, fake));
}

}  // namespace
}  // namespace vantry

namespace vantry {
namespace {

// An installation whose products' files lie in a temporary folder; no service is ever asked.
struct ProgramRemoval : Removal {
    Installation installation;
    void SetUp() override {
        Removal::SetUp();
        installation.paths = Paths{dir / "home", dir / "clap",    dir / "vst3", dir / "presets",
                                   dir / "apps", dir / "content", std::nullopt};
        installation.client = make_client("https://127.0.0.1:9/");
        // The hex text only fills the install id field; no service is asked about it.
        installation.state.install_id = "0123456789abcdef0123456789abcdef";
        for (const auto& [id, file] : std::vector<std::pair<std::string, fs::path>>{
                 {"zz.qel.synth", installation.paths.clap / "Synth.clap"},
                 {"zz.qel.delay", installation.paths.vst3 / "Delay.vst3"}}) {
            write_file(file, "plug-in");
            // Each product is recorded as installed with the one file written just above.
            installation.state.installed[id] = Installed{"1.0", false, {file}};
        }
        fs::create_directories(installation.paths.home);
    }
};

TEST_F(ProgramRemoval, RemovesEveryProductThenTheProgram) {
    auto lock = lock_home(installation.paths.home);
    ASSERT_TRUE(lock);
    auto removed = remove_program(installation, *lock, fake);
    ASSERT_TRUE(removed) << removed.error().message();
    ASSERT_EQ(removed->size(), 2u);
    // Products come back in id order, delay before synth, although synth was recorded first.
    EXPECT_EQ((*removed)[0].id, "zz.qel.delay");
    EXPECT_EQ((*removed)[1].id, "zz.qel.synth");
    EXPECT_FALSE(fs::exists(installation.paths.clap));
    EXPECT_FALSE(fs::exists(installation.paths.vst3));
    EXPECT_FALSE(fs::exists(installation.paths.home));
    EXPECT_EQ(fake.detached.size(), 1u);
}

TEST_F(ProgramRemoval, AFailedProductRemovalStopsBeforeTheProgramIsTouched) {
    auto lock = lock_home(installation.paths.home);
    ASSERT_TRUE(lock);
    // The state file can't be saved: a folder stands in its place.
    fs::create_directories(installation.paths.home / "state.json" / "in the way");
    auto removed = remove_program(installation, *lock, fake);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(fs::exists(installation.paths.home));
    // No run and no detached start happen, so registration, shortcut and program folder stay
    // untouched.
    EXPECT_TRUE(fake.runs.empty());
    EXPECT_TRUE(fake.detached.empty());
}

}  // namespace
}  // namespace vantry
