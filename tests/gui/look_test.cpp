#include <gtest/gtest.h>

#include "gui/harness.hpp"
#include "gui/jobs.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui {
namespace {

TEST(DateText, CivilDates) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "1 Jan 1970"},
                 {-1, "31 Dec 1969"},
                 {86399, "1 Jan 1970"},
                 {951782400, "29 Feb 2000"},
                 {1709251200, "1 Mar 2024"},
                 {-62135596800, "1 Jan 0001"},
                 {-62167219200 - 86400, "-001-12-31"}};
    for (const Case& c : cases) EXPECT_EQ(date_text(c.seconds), c.text) << c.seconds;
}

TEST(DisplayName, Rules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"zz.qel.qel-glass-echo", "Glass Echo"},
                 {"qel-glass-echo", "Glass Echo"},
                 {"qel-tape-fx-ir", "Tape FX IR"},
                 {"qel-string-pr1", "String PR1"},
                 {"Organ", "Organ"},
                 {"qel-sample-eg", "Sample EG"},
                 {"a--b", "A  B"},
                 {"zz.qel.zz.qel.qel-qel-x", "X"},
                 {"qel-ñu-eq", "Ñu EQ"},
                 {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(display_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vantry::gui
