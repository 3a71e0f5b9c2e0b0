/*
 * Works out the status line's texts and the progress bar's fill as plain values, apart from any
 * drawing.
 */
#include "gui/status/status_texts.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "gui/look/typography.hpp"

namespace vantry::gui {

std::string age_text(std::chrono::system_clock::time_point now,
                     std::chrono::system_clock::time_point last_check) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    const auto age = duration_cast<seconds>(now - last_check).count();
    if (age < 60) return "checked just now";  // also a clock set back behind the check
    if (age < 120) return "checked a minute ago";
    if (age < 3600) return fmt::format("checked {} minutes ago", age / 60);
    // After an hour the date is shown instead; a check time before the epoch is clamped to 0
    // seconds for date_text.
    const auto unix_seconds =
        std::max<std::int64_t>(0, duration_cast<seconds>(last_check.time_since_epoch()).count());
    return "checked " + date_text(unix_seconds);
}

float progress_fraction(std::uint32_t done, std::uint32_t total) {
    // A total of 0 counts as 1 and the fraction is capped at 1: (1, 4) gives 0.25, and (3, 0)
    // gives 1.0.
    return std::min(1.0f, float(done) / float(std::max<std::uint32_t>(total, 1)));
}

std::string progress_text(std::uint32_t done, std::uint32_t total) {
    // The count is widened to 64 bits, so a done of 4294967295 still shows one more instead of
    // wrapping to 0. (0, 3) gives "1 of 3".
    return fmt::format("{} of {}", std::uint64_t(done) + 1, total);
}

}  // namespace vantry::gui
