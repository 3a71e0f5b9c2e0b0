#pragma once

// The one gate through which a product index enters the program.
//
//   std::expected<Index, IndexError> index =
//       read_index(index_bytes, signature_bytes, installation.trusted_keys, state.last_sequence);
//
// In order: index.sig is read; its key must decode and equal one of the trusted keys; the
// Ed25519 signature is verified in its strict form over the exact bytes of index.json (before
// anything parses them); then index.json is read and validated, and an index whose sequence is
// below `last_sequence` is refused. Nothing is stored: remembering the sequence is the caller's.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_error.hpp"
#include "index/records.hpp"

namespace vantry {

// A public key's text (padded standard base64, white space at either end ignored) as its 32
// bytes, or why it is not one: the decoder's message or "{n} bytes where 32 belong".
std::expected<std::array<std::uint8_t, 32>, std::string> decode_key(std::string_view text);

std::expected<Index, IndexError> read_index(std::string_view index_bytes,
                                            std::string_view signature_bytes,
                                            const std::vector<std::string>& trusted_keys,
                                            std::optional<std::uint64_t> last_sequence);

}  // namespace vantry
