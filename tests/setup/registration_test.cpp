#include "setup/registration.hpp"

#include <gtest/gtest.h>

#include "path_text.hpp"
#include "platform/files.hpp"
#include "setup/windows_commands.hpp"
#include "support/fake_platform.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string key = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QEL Vantry)";
const std::string subkey = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\QEL Vantry)";

// A user whose local folder exists and a program started from a download folder.
struct Registration : ::testing::Test {
    TempDir dir;
    FakePlatform fake;
    Paths paths;
    void SetUp() override {
        paths.clap = dir / "Common Files" / "CLAP" / "QEL";
        paths.vst3 = dir / "Common Files" / "VST3" / "QEL";
        fake.local_app_data = dir / "Local";
        fake.temp = dir / "Temp";
        fake.own = dir / "Downloads" / "qel-vantry";
        write_file(*fake.own, "the new program");
    }
    fs::path target() { return *install_target(fake); }
    std::vector<std::string> expected_runs() {
        auto t = path_text(target());
        auto folder = path_text(target().parent_path());
        std::vector<std::string> lines = {
            "powershell -NoProfile -ExecutionPolicy Bypass -Command " + setup::shortcut_script(t)};
        for (auto [name, data] : std::vector<std::pair<std::string, std::string>>{
                 {"DisplayName", "QEL Vantry"},
                 {"DisplayVersion", "0.1.8"},
                 {"Publisher", "QEL"},
                 {"InstallLocation", folder},
                 {"UninstallString", "\"" + t + "\" uninstall"},
                 {"DisplayIcon", t + ",0"}})
            lines.push_back("reg add " + key + " /v " + name + " /t REG_SZ /d " + data + " /f");
        return lines;
    }
};

TEST_F(Registration, CopiesTheProgramMakesTheShortcutAndWritesTheEntry) {
    EXPECT_EQ(target().parent_path(), dir / "Local" / "Programs" / "QEL Vantry");
    auto location = install_for_user(fake);
    ASSERT_TRUE(location) << location.error().message();
    EXPECT_EQ(*location, target());
    EXPECT_EQ(read_file(target()), "the new program");
    EXPECT_EQ(fake.run_lines(), expected_runs());
    for (const auto& run : fake.runs) EXPECT_EQ(run.output, platform::Output::discard);
}

TEST_F(Registration, ReplacesAnEarlierCopyAndLeavesNoBackup) {
    write_file(target(), "the old program");
    write_file(fs::path(target().string() + ".qel-old"), "a stale backup");
    ASSERT_TRUE(install_for_user(fake));
    EXPECT_EQ(read_file(target()), "the new program");
    EXPECT_FALSE(fs::exists(target().string() + ".qel-old"));
}

TEST_F(Registration, TheInstalledCopyIsNotCopiedButRegisteredAgain) {
    write_file(target(), "the installed program");
    fake.own =
        target().parent_path() / "." / target().filename();  // the same file, another spelling
    EXPECT_TRUE(is_installed_copy(fake));
    EXPECT_EQ(installed_target(fake), target());
    auto location = install_for_user(fake);
    ASSERT_TRUE(location);
    EXPECT_EQ(read_file(target()), "the installed program");
    EXPECT_FALSE(fs::exists(target().string() + ".qel-old"));
    EXPECT_EQ(fake.run_lines(), expected_runs());
}

TEST_F(Registration, WithoutTheLocalFolderNothingIsDone) {
    fake.local_app_data.reset();
    auto location = install_for_user(fake);
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, *fake.own);
    EXPECT_TRUE(fake.runs.empty());
    EXPECT_EQ(installed_target(fake), std::nullopt);
    EXPECT_TRUE(is_installed_copy(fake));  // nothing to tell it apart from

    write_file(dir / "Local" / "Programs" / "QEL Vantry" / "qel-vantry.qel-old", "x");
    startup_housekeeping(paths, fake);
    EXPECT_TRUE(fake.registry_reads.empty());
    EXPECT_EQ(fake.threads_started, 0);
}

