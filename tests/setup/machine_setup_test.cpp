/*
 * Tests of the machine set-up: reading the runtime version out of reg.exe's answer, listing what
 * the machine still lacks, granting the plug-in folders, downloading and installing the runtime,
 * and the elevated run that does all of this. The fixture's FakePlatform answers every command
 * through one on_run hook. That hook reads the fixture's runtime and installer_exit members, so a
 * test can change the machine's state between calls. Tests copy the fixture's fake so that each
 * case records its own runs, downloads and removals. needed_machine_setup, setup_machine and
 * ensure_set_up each run against such a copy, and the tests check the commands it ran.
 */
#include "setup/machine_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "path_text.hpp"
#include "setup/registration.hpp"
#include "support/fake_platform.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::TempDir;
using testing::write_file;

// The fake compares FakePlatform::line of each command against this exact text, so the spacing and
// argument order here must match the query the code under test builds.
const std::string runtime_query =
    R"(reg query HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64 /v Version)";

// reg.exe's answer to the query of the runtime's Version value.
std::string reg_answer(const std::string& version) {
    // The version sits as the fourth word of the value line, after the name and the type. The
    // parser must find it among the key line and the CRLF padding around it.
    return "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\r\n"
           "    Version    REG_SZ    " +
           version + "\r\n\r\n";
}

// The cases place the minimum accepted runtime above 14.38.33135 and at or below 14.40.0. A
// version needs at least a major and a minor part, and its word must begin with a lowercase v.
TEST(RuntimeVersion, ReadsTheFirstWordThatBeginsWithASmallV) {
    using V = RuntimeVersion;
    struct Case {
        std::string output;
        std::optional<V> version;
        bool new_enough;
    };
    // A major part one past the largest 32-bit unsigned value gives no version. A capital V is not
    // taken as the start of a version.
    std::vector<Case> cases = {
        {reg_answer("v14.38.33135.00"), V{14, 38, 33135}, false},
        {reg_answer("v14.40.33810.00"), V{14, 40, 33810}, true},
        {reg_answer("v15.0.1"), V{15, 0, 1}, true},
        {reg_answer("v13.99.1"), V{13, 99, 1}, false},
        {reg_answer("vv14.+42"), V{14, 42, 0}, true},      // every leading v; a "+" is allowed
        {reg_answer("v14.40.build"), V{14, 40, 0}, true},  // an unreadable build counts as 0
        {reg_answer("v14"), std::nullopt, false},
        {reg_answer("v14.x"), std::nullopt, false},
        {reg_answer("v4294967296.0"), std::nullopt, false},
        {reg_answer("V14.40"), std::nullopt, false},
        // White space beyond ASCII separates words too (here no-break spaces).
        {"Version\u00a0REG_SZ\u00a0v14.40.33810.00\r\n", V{14, 40, 33810}, true},
        {"ERROR: The system was unable to find the specified registry key or value.\r\n",
         std::nullopt, false},
        {"", std::nullopt, false},
    };
    // runtime_new_enough is only checked where parsing succeeded, so cases without a version
    // assert just the nullopt.
    for (const auto& c : cases) {
        auto version = parse_vc_runtime_version(c.output);
        EXPECT_EQ(version, c.version) << c.output;
        if (version) {
            EXPECT_EQ(runtime_new_enough(*version), c.new_enough) << c.output;
        }
    }
}

// A machine with the plug-in folders in a temporary folder and a runtime reg.exe answers for.
struct MachineSetup : ::testing::Test {
    TempDir dir;
    FakePlatform fake;
    Paths paths;
    // With no value, the fake answers the query with exit 1 and an error text, as reg.exe does
    // when the value is absent.
    std::optional<std::string> runtime = "v14.40.33810.00";  // none: reg.exe finds no value
    // The exit code the fake gives the runtime installer, so that each case can pick success or
    // failure.
    std::uint32_t installer_exit = 0;

