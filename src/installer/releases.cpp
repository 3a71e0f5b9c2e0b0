/*
 * Finds products and picks releases in the held index. find_product matches a product by id or
 * name. eligible_releases keeps a version only when build_for_platform finds it a build, and
 * choose_release picks from that filtered list. The returned pointers point into the index's own
 * records, so they stay usable only as long as that index is held.
 */
#include "installer/releases.hpp"

#include <fmt/format.h>

#include "installation.hpp"

namespace vantry {

Result<const Product*> find_product(const Installation& installation, std::string_view text) {
    // With no index held, the lookup fails with NoIndex rather than saying the product is unknown.
    if (!installation.index) return fail(Error::no_index());
    // Index order decides: a product named like a later product's id is the one found.
    for (const auto& product : installation.index->products)
        if (product.id == text || product.name == text) return &product;
    return fail(Error::no_product(std::string(text)));
}

const Build* build_for_platform(const Version& version, std::string_view platform) {
    // The exact-platform pass runs over all builds before any "any" build is tried, so a version
    // that lists "any" first and its own platform's build later still yields the platform's build.
    for (const auto& build : version.builds)
        if (build.platform == platform) return &build;
    for (const auto& build : version.builds)
        if (build.platform == "any") return &build;
    return nullptr;
}

std::vector<OfferedRelease> eligible_releases(const Product& product, std::string_view platform) {
    std::vector<OfferedRelease> offered;
    for (const auto& version : product.versions) {
        // Versions of channel other are never offered, even when they have a build for the
        // platform.
        if (version.channel == Channel::other) continue;
        if (const Build* build = build_for_platform(version, platform))
            offered.push_back({&version, build});
    }
    return offered;
}

Result<OfferedRelease> choose_release(const Product& product,
                                      const std::optional<std::string>& version,
                                      std::string_view platform) {
    auto offered = eligible_releases(product, platform);
    if (version) {
        // The version text must match exactly, so "1.2" does not find "1.2.0". Of equal texts, the
        // first in index order wins.
        for (const auto& release : offered)
            if (release.version->version == *version) return release;
        return fail(Error::custom(
            fmt::format("{} {} is not offered for {}", product.name, *version, platform)));
    }
    if (offered.empty())
        return fail(Error::custom(fmt::format("{} has no release for {}", product.name, platform)));
    // "Newest" means the last in index order, not the greatest by version comparison.
    return offered.back();
}

std::string short_id(std::string_view id) {
    constexpr std::string_view prefix = "zz.qel.";
    while (id.starts_with(prefix)) id.remove_prefix(prefix.size());
    return std::string(id);
}

}  // namespace vantry
