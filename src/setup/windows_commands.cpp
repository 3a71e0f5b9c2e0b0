/*
 * Builds the command lines and PowerShell scripts that the Windows set-up hands to PowerShell,
 * reg.exe and icacls.exe, each as a pure string function of its inputs. Any text placed inside a
 * single-quoted PowerShell literal goes through powershell_quoted first, so a quote mark in a path
 * cannot end the literal early. The pairs from uninstall_values have the same name-and-data shape
 * that reg_add_arguments takes.
 */
#include "setup/windows_commands.hpp"

#include <fmt/format.h>

#include "platform/command_line.hpp"

namespace vantry::setup {

// At each position, a length of zero means no quote mark starts there, and that one byte is
// copied. A quote mark of n bytes is written twice and skipped whole, so "it's" becomes "it''s".
std::string powershell_quoted(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto quote = platform::powershell_single_quote_length(text.substr(i));
        if (quote == 0) {
            out.push_back(text[i++]);
            continue;
        }
        // The mark itself is doubled, not replaced with a plain apostrophe, so the text keeps its
        // own character.
        auto mark = text.substr(i, quote);
        out.append(mark).append(mark);
        i += quote;
    }
    return out;
}

std::vector<std::string> powershell_arguments(std::string script) {
    return {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", std::move(script)};
}

// The shortcut path sits in a double-quoted string so that $env:APPDATA expands. The target sits
// in a single-quoted literal, where nothing expands, so it must be quoted.
std::string shortcut_script(std::string_view target_text) {
    return "$s = (New-Object -ComObject WScript.Shell).CreateShortcut(\"$env:APPDATA\\Microsoft\\"
           "Windows\\Start Menu\\Programs\\QEL Vantry.lnk\"); $s.TargetPath = '" +
           powershell_quoted(target_text) + "'; $s.Save()";
}

std::string shortcut_removal_script() {
    return "Remove-Item -ErrorAction SilentlyContinue \"$env:APPDATA\\Microsoft\\Windows\\Start "
           "Menu\\Programs\\QEL Vantry.lnk\"";
}

// The process id is a number and goes in bare. -LiteralPath keeps wildcard characters such as [ ]
// in the folder name from being read as a pattern.
std::string remover_script(std::uint32_t process_id, std::string_view folder_text) {
    return fmt::format(
        "Wait-Process -Id {} -ErrorAction SilentlyContinue; Remove-Item -LiteralPath '{}' "
        "-Recurse -Force -ErrorAction SilentlyContinue",
        process_id, powershell_quoted(folder_text));
}

// The double quotes around the target keep a path with spaces together as one program before the
// "uninstall" word.
std::vector<std::pair<std::string, std::string>> uninstall_values(std::string_view target_text,
                                                                  std::string_view folder_text,
                                                                  std::string_view version) {
    return {
        {"DisplayName", "QEL Vantry"},
        {"DisplayVersion", std::string(version)},
        {"Publisher", "QEL"},
        {"InstallLocation", std::string(folder_text)},
        {"UninstallString", fmt::format("\"{}\" uninstall", target_text)},
        {"DisplayIcon", fmt::format("{},0", target_text)},
    };
}

std::vector<std::string> reg_add_arguments(const std::string& name, const std::string& data) {
    return {"add", std::string(uninstall_key), "/v", name, "/t", "REG_SZ", "/d", data, "/f"};
}

std::vector<std::string> icacls_grant_arguments(std::string_view folder_text) {
    return {std::string(folder_text), "/grant", std::string(users_modify_grant), "/T", "/Q"};
}

std::string exit_status_text(std::uint32_t code) {
    // With the highest bit set, 0x80000001 reads "exit code: 0x80000001". With it clear, 1 reads
    // "exit code: 1".
    if (code & 0x80000000u) return fmt::format("exit code: 0x{:08x}", code);
    return fmt::format("exit code: {}", code);
}

}  // namespace vantry::setup
