#pragma once

// A multi-line text field that wraps what is written at blanks within its width, which the
// toolkit's own multi-line field does not do. The blanks it wraps at are shown as line breaks in
// the text the toolkit edits, one byte for one, so that the cursor keys, the selection, undo and
// paste all work on the same offsets; the text the program keeps has its blanks back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/look/palette.hpp"
#include "gui/widgets/blank_wrap.hpp"

struct ImGuiInputTextCallbackData;

namespace vantry::gui {

// A text as the field edits it.
struct FieldText {
    std::string shown;
    std::vector<std::size_t> soft;  // offsets in `shown` of the line breaks that stand for a blank
};

FieldText wrap_field_text(std::string_view text, float width, const Measure& measure);
// What was typed: the shown text with its soft breaks back to blanks.
std::string typed_text(const FieldText& field);
// After an edit turned `before.shown` into `after`: the soft breaks the edit left alone, moved
// with the text around them. A line break the edit brought in is the user's own. `cursor` (a
// byte offset of `after`, where the toolkit leaves the cursor after an edit) tells where the
// edited part ends when the texts alone leave it open.
FieldText carry_soft_breaks(const FieldText& before, std::string after,
                            std::optional<std::size_t> cursor);

// After an undo or a redo, which put back a text the field showed before, with the line breaks it
// had then: the soft ones among them read from the typed texts the field had (newest first), so
// that they are blanks again. None when no earlier text fits.
std::optional<FieldText> earlier_field_text(const std::string& shown,
                                            const std::vector<std::string>& typed_before);

class WrappedField {
  public:
    // Draws the field as wide as the room left on the line and `rows` lines high, with `hint`
    // in it while it is empty; edits `text`. Its border shows the pointer over it and the
    // focus, as the window's own buttons do.
    void draw(const char* id, std::string& text, const char* hint, int rows);

  private:
    static int on_frame(ImGuiInputTextCallbackData* data);
    void remember(const std::string& typed);

    FieldText shown_;                        // as the toolkit holds it
    FieldText at_activation_;                // what Escape puts back
    std::vector<std::string> typed_before_;  // newest last, for undo and redo
    float width_ = 0;
    Measure measure_;
};

}  // namespace vantry::gui
