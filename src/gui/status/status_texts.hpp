#pragma once

// The status line's texts, apart from drawing.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace vantry::gui {

// How long ago the service was last reached: "checked just now", "checked a minute ago",
// "checked 45 minutes ago", then the date of the check ("checked 1 Mar 2024").
std::string age_text(std::chrono::system_clock::time_point now,
                     std::chrono::system_clock::time_point last_check);

// The progress bar of (done, total): how full it is and the text inside, which counts the
// product being worked on ("1 of 3" while the first is installed).
float progress_fraction(std::uint32_t done, std::uint32_t total);
std::string progress_text(std::uint32_t done, std::uint32_t total);

}  // namespace vantry::gui
