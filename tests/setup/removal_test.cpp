#include "setup/removal.hpp"

#include <gtest/gtest.h>

#include "path_text.hpp"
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
    EXPECT_EQ(fake.runs[0].output, platform::Output::discard);
    EXPECT_TRUE(fake.runs[0].discard_errors);
    EXPECT_EQ(fake.runs[1].arguments,
              setup::powershell_arguments(setup::shortcut_removal_script()));

    ASSERT_EQ(fake.detached.size(), 1u);
    const auto& remover = fake.detached[0];
    auto folder = path_text(dir / "O'Neil" / "Local" / "Programs" / "QEL Vantry");
    EXPECT_EQ(remover.program, "powershell");
    EXPECT_EQ(
        remover.arguments,
        (std::vector<std::string>{
            "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
            "Wait-Process -Id 5150 -ErrorAction SilentlyContinue; Remove-Item -LiteralPath '" +
                setup::powershell_quoted(folder) +
                "' -Recurse -Force -ErrorAction SilentlyContinue"}));
    EXPECT_NE(setup::powershell_quoted(folder).find("O''Neil"), std::string::npos);
    EXPECT_EQ(remover.creation_flags, 0x08000200u);
    EXPECT_EQ(remover.working_folder, fake.temp);
}

TEST_F(Removal, EveryFailureIsPassedOver) {
    fake.on_run = [](const platform::Command&) -> IoResult<platform::Finished> {
        return std::unexpected(IoError::other("not found"));
    };
    fake.on_start_detached = [](const platform::Command&) -> IoResult<void> {
        return std::unexpected(IoError::other("not found"));
    };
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

TEST_F(Removal, RemovesEmptyPluginFoldersAndTheHomeFolder) {
    Paths paths;
    paths.home = dir / "home";
    paths.clap = dir / "CLAP" / "QEL";
    paths.vst3 = dir / "VST3" / "QEL";
    write_file(paths.home / "state.json", "{}");
    fs::create_directories(paths.home / "downloads");
    write_file(paths.clap / "Other Maker.clap", "another maker's plug-in");
    fs::create_directories(paths.vst3);

    ASSERT_TRUE(remove_program_files(paths, fake));
    EXPECT_FALSE(fs::exists(paths.home));
    EXPECT_TRUE(fs::exists(paths.clap / "Other Maker.clap"));
    EXPECT_FALSE(fs::exists(paths.vst3));
    EXPECT_EQ(fake.detached.size(), 1u);

    // Folders that are already gone are no failure.
    EXPECT_TRUE(remove_program_files(paths, fake));
}

}  // namespace
}  // namespace vantry
