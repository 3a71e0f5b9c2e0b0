#pragma once

// Version texts: dot-separated unsigned numbers, optionally '-' and a pre-release text.
//
//   compare_versions("1.10", "1.9") > 0      // numeric parts; 1.0 == 1.0.0
//   compare_versions("1.0-rc.1", "1.0") < 0  // a release is above its pre-releases
//   parse_version("1.0.x")                   // none: such texts compare byte-wise

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vantry {

struct ParsedVersion {
    std::vector<std::uint64_t> numbers;   // at least one
    std::optional<std::string_view> pre;  // never empty; points into the text that was parsed
};

std::optional<ParsedVersion> parse_version(std::string_view text);

// The order of `a` relative to `b` (greater: `a` is newer). Never fails.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

}  // namespace vantry
