/*
 * Checks the status line's text helpers. age_text words how long ago a check was, and
 * progress_text and progress_fraction turn a zero-based index and a total into a count and a bar
 * fill.
 */
#include "gui/status/status_texts.hpp"

#include <gtest/gtest.h>

namespace vantry::gui {
namespace {

using namespace std::chrono_literals;

TEST(StatusAge, TextByAgeInWholeSeconds) {
    // A fixed check time, so the date expected once an hour has passed never depends on the clock.
    const std::chrono::system_clock::time_point check{std::chrono::seconds(1'709'251'200)};
    // The boundaries: under 60 s reads "just now", under 120 s "a minute ago", and then whole
    // minutes, truncated (45 min 59 s reads 45). From 3600 s on, the check's date is shown
    // instead.
    const std::pair<std::chrono::seconds, const char*> cases[] = {
        {-5min, "checked just now"},  // the clock set back behind the check
        {0s, "checked just now"},          {59s, "checked just now"},
        {60s, "checked a minute ago"},     {119s, "checked a minute ago"},
        {120s, "checked 2 minutes ago"},   {45min + 59s, "checked 45 minutes ago"},
        {3599s, "checked 59 minutes ago"}, {3600s, "checked 1 Mar 2024"},
        {2h, "checked 1 Mar 2024"},
    };
    // The first argument is the current time and the second is the check, so each case gives the
    // age as now minus check.
    for (auto [age, text] : cases) EXPECT_EQ(age_text(check + age, check), text) << age.count();
    // A check before 1970 is dated at the epoch.
    const std::chrono::system_clock::time_point early{-std::chrono::seconds(86'400 * 3)};
    EXPECT_EQ(age_text(early + 2h, early), "checked 1 Jan 1970");
}

TEST(StatusProgress, CountsTheProductBeingWorkedOn) {
    // The index is zero-based: index 0 of 3 reads "1 of 3", and index 2 reads "3 of 3".
    EXPECT_EQ(progress_text(0, 3), "1 of 3");
    EXPECT_EQ(progress_text(2, 3), "3 of 3");
    EXPECT_FLOAT_EQ(progress_fraction(1, 4), 0.25f);
    EXPECT_FLOAT_EQ(progress_fraction(0, 0), 0.0f);  // a total of 0 counts as 1
    EXPECT_FLOAT_EQ(progress_fraction(5, 3), 1.0f);  // never more than full
    // At the largest 32-bit index, the text shows 4294967296, so the +1 is computed without
    // wrapping to 0.
    EXPECT_EQ(progress_text(4'294'967'295u, 1), "4294967296 of 1");
}

}  // namespace
}  // namespace vantry::gui
