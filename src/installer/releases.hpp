#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "index/records.hpp"
#include "platform/platform_word.hpp"

namespace vantry {

struct Installation;

// A recorded path that a change dropped but left where it is, so it stays recorded.
struct LeftPath {
    std::filesystem::path path;
    // Why its deletion failed, as the user reads it; none when it lies outside every folder the
    // program manages now (a folder that moved).
    std::optional<std::string> failure;

    bool operator==(const LeftPath&) const = default;
};

// One product an operation changed. `from` none: installed; `to` none: removed; equal: installed
// again at the same version; different: updated. `left`: the paths it left in place, which the
// operation goes on past and its caller names once at the end. `reported` false: the record does
// not read as the change says (a removal whose product stays recorded with the paths it left, a
// format change that left every path it dropped), so an answer names only what was left.
struct Change {
    std::string id;
    std::string name;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::vector<LeftPath> left = {};
    bool reported = true;

    bool operator==(const Change&) const = default;
};

// A release that may be installed here: one version of a product and the build chosen for the
// platform. Both point into the held index.
struct OfferedRelease {
    const Version* version = nullptr;
    const Build* build = nullptr;
};

// The first product of the held index, in index order, whose id or name is exactly the text.
Result<const Product*> find_product(const Installation& installation, std::string_view text);

// The build of a version for the platform: the first one for exactly that platform word, else
// the first one for "any"; none when the version has neither.
const Build* build_for_platform(const Version& version, std::string_view platform);

// The product's releases offered on the platform, in index order: versions of channel beta or
// release with a build for it. The last one counts as the newest.
std::vector<OfferedRelease> eligible_releases(
    const Product& product, std::string_view platform = platform::platform_word());

// The release named by its exact version text, or without one the last offered release.
Result<OfferedRelease> choose_release(const Product& product,
                                      const std::optional<std::string>& version,
                                      std::string_view platform = platform::platform_word());

// The id with every leading "zz.qel." removed: how a product known only by its id is named.
std::string short_id(std::string_view id);

}  // namespace vantry
