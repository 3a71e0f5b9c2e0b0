#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "paths.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry {

// The names of the machine set-up's pieces, as the window and the report lines show them.
inline constexpr std::string_view plugin_folders_piece = "the QEL plugin folders";
inline constexpr std::string_view vc_runtime_piece = "Microsoft's Visual C++ runtime";

struct RuntimeVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    bool operator==(const RuntimeVersion&) const = default;
};

// The file that tests whether a folder takes files: ".qel-vantry-probe" in it.
std::filesystem::path write_probe(const std::filesystem::path& folder);

// Whether a file can be made in the folder (its write probe, deleted again).
bool folder_is_writable(const std::filesystem::path& folder,
                        Platform& platform = system_platform());

// Deletes the write probes a stopped run left in the plug-in folders.
void sweep_write_probes(const Paths& paths, Platform& platform = system_platform());

// The pieces of the machine set-up that are missing, in their fixed order.
std::vector<std::string> needed_machine_setup(const Paths& paths,
                                              Platform& platform = system_platform());

// The version in reg.exe's answer to the query of the runtime's Version value: the first word
// beginning with a lowercase v, its leading v's removed, read as major.minor[.build].
std::optional<RuntimeVersion> parse_vc_runtime_version(std::string_view reg_output);

// The installed Visual C++ x64 runtime's version, asked of reg.exe; none when it can't be read.
std::optional<RuntimeVersion> vc_runtime_version(Platform& platform = system_platform());

// 14.40 or newer; the build number takes no part.
bool runtime_new_enough(const RuntimeVersion& version);

// The administrator's part: makes the plug-in folders writable for every user and installs the
// runtime when it is missing or too old. Returns the report lines.
Result<std::vector<std::string>> setup_machine(const Paths& paths,
                                               Platform& platform = system_platform());

// Starts this program with administrator rights and "setup-machine", waits for it and judges it
// by its exit code.
Status run_elevated_setup(Platform& platform = system_platform());

// Where the notice before Windows' question goes: standard output, at once; standard error when
// standard output is kept for a JSON answer.
void print_notice(std::string_view text);
void print_notice_to_stderr(std::string_view text);

// Registration for the user, then the administrator's part for what is missing, then a second
// check. Returns the report lines.
Result<std::vector<std::string>> ensure_set_up(
    const Paths& paths, Platform& platform = system_platform(),
    const std::function<void(std::string_view)>& notice = print_notice);

}  // namespace vantry