    void SetUp() override {
        paths.home = dir / "home";
        paths.clap = dir / "Common Files" / "CLAP" / "QEL";
        paths.vst3 = dir / "Common Files" / "VST3" / "QEL";
        fake.temp = dir / "Temp";
        fs::create_directories(fake.temp);
        fake.own = dir / "qel-vantry";
        // The lambda captures this, and a FakePlatform copied from fake copies the lambda with it.
        // Changing runtime or installer_exit later therefore changes the answers of copies made
        // earlier too.
        fake.on_run = [this](const platform::Command& c) -> IoResult<platform::Finished> {
            if (FakePlatform::line(c) == runtime_query)
                return runtime ? platform::Finished{0, reg_answer(*runtime)}
                               : platform::Finished{1, "ERROR: not found\r\n"};
            // The installer is matched by file name only, since it runs from the fake's temporary
            // folder.
            if (c.program.filename() == "qel-vantry-vc_redist.x64.exe")
                return platform::Finished{installer_exit, {}};
            // Any other command, such as icacls, gets a default-constructed Finished.
            return platform::Finished{};
        };
    }
    void make_folders() {
        fs::create_directories(paths.clap);
        fs::create_directories(paths.vst3);
    }
};

// The folders always come before the runtime in the list, whatever else is missing.
TEST_F(MachineSetup, NeededPiecesAreListedInOrder) {
    EXPECT_EQ(needed_machine_setup(paths, fake),
              (std::vector<std::string>{"the QEL plugin folders"}));  // folders missing
    runtime = "v14.38.33135.00";
    make_folders();
    EXPECT_EQ(needed_machine_setup(paths, fake),
              (std::vector<std::string>{"Microsoft's Visual C++ runtime"}));
    // A folder check writes a probe file and removes it again, so a successful check leaves
    // nothing behind.
    EXPECT_FALSE(fs::exists(paths.clap / ".qel-vantry-probe"));
    // Removing only the VST3 folder is enough to list the folders again.
    fs::remove(paths.vst3);
    runtime.reset();
    EXPECT_EQ(
        needed_machine_setup(paths, fake),
        (std::vector<std::string>{"the QEL plugin folders", "Microsoft's Visual C++ runtime"}));
    // The runtime query captures its output and gets empty input, so reg.exe can neither print to
    // the console nor wait for input.
    EXPECT_EQ(fake.runs.back().output, platform::Output::capture);
    EXPECT_TRUE(fake.runs.back().empty_input);
    // reg.exe's own message about the missing value never reaches the user.
    EXPECT_TRUE(fake.runs.back().discard_errors);

    // With the CLAP folder not writable the VST3 folder is not probed: its stale probe stays.
    fs::remove_all(paths.clap);
    // Probing stops at the first unwritable folder, so this stale probe in the VST3 folder is
    // never touched.
    write_file(paths.vst3 / ".qel-vantry-probe", "stale");
    EXPECT_EQ(needed_machine_setup(paths, fake).front(), "the QEL plugin folders");
    EXPECT_TRUE(fs::exists(paths.vst3 / ".qel-vantry-probe"));

    // Where the runtime does not apply it is never asked about.
    FakePlatform linux_like = fake;
    // With vc_runtime_needed false, no reg query is made, so runs stays empty.
    linux_like.vc_runtime_needed = false;
    linux_like.runs.clear();
    EXPECT_EQ(needed_machine_setup(paths, linux_like),
              (std::vector<std::string>{"the QEL plugin folders"}));
    EXPECT_TRUE(linux_like.runs.empty());
}

// With the fixture's recent runtime, setup_machine grants each folder with icacls, CLAP first,
// then queries the runtime and downloads nothing.
TEST_F(MachineSetup, GrantsBothFoldersAndSkipsARecentRuntime) {
    auto lines = setup_machine(paths, fake);
    ASSERT_TRUE(lines) << lines.error().message();
    auto clap = path_text(paths.clap);
    auto vst3 = path_text(paths.vst3);
    EXPECT_EQ(*lines, (std::vector<std::string>{clap + " made writable", vst3 + " made writable"}));
    EXPECT_EQ(fake.run_lines(),
              (std::vector<std::string>{"icacls " + clap + " /grant *S-1-5-32-545:(OI)(CI)M /T /Q",
                                        "icacls " + vst3 + " /grant *S-1-5-32-545:(OI)(CI)M /T /Q",
                                        runtime_query}));
    // The folders did not exist beforehand, so setup_machine creates them before granting them.
    EXPECT_TRUE(fs::is_directory(paths.clap) && fs::is_directory(paths.vst3));
    EXPECT_TRUE(fake.downloads.empty());
}

