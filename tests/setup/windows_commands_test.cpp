/*
 * Tests for the pure text builders behind the Windows setup: the PowerShell scripts for the
 * shortcut, its removal and the remover, the six uninstall values, the reg and icacls arguments,
 * the exit status text, and the quoting of Windows command lines. None of them runs a process;
 * each compares built text with the exact expected string. The sample paths hold an apostrophe so
 * that single-quote doubling is checked wherever a path enters a script.
 */
#include "setup/windows_commands.hpp"

#include <gtest/gtest.h>

#include "platform/command_line.hpp"

namespace vantry::setup {
namespace {

// A target and folder under a user name with an apostrophe, shared by several tests below.
const std::string oneil_target =
    R"(C:\Users\O'Neil\AppData\Local\Programs\QEL Vantry\qel-vantry.exe)";
const std::string oneil_folder = R"(C:\Users\O'Neil\AppData\Local\Programs\QEL Vantry)";

TEST(WindowsCommands, ScriptsDoubleEverySingleQuoteOfAPath) {
    // The shortcut's own location stays in double quotes so that PowerShell expands $env:APPDATA,
    // while the target path is single-quoted with its apostrophe doubled.
    EXPECT_EQ(
        shortcut_script(oneil_target),
        R"x($s = (New-Object -ComObject WScript.Shell).CreateShortcut("$env:APPDATA\Microsoft\Windows\Start Menu\Programs\QEL Vantry.lnk"); $s.TargetPath = 'C:\Users\O''Neil\AppData\Local\Programs\QEL Vantry\qel-vantry.exe'; $s.Save())x");
    EXPECT_EQ(
        remover_script(4242, oneil_folder),
        R"x(Wait-Process -Id 4242 -ErrorAction SilentlyContinue; Remove-Item -LiteralPath 'C:\Users\O''Neil\AppData\Local\Programs\QEL Vantry' -Recurse -Force -ErrorAction SilentlyContinue)x");
    EXPECT_EQ(
        shortcut_removal_script(),
        R"x(Remove-Item -ErrorAction SilentlyContinue "$env:APPDATA\Microsoft\Windows\Start Menu\Programs\QEL Vantry.lnk")x");
    // A quote that would end the PowerShell text early can't get out of it.
    EXPECT_EQ(powershell_quoted("a'; Remove-Item C:\\ ;'"), "a''; Remove-Item C:\\ ;''");
    // PowerShell ends a single-quoted text at a typographic quote as well.
    EXPECT_EQ(powershell_quoted("O\u2019Neil \u2018a\u201a\u201b\u201c"),
              "O\u2019\u2019Neil \u2018\u2018a\u201a\u201a\u201b\u201b\u201c");
}

TEST(WindowsCommands, UninstallEntryHasSixValuesInOrder) {
    // The values must come in this order: name, version, publisher, location, uninstall command
    // and icon.
    auto values = uninstall_values(oneil_target, oneil_folder, "0.1.8");
    std::vector<std::pair<std::string, std::string>> expected = {
        {"DisplayName", "QEL Vantry"},
        {"DisplayVersion", "0.1.8"},
        {"Publisher", "QEL"},
        {"InstallLocation", oneil_folder},
        {"UninstallString", "\"" + oneil_target + "\" uninstall"},
        {"DisplayIcon", oneil_target + ",0"},
    };
    EXPECT_EQ(values, expected);
    // A value is written as REG_SZ text under the uninstall key, and /f overwrites without asking.
    EXPECT_EQ(reg_add_arguments("Publisher", "QEL"),
              (std::vector<std::string>{
                  "add", R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QEL Vantry)",
                  "/v", "Publisher", "/t", "REG_SZ", "/d", "QEL", "/f"}));
    // The grant applies to the folder, its files and its subfolders, with /T walking the tree and
    // /Q keeping it quiet.
    EXPECT_EQ(icacls_grant_arguments(R"(C:\Program Files\Common Files\CLAP\QEL)"),
              (std::vector<std::string>{R"(C:\Program Files\Common Files\CLAP\QEL)", "/grant",
                                        "*S-1-5-32-545:(OI)(CI)M", "/T", "/Q"}));
}

// Codes up to 0x7fffffff print in decimal; from 0x80000000 on they print as lowercase hex with a
// 0x prefix, as 0xC0000005 gives "0xc0000005".
TEST(WindowsCommands, ExitStatusIsDecimalOrHexWithTheHighBitSet) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    for (auto [code, text] : std::vector<Case>{{0, "exit code: 0"},
                                               {1, "exit code: 1"},
                                               {1603, "exit code: 1603"},
                                               {0x7fffffff, "exit code: 2147483647"},
                                               {0x80000000, "exit code: 0x80000000"},
                                               {0xC0000005, "exit code: 0xc0000005"},
                                               {0xFFFFFFFF, "exit code: 0xffffffff"}})
        EXPECT_EQ(exit_status_text(code), text) << code;
}

// Arguments without space, tab or double quote pass unchanged; the empty one becomes a pair of
// quotes.
TEST(WindowsCommandLine, QuotesOnlyWhereWindowsWouldSplitOrUnescape) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    std::vector<Case> cases = {
        {"plain", "plain"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"tab\there", "\"tab\there\""},
        {R"(a"b)", R"("a\"b")"},
        {R"(C:\path\file)", R"(C:\path\file)"},  // backslashes alone stay as they are
        {R"(C:\a b\)", R"("C:\a b\\")"},         // before the closing quote: doubled
        {R"(a\"b)", R"("a\\\"b")"},              // before a quote: doubled, plus one
        {R"(\\server\x y\\)", R"("\\server\x y\\\\")"},
        {R"("quoted")", R"("\"quoted\"")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::quote_windows_argument(c.argument), c.quoted) << c.argument;

    // The uninstall key holds spaces and is quoted, while reg and the switches stay bare.
    EXPECT_EQ(
        platform::windows_command_line(
            "reg", {"add", std::string(uninstall_key), "/v", "UninstallString", "/d",
                    "\"" + oneil_target + "\" uninstall"}),
        R"(reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QEL Vantry" /v UninstallString /d "\"C:\Users\O'Neil\AppData\Local\Programs\QEL Vantry\qel-vantry.exe\" uninstall")");
    // A program path with a space is quoted like any other argument.
    EXPECT_EQ(platform::windows_command_line(R"(C:\Users\Jo Doe\Temp\setup.exe)", {"/quiet"}),
              R"("C:\Users\Jo Doe\Temp\setup.exe" /quiet)");
}

}  // namespace
}  // namespace vantry::setup
