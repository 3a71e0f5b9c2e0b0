#include "gui/widgets/wrapped_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>

#include "gui/look/items.hpp"
#include "gui/look/typography.hpp"
#include "gui/widgets/scopes.hpp"

namespace vantry::gui {

FieldText wrap_field_text(std::string_view text, float width, const Measure& measure) {
    FieldText field{std::string(text), blank_breaks(text, width, measure)};
    for (std::size_t at : field.soft) field.shown[at] = '\n';
    return field;
}

std::string typed_text(const FieldText& field) {
    std::string text = field.shown;
    for (std::size_t at : field.soft) text[at] = ' ';
    return text;
}

FieldText carry_soft_breaks(const FieldText& before, std::string after,
                            std::optional<std::size_t> cursor) {
    const std::string& old = before.shown;
    const std::size_t shorter = std::min(old.size(), after.size());
    // The edit replaced old[prefix, old.size() - suffix) by after[prefix, after.size() - suffix).
    std::size_t suffix = std::string::npos;
    if (cursor && *cursor <= after.size()) {
        // The toolkit leaves the cursor at the end of what an edit put in.
        const std::size_t tail = after.size() - *cursor;
        if (tail <= old.size() && old.compare(old.size() - tail, tail, after, *cursor) == 0)
            suffix = tail;
    }
    std::size_t prefix = 0;
    const std::size_t prefix_limit =
        suffix == std::string::npos ? shorter : std::min(old.size(), after.size()) - suffix;
    while (prefix < prefix_limit && old[prefix] == after[prefix]) ++prefix;
    if (suffix == std::string::npos) {
        suffix = 0;
        while (suffix < shorter - prefix &&
               old[old.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
    }
    FieldText field{std::move(after), {}};
    for (std::size_t at : before.soft) {
        if (at < prefix) {
            field.soft.push_back(at);
        } else if (at >= old.size() - suffix) {
            field.soft.push_back(at - old.size() + field.shown.size());
        }
    }
    return field;
}

void EditHistory::edited(std::string before) {
    undo_.push_back(std::move(before));
    redo_.clear();
    keep_within_budget();
}

std::optional<std::string> EditHistory::undo(std::string now) {
    return step(undo_, redo_, std::move(now));
}

std::optional<std::string> EditHistory::redo(std::string now) {
    return step(redo_, undo_, std::move(now));
}

// Takes the newest text of `from` back and keeps `now` in `to`, so the step can be reversed.
std::optional<std::string> EditHistory::step(std::vector<std::string>& from,
                                             std::vector<std::string>& to, std::string now) {
    if (from.empty()) return std::nullopt;
    std::string text = std::move(from.back());
    from.pop_back();
    to.push_back(std::move(now));
    keep_within_budget();
    return text;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
}

void EditHistory::keep_within_budget() {
    std::size_t bytes = 0;
    for (const auto& text : undo_) bytes += text.size();
    for (const auto& text : redo_) bytes += text.size();
    // The step furthest from the present goes first: the oldest undo, else the furthest redo.
    while (bytes > budget_ && undo_.size() + redo_.size() > 1) {
        auto& from = undo_.size() > 1 || redo_.empty() ? undo_ : redo_;
        bytes -= from.front().size();
        from.erase(from.begin());
    }
}

std::optional<std::size_t> up_from_end(std::string_view shown, float goal_x,
                                       const Measure& measure) {
    if (shown.empty() || shown.back() == '\n') return std::nullopt;
    const std::size_t last_break = shown.rfind('\n');
    if (last_break == std::string_view::npos) return shown.size();  // no line above: it stays
    const std::size_t line_start =
        last_break == 0 ? 0 : shown.rfind('\n', last_break - 1) + 1;  // npos + 1 is 0
    std::size_t at = line_start;
    while (at < last_break) {
        std::size_t next = at + 1;
        while (next < last_break && (static_cast<unsigned char>(shown[next]) & 0xC0) == 0x80)
            ++next;
        if (measure(shown.substr(line_start, next - line_start)) > goal_x) break;
        at = next;
    }
    return at;
}

namespace {

bool shortcut_held() {
    const ImGuiIO& io = ImGui::GetIO();
    return (io.ConfigMacOSXBehaviors ? io.KeySuper && !io.KeyCtrl : io.KeyCtrl && !io.KeySuper) &&
           !io.KeyAlt;
}

// The toolkit's keys for undo (Ctrl+Z) and redo (Ctrl+Y, Ctrl+Shift+Z).
bool undo_pressed() {
    return shortcut_held() && !ImGui::GetIO().KeyShift &&
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z));
}
bool redo_pressed() {
    return shortcut_held() &&
           (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y)) ||
            (ImGui::GetIO().KeyShift && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z))));
}

