/*
 * Checks how releases are picked from the index. eligible_releases filters a product's versions by
 * channel and platform and keeps index order. choose_release takes the last eligible version, or
 * the one whose version text matches exactly. find_product looks a product up by id or name, and
 * short_id trims a leading prefix. The helpers at the top build Build, Version and Product values
 * with defaults, so each test spells out only the fields it checks.
 */
#include "installer/releases.hpp"

#include <gtest/gtest.h>

#include "installation.hpp"

namespace vantry {
namespace {

// Only the platform word matters to these tests, so the file name has a default.
Build build(std::string platform, std::string file = "f.zip") {
    Build b;
    b.platform = std::move(platform);
    b.file = std::move(file);
    return b;
}

Version version(std::string text, std::vector<Build> builds, Channel channel = Channel::release) {
    Version v;
    v.version = std::move(text);
    v.channel = channel;
    v.builds = std::move(builds);
    return v;
}

Product product(std::string id, std::string name, std::vector<Version> versions) {
    Product p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.kind = Kind::plugin;
    p.versions = std::move(versions);
    return p;
}

// Renders each eligible windows-x64 release as version@platform, so one comparison checks both the
// order and which build of each version was taken.
std::vector<std::string> offered_versions(const Product& p) {
    std::vector<std::string> out;
    for (const auto& r : eligible_releases(p, "windows-x64"))
        out.push_back(r.version->version + "@" + r.build->platform);
    return out;
}

TEST(EligibleReleases, ChannelAndPlatformDecideInIndexOrder) {
    auto p = product("zz.qel.a", "A",
                     {version("2.0", {build("windows-x64")}),
                      version("1.9", {build("any"), build("windows-x64")}, Channel::beta),
                      version("1.8", {build("linux-x64"), build("any")}),
                      version("1.7", {build("windows-x64")}, Channel::other),
                      version("1.6", {build("macos")}), version("1.5", {build("windows-x64")})});
    // Traced: 1.7 is dropped for Channel::other and 1.6 for having only a macos build, while beta
    // 1.9 stays. 1.9 lists any before windows-x64, yet the exact build is taken, and 1.8 falls
    // back to any. Each version gives at most one entry.
    EXPECT_EQ(offered_versions(p), (std::vector<std::string>{"2.0@windows-x64", "1.9@windows-x64",
                                                             "1.8@any", "1.5@windows-x64"}));
    // Another platform word chooses its own builds.
    auto linux_offered = eligible_releases(p, "linux-x64");
    // For linux-x64 only 1.9 (through any) and 1.8 (its exact linux-x64 build, ahead of its any)
    // qualify.
    ASSERT_EQ(linux_offered.size(), 2u);
    EXPECT_EQ(linux_offered[0].build->platform, "any");
    EXPECT_EQ(linux_offered[1].build->platform, "linux-x64");
}

TEST(ChooseRelease, LastListedOrExactlyNamed) {
    auto p = product("zz.qel.a", "Foo Synth",
                     {version("2.0", {build("windows-x64")}), version("1.5", {build("any")})});
    auto newest = choose_release(p, std::nullopt, "windows-x64");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version->version, "1.5");  // the index order decides, not the number

    auto named = choose_release(p, "2.0", "windows-x64");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->version->version, "2.0");

    auto inexact = choose_release(p, std::string("2.0.0"), "windows-x64");
    ASSERT_FALSE(inexact);
    ASSERT_TRUE(inexact.error().is<Error::Custom>());
    EXPECT_EQ(inexact.error().message(), "Foo Synth 2.0.0 is not offered for windows-x64");

    auto none = choose_release(product("zz.qel.b", "Bar", {version("1.0", {build("macos")})}),
                               std::nullopt, "windows-x64");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "Bar has no release for windows-x64");
}

TEST(FindProduct, FirstInIndexOrderWhoseIdOrNameIsTheText) {
    Installation installation;
    EXPECT_EQ(find_product(installation, "x").error().message(),
              "the vantry has not read the index yet");

    installation.index = Index{
        1,
        1,
        {product("zz.qel.first", "zz.qel.second", {}), product("zz.qel.second", "Second", {})}};
    // The text is the first product's name and the second one's id: the first one is found.
    EXPECT_EQ((*find_product(installation, "zz.qel.second"))->id, "zz.qel.first");
    EXPECT_EQ((*find_product(installation, "zz.qel.first"))->id, "zz.qel.first");
    EXPECT_EQ((*find_product(installation, "Second"))->id, "zz.qel.second");
    // Matching is case-sensitive, so the upper-case id finds nothing.
    auto missing = find_product(installation, "ZZ.QEL.FIRST");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no product called ZZ.QEL.FIRST");
}

TEST(ShortId, RemovesEveryLeadingPrefix) {
    // The prefix is removed as often as it repeats at the start, but never from the middle of the
    // id.
    EXPECT_EQ(short_id("zz.qel.zz.qel.synth"), "synth");
    EXPECT_EQ(short_id("other.zz.qel.x"), "other.zz.qel.x");
}

}  // namespace
}  // namespace vantry
