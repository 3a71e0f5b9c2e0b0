#pragma once

#include <string>
#include <string_view>

namespace vantry::gui {

// Upper- and lower-casing of UTF-8 text for the scripts the window's fonts carry (Latin, Greek,
// Cyrillic), with the full mappings that change length (ß → SS). Bytes that are not valid UTF-8
// are kept as they are.
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

}  // namespace vantry::gui