TEST_F(MachineSetup, InstallsAMissingRuntimeAfterCheckingItsSignature) {
    auto installer = fake.temp / "qel-vantry-vc_redist.x64.exe";
    struct Case {
        std::uint32_t exit;
        std::optional<std::string> error;
    };
    // Exit codes 0, 1638 and 3010 count as success. 0xC0000005 is reported in unsigned decimal as
    // 3221225477.
    for (const auto& [exit, error] : std::vector<Case>{
             {0, std::nullopt},
             {1638, std::nullopt},
             {3010, std::nullopt},
             {1603, "setting up: Microsoft's runtime installer stopped with 1603"},
             {0xC0000005, "setting up: Microsoft's runtime installer stopped with 3221225477"}}) {
        // A fresh copy per case makes downloads, verified, held and removed start empty for each
        // exit code.
        FakePlatform run = fake;
        runtime.reset();
        installer_exit = exit;
        auto lines = setup_machine(paths, run);
        EXPECT_EQ(run.downloads,
                  std::vector<std::string>{"https://aka.ms/vs/17/release/vc_redist.x64.exe -> " +
                                           installer.string()});
        EXPECT_EQ(run.verified, std::vector<fs::path>{installer});
        EXPECT_EQ(run.held, std::vector<fs::path>{installer});
        // Every hold taken on the installer is released, on success and on failure alike.
        EXPECT_EQ(run.holds_alive, 0);
        EXPECT_EQ(run.run_lines().back(), installer.string() + " /install /quiet /norestart");
        EXPECT_EQ(run.runs.back().output, platform::Output::inherit);
        EXPECT_FALSE(fs::exists(installer));
        // A leftover of a stopped run goes before the download; the installer once it ran.
        EXPECT_EQ(run.removed, (std::vector<fs::path>{installer, installer}));
        if (error) {
            ASSERT_FALSE(lines);
            EXPECT_EQ(lines.error().message(), *error);
        } else {
            ASSERT_TRUE(lines) << exit;
            EXPECT_EQ(lines->back(), "Microsoft's Visual C++ runtime installed");
            // Three lines: one for each granted folder and one for the installed runtime.
            EXPECT_EQ(lines->size(), 3u);
        }
    }
}

// A probe or a runtime installer that a stopped run left, then marked read-only by a backup or
// sync tool (which Windows then refuses to open for writing, whoever asks), is deleted before its
// name is used again; the next start sweeps a probe, so that no file keeps a plug-in folder from
// going with the program.
TEST_F(MachineSetup, ReadOnlyLeftoversOfAStoppedRunNeverBlockIt) {
    // check runs needed_machine_setup, set_up runs setup_machine with the runtime missing, and
    // start runs startup_housekeeping.
    enum class Then { check, set_up, start };
    struct Case {
        std::string what;
        fs::path leftover;
        Then then;
    };
    const auto installer = fake.temp / "qel-vantry-vc_redist.x64.exe";
    for (const auto& c : std::vector<Case>{
             {"probe in the CLAP folder", paths.clap / ".qel-vantry-probe", Then::check},
             {"probe in the VST3 folder", paths.vst3 / ".qel-vantry-probe", Then::check},
             {"runtime installer", installer, Then::set_up},
             {"probe at the next start", paths.clap / ".qel-vantry-probe", Then::start},
             {"VST3 probe at the next start", paths.vst3 / ".qel-vantry-probe", Then::start},
         }) {
        SCOPED_TRACE(c.what);
        make_folders();
        write_file(c.leftover, "left by a stopped run");
        // The read-only attribute is what makes a plain open for writing fail, so the code must
        // clear it or delete the file first.
        testing::make_read_only(c.leftover);
        FakePlatform run = fake;
        switch (c.then) {
            case Then::check: {
                EXPECT_TRUE(needed_machine_setup(paths, run).empty());
                auto probe = c.leftover.generic_string();
                auto created =
                    std::find(run.file_steps.begin(), run.file_steps.end(), "create " + probe);
                EXPECT_NE(created, run.file_steps.end());
                // The leftover probe's removal must come before the probe is created again under
                // the same name.
                EXPECT_NE(std::find(run.file_steps.begin(), created, "remove " + probe), created);
                break;
            }
            case Then::set_up: {
                runtime.reset();
                auto lines = setup_machine(paths, run);
                // Restored at once because on_run reads it live: later cases must see a recent
                // runtime again.
                runtime = "v14.40.33810.00";
                EXPECT_EQ(lines ? lines->back() : lines.error().message(),
                          "Microsoft's Visual C++ runtime installed");
                break;
            }
            case Then::start:
                startup_housekeeping(paths, run);
                // The sweep must leave the plug-in folder empty, so the folder holds no file of
                // its own.
                EXPECT_TRUE(fs::is_empty(c.leftover.parent_path()));
                break;
        }
        EXPECT_FALSE(fs::exists(c.leftover));
    }
}

