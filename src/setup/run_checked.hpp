#pragma once

#include <string>
#include <vector>

#include "error.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry {

// A command for one of Windows' own console programs (reg.exe, PowerShell, icacls.exe). Without a
// console of this process's own (the window, the uninstall entry) Windows would flash up a
// console window for each: then they are started without one. With a console they share it.
platform::Command windows_tool(const std::string& program, std::vector<std::string> arguments,
                               Platform& platform);

// Runs one of Windows' own programs with each argument passed as one argument, its standard
// output discarded, and judges it by its exit code: a failure to start is `Io` with the program's
// name as context; any code but 0 is `SetUp` "{program} {arguments} stopped with {exit status}".
Status run_checked(const std::string& program, const std::vector<std::string>& arguments,
                   Platform& platform = system_platform());

}  // namespace vantry
