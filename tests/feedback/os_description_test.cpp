/*
 * Tests the text that names the operating system in feedback. windows_description builds it from
 * values fetched through a lookup function, registry_text converts UTF-16 registry data to UTF-8,
 * linux_description reads os-release text, and feedback_context gathers the description with the
 * installed products and formats.
 */
#include "feedback/os_description.hpp"

#include <gtest/gtest.h>

#include <map>

#include "feedback/context.hpp"

namespace vantry {
namespace {

// CurrentBuild must be a whole number once blanks are trimmed, with a leading + allowed: "+021999"
// reads as 21999, below 22000, so Windows 10. A blank or missing DisplayVersion is left out, and a
// build with letters, a minus sign, no digits, or 4294967296 (past 32 bits) gives plain "Windows".
TEST(WindowsDescription, FromTheCurrentVersionValues) {
    using Values = std::map<std::string, std::string>;
    struct Case {
        Values values;
        std::string description;
    };
    const std::vector<Case> cases = {
        {{{"CurrentBuild", " 22631 "}, {"DisplayVersion", "23H2"}},
         "Windows 11 23H2 (build 22631)"},
        {{{"CurrentBuild", "19045"}}, "Windows 10 (build 19045)"},
        {{{"CurrentBuild", "19045"}, {"DisplayVersion", "  "}}, "Windows 10 (build 19045)"},
        {{{"CurrentBuild", "+021999"}, {"DisplayVersion", " 21H2\t"}},
         "Windows 10 21H2 (build 21999)"},
        {{{"CurrentBuild", "22000"}}, "Windows 11 (build 22000)"},
        {{{"CurrentBuild", "22631a"}, {"DisplayVersion", "23H2"}}, "Windows"},
        {{{"CurrentBuild", "-1"}}, "Windows"},
        {{{"CurrentBuild", "4294967296"}}, "Windows"},
        {{{"CurrentBuild", ""}}, "Windows"},
        {{}, "Windows"},
    };
    for (const Case& c : cases) {
        // The lookup gives nullopt for a value that is not in the case's map, as a missing
        // registry value would.
        auto read = [&](std::string_view name) -> std::optional<std::string> {
            auto it = c.values.find(std::string(name));
            if (it == c.values.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(windows_description(read), c.description);
    }
}

TEST(WindowsDescription, RegistryTextLosesTrailingNulsAndKeepsUnpairedSurrogatesVisible) {
    // Trailing zero units are cut before conversion.
    const char16_t with_nuls[] = {u'2', u'3', u'H', u'2', 0, 0};
    EXPECT_EQ(registry_text(with_nuls), "23H2");
    // The surrogate pair becomes one four-byte UTF-8 character, while the lone high surrogate
    // before y becomes a three-byte replacement instead of vanishing.
    const char16_t surrogates[] = {0xD83D, 0xDE00, u'x', 0xD800, u'y'};
    EXPECT_EQ(registry_text(surrogates), "\xF0\x9F\x98\x80x\xEF\xBF\xBDy");
    EXPECT_EQ(registry_text({}), "");
}

TEST(LinuxDescription, NamesTheDistribution) {
    EXPECT_EQ(linux_description("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                "(bookworm)\"\nID=debian\n"),
              "Linux (Debian GNU/Linux 12 (bookworm))");
    // An unquoted PRETTY_NAME is taken as it stands; without one, or with no text at all, only
    // "Linux" is given.
    EXPECT_EQ(linux_description("PRETTY_NAME=Plain\n"), "Linux (Plain)");
    EXPECT_EQ(linux_description("ID=x\n"), "Linux");
    EXPECT_EQ(linux_description(std::nullopt), "Linux");
#ifdef _WIN32
    EXPECT_EQ(os_description().rfind("Windows", 0), 0u) << os_description();
#else
    EXPECT_EQ(os_description().rfind("Linux", 0), 0u);
#endif
}

TEST(FeedbackContextTest, CommandLineContextFromTheState) {
    State state;
    state.installed["zz.qel.b"] = Installed{"2.0.0", false, {}};
    state.installed["zz.qel.a"] = Installed{"1.0.0-beta.1", true, {}};
    // b is inserted first, yet a comes out first: products follow id order; formats become
    // upper-case names in the order given.
    FeedbackContext context = feedback_context(state, {Format::clap, Format::vst3}, std::nullopt);
    EXPECT_EQ(context.vantry_version, "0.1.8");
#ifdef _WIN32
    EXPECT_EQ(context.platform, "windows-x64");
#else
    EXPECT_EQ(context.platform, "linux-x64");
#endif
    EXPECT_EQ(context.os, os_description());
    EXPECT_EQ(context.formats, (std::vector<std::string>{"CLAP", "VST3"}));
    ASSERT_EQ(context.installed.size(), 2u);
    EXPECT_EQ(context.installed[0].id, "zz.qel.a");
    EXPECT_EQ(context.installed[0].version, "1.0.0-beta.1");
    EXPECT_EQ(context.last_problem, std::nullopt);

    // feedback_context_from_list takes the product list directly and carries the problem text
    // through.
    FeedbackContext window = feedback_context_from_list({}, {Format::vst3}, "disk full");
    EXPECT_TRUE(window.installed.empty());
    EXPECT_EQ(window.formats, (std::vector<std::string>{"VST3"}));
    EXPECT_EQ(window.last_problem, "disk full");
}

}  // namespace
}  // namespace vantry