TEST_F(MachineSetup, FailuresEndTheSetUp) {
    runtime.reset();
    // An installer without Microsoft's signature is never started.
    FakePlatform unsigned_installer = fake;
    unsigned_installer.on_verify = [](const fs::path&) -> IoResult<void> {
        return std::unexpected(IoError::other("it is signed by nobody known"));
    };
    auto failed = setup_machine(paths, unsigned_installer);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::SetUp>());
    // The last command run is the runtime query, so the unverified installer never started.
    EXPECT_EQ(unsigned_installer.run_lines().back(), runtime_query);
    // An installer that failed verification is deleted from the temporary folder.
    EXPECT_FALSE(fs::exists(fake.temp / "qel-vantry-vc_redist.x64.exe"));

    FakePlatform offline = fake;
    offline.on_download = [](const std::string&, const fs::path&) -> Status {
        return fail(Error::unreachable("Could not resolve host: aka.ms"));
    };
    failed = setup_machine(paths, offline);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "the vantry's service can't be reached: Could not resolve host: aka.ms");

    FakePlatform denied = fake;
    denied.on_run = [](const platform::Command&) -> IoResult<platform::Finished> {
        return platform::Finished{5, {}};
    };
    failed = setup_machine(paths, denied);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "setting up: icacls " + path_text(paths.clap) +
                                            " /grant *S-1-5-32-545:(OI)(CI)M /T /Q stopped with "
                                            "exit code: 5");
    // icacls failing on the CLAP folder ends the set-up, so the VST3 folder is never granted.
    EXPECT_EQ(denied.runs.size(), 1u);

    // An installer that can't be started stays in the temporary folder.
    FakePlatform no_start = fake;
    auto installer = fake.temp / "qel-vantry-vc_redist.x64.exe";
    // Every command except the installer goes to the fixture's hook, which still reports the
    // runtime missing.
    no_start.on_run = [&](const platform::Command& c) -> IoResult<platform::Finished> {
        if (c.program == installer) return std::unexpected(IoError::other("not a program"));
        return fake.on_run(c);
    };
    failed = setup_machine(paths, no_start);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), path_text(installer) + ": not a program");
    // The installer is only deleted once it ran. Here it never started, so it stays in the
    // temporary folder.
    EXPECT_TRUE(fs::exists(installer));
    EXPECT_EQ(no_start.holds_alive, 0);

    Paths blocked = paths;
    write_file(dir / "file", "x");
    // A plain file stands where a parent folder must be, so creating the CLAP folder fails. The
    // error names that folder's path.
    blocked.clap = dir / "file" / "CLAP";
    failed = setup_machine(blocked, fake);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with(path_text(blocked.clap) + ": "));
}

