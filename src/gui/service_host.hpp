#pragma once

#include <string>

namespace vantry::gui {

// The host of the built-in service address, which the window's offline texts name whatever
// address the program was started with.
std::string service_host();

}  // namespace vantry::gui
