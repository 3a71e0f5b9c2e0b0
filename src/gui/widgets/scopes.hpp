/*
 * Wraps each paired toolkit call in an object whose constructor pushes or begins and whose
 * destructor pops or ends, so leaving a scope by any path undoes it. Copying is deleted, so a
 * single push is never undone twice. ColourScope and StyleScope count the pushes chained through
 * push() and pop them all at once.
 */
#pragma once

// Paired toolkit scopes as objects: the toolkit aborts on an unmatched push or begin, so every
// push the screens make is undone by a destructor.

#include <imgui.h>

#include <string_view>

#include "gui/look/palette.hpp"
#include "gui/look/typography.hpp"

namespace vantry::gui {

// Goes through the packed 32-bit colour the toolkit also takes.
inline ImVec4 to_vec4(Colour c) {
    return ImGui::ColorConvertU32ToFloat4(c.packed());
}

class IdScope {
  public:
    // Passes begin and end pointers, so the view needs no terminating nul.
    explicit IdScope(std::string_view id) { ImGui::PushID(id.data(), id.data() + id.size()); }
    explicit IdScope(int id) { ImGui::PushID(id); }
    ~IdScope() { ImGui::PopID(); }
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;
};

class FontScope {
  public:
    // The weight picks the font family; the size is passed on.
    explicit FontScope(Typography type) : FontScope(family_for_weight(type.weight), type.size) {}
    FontScope(std::string_view family, float size) { ImGui::PushFont(font_for(family, size)); }
    ~FontScope() { ImGui::PopFont(); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

class ColourScope {
  public:
    ColourScope() = default;
    ColourScope(ImGuiCol which, Colour colour) { push(which, colour); }
    // Returns itself so pushes chain; every push is counted for the destructor.
    ColourScope& push(ImGuiCol which, Colour colour) {
        ImGui::PushStyleColor(which, colour.packed());
        ++count_;
        return *this;
    }
    // Pops exactly as many as were pushed; a scope with none pops 0.
    ~ColourScope() { ImGui::PopStyleColor(count_); }
    ColourScope(const ColourScope&) = delete;
    ColourScope& operator=(const ColourScope&) = delete;

  private:
    int count_ = 0;
};

class StyleScope {
  public:
    StyleScope() = default;
    StyleScope(ImGuiStyleVar which, float value) { push(which, value); }
    StyleScope(ImGuiStyleVar which, ImVec2 value) { push(which, value); }
    StyleScope& push(ImGuiStyleVar which, float value) {
        ImGui::PushStyleVar(which, value);
        ++count_;
        return *this;
    }
    StyleScope& push(ImGuiStyleVar which, ImVec2 value) {
        ImGui::PushStyleVar(which, value);
        ++count_;
        return *this;
    }
    ~StyleScope() { ImGui::PopStyleVar(count_); }
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

  private:
    int count_ = 0;
};

class DisabledScope {
  public:
    // BeginDisabled(false) still opens a scope, so the destructor ends it either way.
    explicit DisabledScope(bool disabled) { ImGui::BeginDisabled(disabled); }
    ~DisabledScope() { ImGui::EndDisabled(); }
    DisabledScope(const DisabledScope&) = delete;
    DisabledScope& operator=(const DisabledScope&) = delete;
};

class GroupScope {
  public:
    GroupScope() { ImGui::BeginGroup(); }
    ~GroupScope() { ImGui::EndGroup(); }
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;
};

class WrapScope {
  public:
    // Wraps texts at an absolute x position of the window (0: at the window's edge).
    explicit WrapScope(float local_x) { ImGui::PushTextWrapPos(local_x); }
    ~WrapScope() { ImGui::PopTextWrapPos(); }
    WrapScope(const WrapScope&) = delete;
    WrapScope& operator=(const WrapScope&) = delete;
};

}  // namespace vantry::gui