TEST_F(MachineSetup, ElevatedPartIsJudgedByItsOutcome) {
    using O = platform::ElevatedRun::Outcome;
    struct Case {
        platform::ElevatedRun run;
        std::optional<std::string> error;
    };
    std::vector<Case> cases = {
        {{O::finished, 0, {}}, std::nullopt},
        {{O::finished, 1, {}}, "setting up: the administrator's part stopped with 1"},
        {{O::finished, 0xFFFFFFFF, {}},
         "setting up: the administrator's part stopped with 4294967295"},
        {{O::declined, 0, {}},
         "setting up: Windows' question was answered No; run QEL Vantry again to set it up"},
        {{O::no_process, 0, {}}, "setting up: Windows started no administrator's part"},
        {{O::failed, 0, IoError::other("no shell")},
         "asking Windows for the administrator's part: no shell"},
    };
    for (const auto& c : cases) {
        FakePlatform run = fake;
        run.on_elevated = [&](const fs::path&, const std::string&) { return c.run; };
        auto done = run_elevated_setup(run);
        EXPECT_EQ(run.elevated,
                  (std::vector<std::pair<fs::path, std::string>>{{*fake.own, "setup-machine"}}));
        if (c.error) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().message(), *c.error);
        } else {
            EXPECT_TRUE(done);
        }
    }

    // Without its own path there is nothing to start.
    FakePlatform unknown = fake;
    // Without its own path, run_elevated_setup fails before asking Windows anything.
    unknown.own.reset();
    auto done = run_elevated_setup(unknown);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().message().starts_with("this program: ")) << done.error().message();
    EXPECT_TRUE(unknown.elevated.empty());
}

TEST_F(MachineSetup, EnsureSetUpAsksOnceAndChecksAgain) {
    // No local folder: the registration is the running program itself and runs nothing.
    runtime.reset();
    std::vector<std::string> notices;
    auto notice = [&](std::string_view text) { notices.emplace_back(text); };
    // The elevated part is simulated by creating the folders and reporting a recent runtime, so
    // the check after it finds nothing missing.
    fake.on_elevated = [this](const fs::path&, const std::string&) {
        make_folders();
        runtime = "v14.44.35208.00";
        return platform::ElevatedRun{};
    };
    auto lines = ensure_set_up(paths, fake, notice);
    ASSERT_TRUE(lines) << lines.error().message();
    // One notice names every missing piece, so Windows asks only once for all of them.
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Windows will ask once to let QEL Vantry set up the QEL plugin folders "
                           "and Microsoft's Visual C++ runtime.\n"});
    EXPECT_EQ(*lines, (std::vector<std::string>{
                          "QEL Vantry is in " + path_text(*fake.own),
                          "the QEL plugin folders and Microsoft's Visual C++ runtime set up"}));

    // Nothing missing now: one line, no question.
    notices.clear();
    fake.elevated.clear();
    lines = ensure_set_up(paths, fake, notice);
    ASSERT_TRUE(lines);
    // Nothing is missing now, so ensure_set_up returns a single line without a notice and without
    // an elevated run.
    EXPECT_EQ(lines->size(), 1u);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(fake.elevated.empty());
}

TEST_F(MachineSetup, EnsureSetUpFailsWhenSomethingIsStillMissingOrDeclined) {
    auto notice = [](std::string_view) {};
    // An elevated run that changes nothing leaves the folders missing. The runtime is the
    // fixture's recent one, so only the folders are named.
    fake.on_elevated = [](const fs::path&, const std::string&) { return platform::ElevatedRun{}; };
    auto failed = ensure_set_up(paths, fake, notice);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "setting up: the QEL plugin folders still missing");

    fake.on_elevated = [](const fs::path&, const std::string&) {
        return platform::ElevatedRun{platform::ElevatedRun::Outcome::declined, 0, {}};
    };
    failed = ensure_set_up(paths, fake, notice);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "setting up: Windows' question was answered No; run QEL Vantry again to set it up");
    // After a declined question nothing was created, so the CLAP folder still does not exist.
    EXPECT_FALSE(fs::exists(paths.clap));
}

}  // namespace
}  // namespace vantry
