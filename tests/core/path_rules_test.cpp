#include "platform/path_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "path_text.hpp"
#include "platform/name_case.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::case_insensitive_names;

// Each case holds whether the two paths are the same, and whether the first is below the second,
// on a system whose names ignore case and on one whose names keep it.
struct PathCase {
    const char* a;
    const char* b;
    bool same_ignoring_case, same_keeping_case;
    bool below_ignoring_case, below_keeping_case;
};

TEST(PathRules, NamesCompareAsTheSystemComparesThem) {
    const PathCase cases[] = {
        {"root/clap/Echo.clap", "root/clap/Echo.clap", true, true, false, false},
        {"root/clap/Echo.clap", "root/clap/ECHO.clap", true, false, false, false},
        {"root/CLAP/echo.clap", "root/clap/Echo.clap", true, false, false, false},
        {"root/clap/./x/../Echo.clap", "root/clap/Echo.clap", true, true, false, false},
        {"root/clap/Echo.clap", "root/clap", false, false, true, true},
        {"root/clap/Echo.clap", "root/CLAP/", false, false, true, false},
        {"root/apps/TOOL/bin", "root/apps/Tool", false, false, true, false},
        {"root/clap", "root/clap/", true, true, false, false},
        {"root/clap/../x", "root/clap", false, false, false, false},
        {"root/clapper/x", "root/clap", false, false, false, false},
        // Beyond ASCII: Windows' ordinal comparison folds the letters of every script of the
        // Basic Multilingual Plane, and only those: Deseret's (U+10428, U+10400) keep their case.
        {"root/\xc3\x84rger.clap", "root/\xc3\xa4rger.clap", true, false, false, false},
        {"root/\U00010428.clap", "root/\U00010400.clap", false, false, false, false},
        {"root/\U00010428/x.clap", "root/\U00010400", false, false, false, false},
        {"root/\U00010428a/x.clap", "root/\U00010428A", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        const fs::path a = path_from_text(c.a), b = path_from_text(c.b);
        EXPECT_EQ(platform::same_path(a, b),
                  case_insensitive_names ? c.same_ignoring_case : c.same_keeping_case);
        EXPECT_EQ(platform::same_path(b, a), platform::same_path(a, b));
        EXPECT_EQ(platform::path_is_below(a, b),
                  case_insensitive_names ? c.below_ignoring_case : c.below_keeping_case);
    }
}

TEST(PathRules, NamesWindowsReservesAreRefusedThere) {
    const char* reserved[] = {"CON", "con", "NUL.txt", "Com1", "LPT9.clap", "AUX.tar.gz", "PRN "};
    for (const char* name : reserved) {
        auto why = platform::refused_name(name);
        if (testing::windows_program) {
            ASSERT_TRUE(why) << name;
            EXPECT_EQ(*why, std::string(name) + " is a name Windows reserves");
        } else {
            EXPECT_FALSE(why) << name;
        }
    }
    for (const char* name : {"CONSOLE", "Echo.clap", "COM10", "x.CON", "NULL", "LPT"})
        EXPECT_FALSE(platform::refused_name(name)) << name;

    // Characters Windows refuses, and trailing dots and spaces, which it drops ("a." is "a").
    const std::pair<const char*, const char*> refused[] = {
        {"what?.wav", "what?.wav holds ?, which Windows refuses in names"},
        {"a:b", "a:b holds :, which Windows refuses in names"},
        {"x|y", "x|y holds |, which Windows refuses in names"},
        {"tab\there", "tab\there holds a control character, which Windows refuses in names"},
        {"Dot App.", "\"Dot App.\" ends in a dot, which Windows drops from names"},
        {"Space ", "\"Space \" ends in a space, which Windows drops from names"},
    };
    for (auto [name, text] : refused) {
        auto why = platform::refused_name(name);
        EXPECT_EQ(why.value_or("taken"), testing::windows_program ? text : "taken") << name;
    }
    for (const char* name : {"caf\u00e9.wav", "\u97f3\u697d", "...x", "a.b", "Aux Bus.clap"})
        EXPECT_FALSE(platform::refused_name(name)) << name;

    const fs::path long_path = fs::path("C:") / std::string(300, 'a');
    EXPECT_EQ(platform::refused_path(long_path).has_value(), testing::windows_program);
    EXPECT_FALSE(platform::refused_path(fs::path("C:") / std::string(200, 'a')));
}

// The Windows rule, whatever system runs it: NTFS upper-cases a name one UTF-16 unit at a time
// through a table of the Basic Multilingual Plane, so the two units of a letter beyond it never
// reach the table: Deseret's 𐐨 (U+10428) and 𐐀 (U+10400) are two names. The stand-in table upper-
// cases a few scripts and, as a casing of whole letters would, Deseret's trailing units too.
TEST(PathRules, WindowsFoldsCaseOnlyInTheBasicPlane) {
    const auto upcase = [](char16_t u) -> char16_t {
        // Latin and Cyrillic small letters, and Deseret's trailing units as a casing of whole
        // letters would change them.
        if ((u >= u'a' && u <= u'z') || (u >= 0x430 && u <= 0x44F)) return u - 0x20;
        if (u >= 0xDC28 && u <= 0xDC4F) return u - 0x28;
        return u;
    };
    const auto key = [&](std::u16string_view name) {
        return platform::windows_name_key(name, upcase);
    };
    EXPECT_EQ(key(u"Echo.clap"), u"ECHO.CLAP");
    EXPECT_EQ(key(u"\u0431\u0430\u0440"), u"\u0411\u0410\u0420");
    EXPECT_EQ(key(u"\U00010428.wav"), u"\U00010428.WAV");
    EXPECT_NE(key(u"\U00010428.wav"), key(u"\U00010400.wav"));
    EXPECT_EQ(key(u"a\U00010428b"), u"A\U00010428B");
    // Lone surrogates stay as they are too.
    EXPECT_EQ(key(std::u16string{u'a', char16_t(0xDC28), u'b'}),
              (std::u16string{u'A', char16_t(0xDC28), u'B'}));
    // Trailing dots and spaces are dropped, "." and ".." kept.
    EXPECT_EQ(key(u"Dot App. ."), u"DOT APP");
    EXPECT_EQ(key(u".."), u"..");
    EXPECT_EQ(key(u"..."), u"");
}

// Windows opens "Dot App." and "dot app " as "Dot App": one entry, as names differing in case.
TEST(PathRules, NamesAreComparedAsTheSystemReadsThem) {
    for (const char* other : {"dot app", "Dot App.", "Dot App ", "Dot App. ."})
        EXPECT_EQ(platform::same_name("Dot App", other), testing::windows_program) << other;
    EXPECT_FALSE(platform::same_name("Dot App", "Dot Apps"));
    EXPECT_FALSE(platform::same_name(".", ".."));
    EXPECT_EQ(platform::same_path(fs::path("apps") / "Dot App." / "x",
                                  fs::path("apps") / "Dot App" / "x"),
              testing::windows_program);
}

}  // namespace
}  // namespace vantry
