#pragma once

// Texts cut to the room they have, so that one part of a line never runs over the next: cut after
// a whole word and ended with "…", or by whole parts of a line made of parts.

#include <string>
#include <string_view>
#include <vector>

#include "gui/look/typography.hpp"

namespace vantry::gui {

// The text itself when it fits `width` in the typography; otherwise its longest start that fits
// with "…" after it, ending after a whole word where one fits (between characters where not even
// the first word does). Empty when not even "…" fits.
std::string fit_text(std::string_view text, Typography type, float width);

// As many of the parts, from the first, as fit joined with `separator`; when not even the first
// part fits, that part as fit_text cuts it.
std::string fit_parts(const std::vector<std::string>& parts, std::string_view separator,
                      Typography type, float width);

// The typography of a strong_label caption (its text upper-cased first).
inline constexpr Typography caption_type{10.5f, 14, 600};

}  // namespace vantry::gui
