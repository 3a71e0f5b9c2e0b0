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

// The texts an undo and a redo put back, newest last. Each holds a whole typed text, so a
// deletion of any length comes back (the toolkit's own undo store keeps at most 999 characters
// and forgets everything behind a larger edit). The oldest are let go once the texts kept pass
// `byte_budget`; the newest is always kept.
class EditHistory {
  public:
    explicit EditHistory(std::size_t byte_budget = 16u << 20) : budget_(byte_budget) {}
    // An edit is about to replace `before`: it can be undone; what was undone can't be redone.
    void edited(std::string before);
    // The text to show instead of `now`, if there is one to go back (or forward) to.
    std::optional<std::string> undo(std::string now);
    std::optional<std::string> redo(std::string now);
    void clear();

  private:
    void keep_within_budget();
    std::optional<std::string> step(std::vector<std::string>& from, std::vector<std::string>& to,
                                    std::string now);
    std::vector<std::string> undo_, redo_;
    std::size_t budget_;
};

// Where Up takes the cursor from the very end of a text shown in lines ('\n'): into the line
// above, to the last character that starts no further right than `goal_x` (the toolkit's own
// editor sends it to the start of the last line instead). Offsets in bytes. With one line only
// it stays at the end, as Up on a first line does elsewhere; none when the text ends with an
// empty line, where the toolkit's own move is right.
std::optional<std::size_t> up_from_end(std::string_view shown, float goal_x,
                                       const Measure& measure);

class WrappedField {
  public:
    // Draws the field as wide as the room left on the line and `rows` lines high, with `hint`
    // in it while it is empty; edits `text`. Its border shows the pointer over it and the
    // focus, as the window's own buttons do.
    void draw(const char* id, std::string& text, const char* hint, int rows);

  private:
    static int on_frame(ImGuiInputTextCallbackData* data);
    // Puts `typed` in the toolkit's buffer, the cursor at the end of what changed.
    void show(ImGuiInputTextCallbackData* data, const std::string& typed);

    FieldText shown_;          // as the toolkit holds it
    FieldText at_activation_;  // what Escape puts back
    EditHistory history_;
    std::optional<float> up_goal_;  // Up was pressed at the text's very end: the x to go to
    float width_ = 0;
    Measure measure_;
};

}  // namespace vantry::gui
