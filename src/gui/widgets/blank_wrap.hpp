#pragma once

// Text broken into lines only at blanks, so that a version, a number or a word is never split
// (the toolkit's own wrapping also breaks after '.', ',' and the like).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/look/typography.hpp"

namespace vantry::gui {

// The width a piece of text takes (one line).
using Measure = std::function<float(std::string_view)>;

// A line of a wrapped text: [begin, end) in bytes. What lies between two lines is a hard line
// break ('\n'), the blank the text was broken at, or nothing (a word split between characters).
struct WrappedLine {
    std::size_t begin = 0, end = 0;
};

// The lines of `text` no wider than `width`: each line ends at the last blank (the last space of
// a run) after which what precedes it still fits; '\n' always ends a line. A word wider than the
// whole width is split between characters when `split_long_words`, else its line runs over.
std::vector<WrappedLine> wrap_lines(std::string_view text, float width, const Measure& measure,
                                    bool split_long_words);

// The offsets of the blanks a wrap at `width` breaks the text at (no word is split).
std::vector<std::size_t> blank_breaks(std::string_view text, float width, const Measure& measure);

// The text with its lines joined by '\n', ready to be drawn unwrapped: a line the wrapping breaks
// at blanks loses them, every other line is kept exactly as given.
std::string wrapped_text(std::string_view text, float width, const Measure& measure);

// The width of a text in a typography's baked font, for wrapping it.
Measure measure_in(Typography type);

}  // namespace vantry::gui
