#include "gui/widgets/wrapped_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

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

std::optional<FieldText> earlier_field_text(const std::string& shown,
                                            const std::vector<std::string>& typed_before) {
    for (auto earlier = typed_before.rbegin(); earlier != typed_before.rend(); ++earlier) {
        if (earlier->size() != shown.size()) continue;
        FieldText field{shown, {}};
        bool fits = true;
        for (std::size_t i = 0; i < shown.size() && fits; ++i) {
            if (shown[i] == (*earlier)[i]) continue;
            fits = shown[i] == '\n' && (*earlier)[i] == ' ';
            field.soft.push_back(i);
        }
        if (fits) return field;
    }
    return std::nullopt;
}

namespace {

constexpr std::size_t kept_texts = 100;

// The toolkit's keys for undo and redo.
bool undo_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    const bool shortcut =
        io.ConfigMacOSXBehaviors ? io.KeySuper && !io.KeyCtrl : io.KeyCtrl && !io.KeySuper;
    return shortcut && !io.KeyAlt &&
           (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z)) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y)));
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
    if (now != self->shown_.shown) {
        // An undo puts back line breaks as they were shown, soft ones among them; an edit brings
        // only the user's own.
        std::optional<FieldText> earlier;
        if (undo_pressed()) earlier = earlier_field_text(std::string(now), self->typed_before_);
        self->shown_ = earlier ? std::move(*earlier)
                               : carry_soft_breaks(self->shown_, std::string(now),
                                                   static_cast<std::size_t>(data->CursorPos));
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
    self->remember(typed_text(self->shown_));
    return 0;
}

void WrappedField::remember(const std::string& typed) {
    if (!typed_before_.empty() && typed_before_.back() == typed) return;
    if (typed_before_.size() == kept_texts) typed_before_.erase(typed_before_.begin());
    typed_before_.push_back(typed);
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
        // The program changed the text under an open edit: its text holds.
        if (editing) ImGui::ClearActiveID();
        shown_ = wrap_field_text(text, width_, measure_);
        at_activation_ = shown_;
        remember(text);
    }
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
        ImGui::InputTextMultiline(id, &buffer, size, ImGuiInputTextFlags_CallbackAlways, on_frame,
                                  this);
    }
    note_stroke(stroke);
    note_item(id);
    if (buffer != shown_.shown) {
        // No frame callback came: Escape put back the text of the activation, or the edit ended.
        shown_ = buffer == at_activation_.shown ? at_activation_
                                                : carry_soft_breaks(shown_, buffer, std::nullopt);
    }
    text = typed_text(shown_);
    if (selection && copy_pressed()) ImGui::SetClipboardText(selection->c_str());
}

}  // namespace vantry::gui