// The toolkit's keys for copying and cutting a selection.
bool copy_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    const bool shortcut =
        (io.ConfigMacOSXBehaviors ? io.KeySuper && !io.KeyCtrl : io.KeyCtrl && !io.KeySuper) &&
        !io.KeyAlt && !io.KeyShift;
    const auto pressed = [](ImGuiKey key) {
        return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false);
    };
    return (shortcut && (pressed(ImGuiKey_C) || pressed(ImGuiKey_X))) ||
           (io.KeyCtrl && !io.KeyShift && !io.KeyAlt && pressed(ImGuiKey_Insert)) ||
           (io.KeyShift && !io.KeyCtrl && !io.KeyAlt && pressed(ImGuiKey_Delete));
}

}  // namespace

int WrappedField::on_frame(ImGuiInputTextCallbackData* data) {
    auto* self = static_cast<WrappedField*>(data->UserData);
    const std::string_view now(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    std::optional<std::string> restored;
    if (undo_pressed()) {
        restored = self->history_.undo(typed_text(self->shown_));
    } else if (redo_pressed()) {
        restored = self->history_.redo(typed_text(self->shown_));
    } else if (now != self->shown_.shown) {
        // An edit brings only the user's own line breaks.
        self->history_.edited(typed_text(self->shown_));
        self->shown_ = carry_soft_breaks(self->shown_, std::string(now),
                                         static_cast<std::size_t>(data->CursorPos));
    }
    if (restored) {
        self->show(data, *restored);
    } else if (auto goal = std::exchange(self->up_goal_, std::nullopt)) {
        if (const auto target = up_from_end(self->shown_.shown, *goal, self->measure_)) {
            const int at = static_cast<int>(*target);
            // With Shift the selection keeps its other end.
            if (!ImGui::GetIO().KeyShift) data->SelectionStart = at;
            data->SelectionEnd = data->CursorPos = at;
        }
    }
    // Wrapped again on every frame: an edit or a new width moves the breaks.
    FieldText wrapped = wrap_field_text(typed_text(self->shown_), self->width_, self->measure_);
    for (std::size_t i = 0; i < wrapped.shown.size(); ++i) {
        if (data->Buf[i] != wrapped.shown[i]) {
            data->Buf[i] = wrapped.shown[i];
            data->BufDirty = true;
        }
    }
    self->shown_ = std::move(wrapped);
    return 0;
}

void WrappedField::show(ImGuiInputTextCallbackData* data, const std::string& typed) {
    FieldText field = wrap_field_text(typed, width_, measure_);
    const std::string& old = shown_.shown;
    const std::string& next = field.shown;
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < next.size() && old[prefix] == next[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < next.size() - prefix &&
           old[old.size() - 1 - suffix] == next[next.size() - 1 - suffix])
        ++suffix;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, next.data(), next.data() + next.size());
    data->CursorPos = data->SelectionStart = data->SelectionEnd =
        static_cast<int>(next.size() - suffix);
    shown_ = std::move(field);
}

