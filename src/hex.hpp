#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace vantry {

// Bytes as lowercase hexadecimal text, two digits per byte, high digit first.
std::string to_hex(std::span<const std::byte> bytes);
std::string to_hex(std::span<const unsigned char> bytes);

}  // namespace vantry
