#pragma once

#include "platform/platform.hpp"

namespace vantry {

// The running system's implementation of Platform: the functions of platform/ (the POSIX
// stand-ins on Linux), threads of the standard library, and libcurl for the one download.
Platform& system_platform();

}  // namespace vantry