void WrappedField::draw(const char* id, std::string& text, const char* hint, int rows) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(
        ImGui::GetContentRegionAvail().x,
        ImGui::GetTextLineHeight() * static_cast<float>(rows) + 2 * style.FramePadding.y);
    ImFont* font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    measure_ = [font, font_size](std::string_view piece) {
        return font->CalcTextSizeA(font_size, FLT_MAX, 0, piece.data(), piece.data() + piece.size())
            .x;
    };
    // The scroll bar's room is always kept, so a text that grows past the field's height does
    // not wrap anew.
    width_ = std::max(1.0f, size.x - 2 * style.FramePadding.x - style.ScrollbarSize);

    const ImGuiID widget = ImGui::GetID(id);
    ImGuiInputTextState* state = ImGui::GetInputTextState(widget);
    const bool editing = ImGui::GetActiveID() == widget && state != nullptr;
    if (!editing || typed_text(shown_) != text) {
        // The program changed the text (under an open edit too): its text holds, and the edits
        // before it are no longer the user's to undo.
        if (typed_text(shown_) != text) history_.clear();
        if (editing) ImGui::ClearActiveID();
        shown_ = wrap_field_text(text, width_, measure_);
        at_activation_ = shown_;
    }
    // Up at the very end of the text: the toolkit would take the cursor to the start of the
    // last line; the frame's callback, which follows the toolkit's keys, sets it right.
    up_goal_.reset();
    if (editing && state->Stb.cursor == state->CurLenW &&
        (!state->HasSelection() || ImGui::GetIO().KeyShift) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) {
        const std::string_view shown = shown_.shown;
        const std::size_t line_start = shown.rfind('\n') + 1;  // npos + 1 is 0
        up_goal_ = state->Stb.has_preferred_x ? state->Stb.preferred_x
                                              : measure_(shown.substr(line_start));
    }
    const std::optional<float> goal = up_goal_;
    // A copied selection takes the blanks, not the soft breaks: the toolkit copies its own text.
    std::optional<std::string> selection;
    if (editing && state->HasSelection()) {
        const int a = std::min(state->Stb.select_start, state->Stb.select_end);
        const int b = std::max(state->Stb.select_start, state->Stb.select_end);
        const auto from = static_cast<std::size_t>(
            ImTextCountUtf8BytesFromStr(state->TextW.Data, state->TextW.Data + a));
        const auto to = static_cast<std::size_t>(
            ImTextCountUtf8BytesFromStr(state->TextW.Data, state->TextW.Data + b));
        const std::string typed = typed_text(shown_);
        if (to <= typed.size()) selection = typed.substr(from, to - from);
    }

    // The field's frame is drawn here, under it: its fill with the hint (the toolkit gives hints
    // to single-line fields only) and its border in the state's stroke. The field itself is a
    // child window drawn after its parent, so it draws both transparently.
    const ImVec2 end(at.x + size.x, at.y + size.y);
    const StateStrokes& strokes = preferred_strokes();
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                         ImGui::IsMouseHoveringRect(at, end);
    const std::uint32_t stroke = editing   ? strokes.selection.packed()
                                 : hovered ? strokes.hovered.packed()
                                           : 0;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    if (text.empty()) {
        draw->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), hint);
    }
    if (style.FrameBorderSize > 0) {
        draw->AddRect(at, end, stroke != 0 ? stroke : ImGui::GetColorU32(ImGuiCol_Border),
                      style.FrameRounding, 0, style.FrameBorderSize);
    }
    std::string buffer = shown_.shown;
    {
        ColourScope transparent(ImGuiCol_FrameBg, Colour{0, 0, 0, 0});
        transparent.push(ImGuiCol_Border, Colour{0, 0, 0, 0});
        ImGui::InputTextMultiline(
            id, &buffer, size, ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_NoUndoRedo,
            on_frame, this);
    }
    if (goal) {
        // Further steps up keep to the column it left from, as from anywhere else.
        if (ImGuiInputTextState* after = ImGui::GetInputTextState(widget)) {
            after->Stb.has_preferred_x = 1;
            after->Stb.preferred_x = *goal;
        }
    }
    note_stroke(stroke);
    note_item(id);
    if (buffer != shown_.shown) {
        // No frame callback came: Escape put back the text of the activation, or the edit ended.
        FieldText ended = buffer == at_activation_.shown
                              ? at_activation_
                              : carry_soft_breaks(shown_, buffer, std::nullopt);
        if (typed_text(ended) != typed_text(shown_)) history_.edited(typed_text(shown_));
        shown_ = std::move(ended);
    }
    text = typed_text(shown_);
    if (selection && copy_pressed()) ImGui::SetClipboardText(selection->c_str());
}

}  // namespace vantry::gui
