/*
 * Checks compare_versions and parse_version. A version is dotted unsigned numbers, optionally
 * followed by a dash and a pre-release text. Each pair is compared both ways, and the reverse must
 * give the opposite sign.
 */
#include "index/version_order.hpp"

#include <gtest/gtest.h>

namespace vantry {
namespace {

// Missing trailing numbers count as zero, and a leading zero or "+" is ignored. A pre-release
// ranks below its release. Dot-separated pre-release identifiers compare numerically when digits
// and byte-wise otherwise, so "Beta" < "alpha", and fewer identifiers rank lower. If either side
// fails to parse, both compare as bytes: "10.0b" vs "2.0" gives -1 because '1' < '2'.
TEST(VersionOrder, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of a relative to b
    };
    const Case cases[] = {
        {"1.0", "1.0.0", 0},
        {"1.10", "1.9", 1},
        {"2.0", "10.0", -1},
        {"1.0.0-beta", "1.0.0", -1},
        {"1.0.0", "1.0.0-rc.9", 1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-rc.01", "1.0.0-rc.1", 0},
        {"1.0.0-rc.+1", "1.0.0-rc.1", 0},
        {"1.0.0-Beta", "1.0.0-alpha", -1},
        {"1.0-a..b", "1.0-a.c.b", -1},     // an empty identifier is below other words
        {"1.0-beta-2", "1.0-beta-10", 1},  // one identifier "beta-2", compared byte-wise
        {"+1.2", "1.2", 0},
        {"007.1", "7.1", 0},
        {"18446744073709551615", "18446744073709551614", 1},
        // Not versions: byte-wise against anything.
        {"1.0.x", "1.0.1", 1},
        {"10.0b", "2.0", -1},
        {"1.0-", "1.0", 1},
        {"", "0", -1},
        {"18446744073709551616", "2", -1},
    };
    for (const Case& c : cases) {
        auto got = compare_versions(c.a, c.b);
        int sign = got < 0 ? -1 : got > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.order) << c.a << " vs " << c.b;
        auto back = compare_versions(c.b, c.a);
        EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order) << c.b << " vs " << c.a;
    }
}

// Only the first dash splits, so the pre-release "beta-2.x" keeps its later dash. "+" is allowed
// only as a leading sign on a number, not as build text.
TEST(VersionOrder, Parse) {
    auto v = parse_version("1.0-beta-2.x");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->numbers, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(v->pre, "beta-2.x");
    for (const char* bad :
         {"", "-1", "1.0-", "1..0", "1.+", "1.0.x", "1.0+build", "18446744073709551616", " 1"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

}  // namespace
}  // namespace vantry
