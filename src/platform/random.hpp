#pragma once

#include <cstddef>
#include <span>

namespace vantry::platform {

// Fills the buffer from the operating system's random source. It cannot fail.
void random_bytes(std::span<std::byte> out);

}  // namespace vantry::platform
