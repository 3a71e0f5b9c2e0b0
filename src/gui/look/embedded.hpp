#pragma once

#include <cstddef>
#include <span>

namespace vantry::gui {

// Files carried inside the program, never read from the system at run time.
std::span<const unsigned char> inter_400_font();  // Inter Regular
std::span<const unsigned char> inter_500_font();  // Inter Medium
std::span<const unsigned char> inter_600_font();  // Inter SemiBold
std::span<const unsigned char> window_icon_png();

}  // namespace vantry::gui
