#pragma once

#include "build_config.hpp"

// The command lines and scripts the set-up hands to Windows' own programs (reg.exe, PowerShell,
// icacls.exe, the runtime installer), as pure functions of their inputs.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry::setup {

// The uninstall entry in reg.exe's form, and as the subkey of HKEY_CURRENT_USER.
inline constexpr std::string_view uninstall_key =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEL Vantry";
inline constexpr std::string_view uninstall_subkey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEL Vantry";
inline constexpr std::string_view vc_runtime_key =
    "HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";
// The built-in Users group, by its security identifier, with modify rights inherited by files
// and subfolders.
inline constexpr std::string_view users_modify_grant = "*S-1-5-32-545:(OI)(CI)M";
// Microsoft's permanent address of the current Visual C++ 14.x x64 runtime installer.
inline constexpr std::string_view vc_runtime_url = "https://aka.ms/vs/17/release/vc_redist.x64.exe";
inline constexpr std::string_view vc_runtime_file = "qel-vantry-vc_redist.x64.exe";
// The version shown in the list of installed programs: the program's own.
inline constexpr std::string_view program_version = build::version;
inline constexpr std::string_view vc_runtime_publisher = "Microsoft Corporation";

// A text placed inside a single-quoted PowerShell string: each single quote doubled, the
// typographic ones (U+2018 to U+201B) too, since PowerShell reads them as the apostrophe.
std::string powershell_quoted(std::string_view text);

// PowerShell's arguments around a script: -NoProfile -ExecutionPolicy Bypass -Command <script>.
std::vector<std::string> powershell_arguments(std::string script);

// The script that makes (or replaces) the Start-menu shortcut to the target.
std::string shortcut_script(std::string_view target_text);

// The script that deletes the Start-menu shortcut.
std::string shortcut_removal_script();

// The script of the remover: waits for the process to end, then deletes the folder.
std::string remover_script(std::uint32_t process_id, std::string_view folder_text);

// The six values of the uninstall entry, in the order they are written.
std::vector<std::pair<std::string, std::string>> uninstall_values(std::string_view target_text,
                                                                  std::string_view folder_text,
                                                                  std::string_view version);

// reg.exe's arguments that write one text value of the uninstall entry.
std::vector<std::string> reg_add_arguments(const std::string& name, const std::string& data);

// icacls.exe's arguments that grant the Users group modify rights on the folder and everything
// already inside it.
std::vector<std::string> icacls_grant_arguments(std::string_view folder_text);

// How an external program ended, as the set-up's messages tell it: "exit code: N", or with the
// highest bit set (an NTSTATUS such as an access violation) "exit code: 0x" and eight lowercase
// hexadecimal digits.
std::string exit_status_text(std::uint32_t code);

}  // namespace vantry::setup
