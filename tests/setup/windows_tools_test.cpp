#include <gtest/gtest.h>

#include <set>

#include "path_text.hpp"
#include "setup/machine_setup.hpp"
#include "setup/registration.hpp"
#include "setup/removal.hpp"
#include "support/fake_platform.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::TempDir;
using testing::write_file;

// Windows opens a console window for every console program that a process without a console
// starts (the window started from Explorer, the uninstall entry): reg, PowerShell and icacls are
// then started without one. From a command prompt they share its console as before. The runtime
// installer is no console program, and the remover always has its own flags.
TEST(WindowsTools, StartWithoutAConsoleWindowOnlyWhenThereIsNoConsole) {
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "with a console" : "without a console");
        TempDir dir;
        FakePlatform fake;
        fake.console = console;
        fake.local_app_data = dir / "Local";
        fake.temp = dir / "Temp";
        fs::create_directories(fake.temp);
        fake.own = dir / "Downloads" / "qel-vantry";
        write_file(*fake.own, "the program");
        Paths paths;
        paths.home = dir / "home";
        paths.clap = dir / "CLAP" / "QEL";
        paths.vst3 = dir / "VST3" / "QEL";

        ASSERT_TRUE(install_for_user(fake));
        EXPECT_FALSE(needed_machine_setup(paths, fake).empty());  // runs the runtime query
        ASSERT_TRUE(setup_machine(paths, fake));  // no runtime reported: it is installed
        ASSERT_TRUE(uninstall_self(fake));

        std::set<std::string> tools;
        const std::uint32_t expected = console ? 0 : platform::create_no_window;
        for (const auto& run : fake.runs) {
            if (run.program.filename() == "qel-vantry-vc_redist.x64.exe") {
                EXPECT_EQ(run.creation_flags, 0u);
                continue;
            }
            tools.insert(run.program.string() + " " + run.arguments.front());
            EXPECT_EQ(run.creation_flags, expected) << FakePlatform::line(run);
        }
        EXPECT_EQ(tools,
                  (std::set<std::string>{"reg add", "reg query", "reg delete",
                                         "powershell -NoProfile", "icacls " + path_text(paths.clap),
                                         "icacls " + path_text(paths.vst3)}));
        ASSERT_EQ(fake.detached.size(), 1u);
        EXPECT_EQ(fake.detached[0].creation_flags, 0x08000200u);
    }
}

}  // namespace
}  // namespace vantry