TEST_F(Registration, FailuresStopAtTheFailingStep) {
    // reg.exe failing on the fourth value: three values written, the error names that call.
    fake.on_run = [](const platform::Command& c) -> IoResult<platform::Finished> {
        bool fourth = c.arguments.size() > 3 && c.arguments[3] == "InstallLocation";
        return platform::Finished{fourth ? 1u : 0u, {}};
    };
    auto failed = install_for_user(fake);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "setting up: reg add " + key + " /v InstallLocation /t REG_SZ /d " +
                  path_text(target().parent_path()) + " /f stopped with exit code: 1");
    EXPECT_EQ(fake.runs.size(), 5u);

    // PowerShell that can't be started: no value written.
    FakePlatform no_shell = fake;
    no_shell.runs.clear();
    no_shell.on_run = [](const platform::Command&) -> IoResult<platform::Finished> {
        return std::unexpected(IoError::other("not found"));
    };
    failed = install_for_user(no_shell);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "powershell: not found");
    EXPECT_EQ(no_shell.runs.size(), 1u);

    // The program's own path unknown.
    FakePlatform unknown = fake;
    unknown.own.reset();
    failed = install_for_user(unknown);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("this program: ")) << failed.error().message();

    // The program folder can't be made (a file stands where it should be).
    FakePlatform blocked = fake;
    blocked.local_app_data = dir / "blocked";
    write_file(dir / "blocked" / "Programs", "a file");
    failed = install_for_user(blocked);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with(
        path_text(dir / "blocked" / "Programs" / "QEL Vantry") + ": "))
        << failed.error().message();
}

TEST_F(Registration, HousekeepingCorrectsTheShownVersionOnlyWhenItDiffers) {
    fake.own = target();
    write_file(target(), "installed");
    struct Case {
        std::optional<std::string> shown;
        std::vector<std::string> writes;
    };
    for (const auto& [shown, writes] : std::vector<Case>{
             {"0.1.7", {subkey + "\\DisplayVersion=0.1.8"}},
             {"0.1.8", {}},
             {std::nullopt, {}},  // no entry: none is created
         }) {
        FakePlatform run = fake;
        if (shown) run.registry[subkey]["DisplayVersion"] = *shown;
        startup_housekeeping(paths, run);
        EXPECT_EQ(run.registry_reads, std::vector<std::string>{subkey + "\\DisplayVersion"});
        EXPECT_EQ(run.registry_writes, writes) << shown.value_or("none");
        EXPECT_EQ(run.threads_started, 0);
    }
}

TEST_F(Registration, HousekeepingFromADownloadFolderTouchesNothing) {
    write_file(fs::path(target().string() + ".qel-old"), "leftover");
    fake.registry[subkey]["DisplayVersion"] = "0.1.7";
    startup_housekeeping(paths, fake);
    EXPECT_TRUE(fake.registry_reads.empty());
    EXPECT_EQ(fake.threads_started, 0);
    EXPECT_TRUE(fs::exists(target().string() + ".qel-old"));
}

TEST_F(Registration, LeftoverCopyIsDeletedAtOnceOrGivenTwentyAttempts) {
    fake.own = target();
    write_file(target(), "installed");
    auto leftover = fs::path(target().string() + ".qel-old");

    write_file(leftover, "previous program");
    startup_housekeeping(paths, fake);
    EXPECT_EQ(fake.threads_started, 1);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(fake.removed, std::vector<fs::path>{leftover});
    EXPECT_TRUE(fake.sleeps.empty());

    // A leftover still held open stays after 20 attempts.
    write_file(leftover, "previous program, still running");
    fake.removed.clear();
    fake.on_remove = [](const fs::path&) -> IoResult<void> {
        return std::unexpected(IoError::other("in use"));
    };
    delete_leftover_copy(leftover, fake);
    EXPECT_EQ(fake.removed.size(), 20u);
    EXPECT_EQ(fake.sleeps,
              std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(500)));
    EXPECT_TRUE(fs::exists(leftover));
}

// Backup and sync tools and read-only media leave program files read-only, and a copy keeps the
// attribute, which Windows' own deletion refuses. Registering twice from such a copy leaves no
// leftover copy, and one that a running copy left goes at the next start at the first attempt.
TEST_F(Registration, ReadOnlyProgramFilesLeaveNothingBehind) {
    testing::make_read_only(*fake.own);
    auto leftover = fs::path(target().string() + ".qel-old");
    for (int run = 0; run < 2; ++run) ASSERT_TRUE(install_for_user(fake));
    EXPECT_EQ(read_file(target()), "the new program");
    EXPECT_FALSE(fs::exists(leftover));

    write_file(leftover, "the previous program");
    testing::make_read_only(leftover);
    fake.own = target();
    fake.removed.clear();
    startup_housekeeping(paths, fake);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(fake.removed, std::vector<fs::path>{leftover});
    EXPECT_TRUE(fake.sleeps.empty());
}

