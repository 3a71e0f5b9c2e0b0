#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "build_config.hpp"
#include "error.hpp"
#include "index/records.hpp"
#include "installer/releases.hpp"
#include "platform/platform_word.hpp"

namespace vantry {

struct Installation;

inline constexpr std::string_view own_product_id = "zz.qel.qel-vantry";
inline constexpr std::string_view own_version = build::version;

// A version of the program newer than its own, with the build chosen for the platform.
struct OwnUpdate {
    Version version;
    Build build;
};

// The greatest offered version of the program above its own (by version order, not index order;
// of equal versions the later one), or none.
std::optional<OwnUpdate> newest_own_version(const Installation& installation,
                                            std::string_view platform = platform::platform_word(),
                                            std::string_view current = own_version);

// Puts the newest program file in place of `target` (the installed program), keeping the replaced
// file as its ".qel-old" backup. None when nothing newer is offered.
Result<std::optional<Change>> self_update(Installation& installation,
                                          const std::filesystem::path& target,
                                          std::string_view platform = platform::platform_word(),
                                          std::string_view current = own_version);

}  // namespace vantry
