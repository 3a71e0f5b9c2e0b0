#pragma once

// Standard base64 (RFC 4648 alphabet, '=' padding required and canonical, unused bits zero).
//
//   auto bytes = decode_base64("AQID");   // {1, 2, 3}, or one of the messages below
//
// Messages: "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}.", "Invalid padding".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_white_space(std::string_view text);

// Bytes of the white-space character (the White_Space property) that `text` begins with, or 0.
std::size_t white_space_prefix(std::string_view text);

}  // namespace vantry