// A registration stopped at any step, as a kill stops it, leaves the earlier program or the new
// one under the real name, never a part of one and never nothing in place of the earlier one; the
// next start of any copy sweeps what the stopped run left beside it. On Windows a running program
// cannot be replaced, only renamed away, so it is moved aside before the new one moves in.
TEST_F(Registration, AStopAtAnyStepLeavesTheEarlierProgramOrTheNewOne) {
    struct Killed {};
    struct Case {
        std::string what;
        std::optional<std::string> earlier;
        bool running;
    };
    const std::vector<Case> cases = {
        {"first registration", std::nullopt, false},
        {"over an earlier copy", "the old program", false},
        {"over an earlier copy that runs", "the old program", true},
    };
    const auto folder = target().parent_path();
    const auto leftover = fs::path(target().string() + ".qel-old");
    auto prepare = [&](const Case& c, FakePlatform& run) {
        fs::remove_all(folder);
        if (c.earlier) write_file(target(), *c.earlier);
        run.pid = 4000000000u;  // a process that no longer runs after its stop
        if (!c.running) return;
        run.in_use = [&](const fs::path& p) {
            return p == target() && fs::exists(target()) && read_file(target()) == *c.earlier;
        };
        run.on_remove = [&](const fs::path& p) -> IoResult<void> {
            if (p == leftover && fs::exists(p) && read_file(p) == *c.earlier)
                return std::unexpected(IoError::other("in use"));
            return platform::remove_tree(p);
        };
    };

    for (const auto& c : cases) {
        // The steps of a whole run; the copy never lands under the real name.
        FakePlatform whole = fake;
        prepare(c, whole);
        ASSERT_TRUE(install_for_user(whole)) << c.what;
        EXPECT_EQ(read_file(target()), "the new program") << c.what;
        for (const auto& step : whole.file_steps)
            EXPECT_FALSE(step.starts_with("copy ") && step.ends_with(target().generic_string()))
                << c.what << ": " << step;
        // The copy is on disk before it takes the name: a power cut never leaves a program of
        // zeros there.
        const auto& steps = whole.file_steps;
        auto copied = std::find_if(steps.begin(), steps.end(),
                                   [](const std::string& s) { return s.starts_with("copy "); });
        ASSERT_NE(copied, steps.end()) << c.what;
        const auto copy = copied->substr(copied->find(" -> ") + 4);
        auto named =
            std::find(copied, steps.end(), "rename " + copy + " -> " + target().generic_string());
        ASSERT_NE(named, steps.end()) << c.what;
        EXPECT_NE(std::find(copied, named, "flush " + copy), named) << c.what;

        // A copy that can't be flushed is not put in place.
        FakePlatform unflushed = fake;
        prepare(c, unflushed);
        unflushed.on_file_step = [](const std::string& what) -> IoResult<void> {
            if (what.starts_with("flush ")) return std::unexpected(IoError::other("no disk"));
            return {};
        };
        auto refused = install_for_user(unflushed);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().message(), path_text(target()) + ": no disk") << c.what;
        EXPECT_EQ(fs::exists(target()) ? read_file(target()) : "nothing",
                  c.earlier.value_or("nothing"))
            << c.what;
        EXPECT_FALSE(fs::exists(copy)) << c.what;

        for (std::size_t stop = 0; stop < whole.file_steps.size(); ++stop) {
            SCOPED_TRACE(c.what + ", stopped at " + whole.file_steps[stop]);
            FakePlatform killed = fake;
            prepare(c, killed);
            std::size_t step = 0;
            killed.on_file_step = [&](const std::string& what) -> IoResult<void> {
                if (step++ < stop) return {};
                // A copy stops with part of the file written.
                if (what.starts_with("copy "))
                    write_file(fs::path(what.substr(what.find(" -> ") + 4)), "the new pro");
                throw Killed{};
            };
            EXPECT_THROW((void)install_for_user(killed), Killed);

            FakePlatform next = fake;  // the downloaded copy started again
            startup_housekeeping(paths, next);
            if (c.earlier) {
                auto program = fs::exists(target()) ? read_file(target()) : "nothing";
                EXPECT_TRUE(program == *c.earlier || program == "the new program") << program;
            } else if (fs::exists(target())) {
                EXPECT_EQ(read_file(target()), "the new program");
            }
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_FALSE(entry.path().filename().string().ends_with(".partial"))
                    << entry.path();
        }
    }
}

TEST(SameFile, ComparesTheFilesNotTheSpelling) {
    VANTRY_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    write_file(dir / "a", "x");
    write_file(dir / "b", "x");
    fs::create_symlink(dir / "a", dir / "link");
    fs::create_directories(dir / "sub");
    EXPECT_TRUE(same_file(dir / "a", dir / "sub" / ".." / "a"));
    EXPECT_TRUE(same_file(dir / "a", dir / "." / "a"));
    EXPECT_TRUE(same_file(dir / "link", dir / "a"));
    // Another name of the same file (as a differently cased path is on Windows).
    fs::create_hard_link(dir / "a", dir / "other name");
    EXPECT_TRUE(same_file(dir / "other name", dir / "a"));
    EXPECT_FALSE(same_file(dir / "a", dir / "b"));
    EXPECT_FALSE(same_file(dir / "a", dir / "missing"));
}

}  // namespace
}  // namespace vantry
