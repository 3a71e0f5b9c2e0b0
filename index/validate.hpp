#pragma once

// The rules an index must pass once it reads: format 1, well-formed ids, folders, categories
// and summaries, parseable and unrepeated versions, unrepeated platforms, relative archive paths
// and lowercase SHA-256 digests. Stops at the first rule broken.
//
//   if (auto ok = validate_index(index); !ok) return ok.error();  // WrongFormat or Invalid

#include <expected>
#include <string_view>

#include "index/index_error.hpp"
#include "index/records.hpp"

namespace vantry {

std::expected<void, IndexError> validate_index(const Index& index);

// True for a non-empty '/'-separated path of non-empty components other than "." and "..",
// each made of A-Z a-z 0-9 + . _ - only.
bool is_relative_file(std::string_view text);

}  // namespace vantry
