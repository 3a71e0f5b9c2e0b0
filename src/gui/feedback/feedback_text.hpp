#pragma once

// The texts of the feedback window that follow from its data alone.

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/feedback.hpp"

namespace vantry::gui {

// The e-mail check on the trimmed value: at most 254 bytes, exactly one '@' that is neither the
// first nor the last byte, and no white space or control character. Nothing else is required.
bool is_plausible_email(std::string_view text);

// The first line of the thread's first message (a carriage return before its line feed
// dropped), trimmed, cut to 40 characters with "…" added when it is longer. Empty without
// messages.
std::string thread_preview(const TesterThread& thread);

// The status line's entry: "Feedback", with the number of threads holding an unseen reply.
std::string feedback_entry_text(std::size_t unread);

}  // namespace vantry::gui
