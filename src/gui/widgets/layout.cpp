/*
 * Measures text in a typography's baked font and provides layout helpers that open a group when
 * built and close it when destroyed, where the content's size is finally known. FramedArea paints
 * its frame behind that content, and RightAlignedArea places itself by the width it measured on
 * the previous frame. A menu is opened by begin_menu_below right after its button; its items
 * follow only when that returns true, then end_menu_below.
 */
#include "gui/widgets/layout.hpp"

#include <imgui_internal.h>

#include <cmath>
#include <string>

namespace vantry::gui {

// Measured at the size the baked font is drawn at, so that what is placed fits what is drawn.
ImVec2 text_size(std::string_view text, Typography type) {
    ImFont* font = font_for(family_for_weight(type.weight), type.size);
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size());
}

ImVec2 caption_size(std::string_view text) {
    const std::string upper = upper_case(text);
    // The same values as caption_type.
    return text_size(upper, Typography{10.5f, 14, 600});
}

FramedArea::FramedArea(std::optional<Colour> fill, Colour stroke, float radius, Margins margins,
                       ImVec2 min_inner)
    : outer_(ImGui::GetCursorScreenPos()),
      fill_(fill),
      stroke_(stroke),
      radius_(radius),
      margins_(margins),
      min_inner_(min_inner) {
    // Content goes to channel 1 and the frame is later drawn on channel 0, so after merging the
    // frame lies behind content drawn before it.
    splitter_.Split(ImGui::GetWindowDrawList(), 2);
    splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
    // The extra point on each side leaves room for the 1-point stroke.
    inner_ = ImVec2(outer_.x + 1 + margins.left, outer_.y + 1 + margins.top);
    ImGui::SetCursorScreenPos(inner_);
    ImGui::BeginGroup();
}

FramedArea::~FramedArea() {
    ImGui::EndGroup();  // its size is what the content used
    ImVec2 content = ImGui::GetItemRectSize();
    // `min_inner` only enlarges the area; larger content is never clipped.
    content.x = std::max(content.x, min_inner_.x);
    content.y = std::max(content.y, min_inner_.y);
    const ImVec2 end(inner_.x + content.x + margins_.right + 1,
                     inner_.y + content.y + margins_.bottom + 1);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    splitter_.SetCurrentChannel(draw, 0);
    if (fill_) draw->AddRectFilled(outer_, end, fill_->packed(), radius_);
    // The stroke lies inside the frame's rectangle, as the content's offset assumes.
    draw->AddRect(ImVec2(outer_.x + 0.5f, outer_.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f),
                  stroke_.packed(), radius_, 0, 1.0f);
    // Merging draws channel 0 (the frame) first, beneath channel 1.
    splitter_.Merge(draw);
    ImGui::SetCursorScreenPos(outer_);
    // Reserves the whole frame as one item from its outer corner, so what follows is laid out past
    // the frame and not past the inner group.
    ImGui::Dummy(ImVec2(end.x - outer_.x, end.y - outer_.y));
}

namespace {
ImGuiID width_key(std::string_view id) {
    const std::string width_id = std::string(id) + "#width";
    return ImGui::GetID(width_id.c_str());
}
}  // namespace

float RightAlignedArea::last_width(std::string_view id) {
    return ImGui::GetStateStorage()->GetFloat(width_key(id), 0);
}

RightAlignedArea::RightAlignedArea(App& app, std::string_view id, float right, float top)
    : app_(app) {
    width_key_ = width_key(id);
    // 0 before the area's first end: the content then starts at `right` and runs past it until the
    // destructor stores the real width.
    width_ = ImGui::GetStateStorage()->GetFloat(width_key_, 0);
    ImGui::SetCursorScreenPos(ImVec2(right - width_, top));
    ImGui::BeginGroup();
}

RightAlignedArea::~RightAlignedArea() {
    ImGui::EndGroup();
    const float width = ImGui::GetItemRectSize().x;
    ImGui::GetStateStorage()->SetFloat(width_key_, width);
    // A change of more than half a point drops the frame: a first frame measuring 80 against the
    // stored 0 is discarded, and the next one starts at right − 80.
    if (std::abs(width - width_) > 0.5f) app_.discard_frame();
}

void centre_in_row(float row_top, float row_height, float item_height) {
    ImVec2 at = ImGui::GetCursorScreenPos();
    at.y = row_top + std::max(0.0f, (row_height - item_height) / 2);
    ImGui::SetCursorScreenPos(at);
}

bool begin_menu_below(const std::string& id) {
    constexpr float gap = 2;
    const ImVec2 button_min = ImGui::GetItemRectMin();
    const ImVec2 button_max = ImGui::GetItemRectMax();
    // The menu's size is the one its content takes, measured as the toolkit measures its combo
    // boxes' lists; the menu is found by the name the toolkit gives a popup window.
    char name[24];
    // "##Popup_" plus 8 hex digits and the terminator needs 17 bytes, within the 24 of `name`.
    ImFormatString(name, sizeof name, "##Popup_%08x", ImGui::GetID(id.c_str()));
    ImVec2 size(0, 0);
    // Before the menu has been shown its window does not exist, so its size is taken as 0.
    if (ImGuiWindow* menu = ImGui::FindWindowByName(name); menu && menu->WasActive)
        size = ImGui::CalcWindowNextAutoFitSize(menu);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Opens above only when it overflows the work area below and fits entirely above; otherwise
    // below, even if it then runs over.
    const bool above = button_max.y + gap + size.y > viewport->WorkPos.y + viewport->WorkSize.y &&
                       button_min.y - gap - size.y >= viewport->WorkPos.y;
    // Right edges align, but the left edge is kept within the work area.
    ImGui::SetNextWindowPos(ImVec2(std::max(viewport->WorkPos.x, button_max.x - size.x),
                                   above ? button_min.y - gap - size.y : button_max.y + gap));
    if (!ImGui::BeginPopup(id.c_str())) return false;
    close_on_escape();
    return true;
}

void close_on_escape() {
    // Without repeat: holding Escape closes only once.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
}

void end_menu_below() {
    ImGui::EndPopup();
}

void spinner(Colour colour) {
    // Two points more than a body line, as the square the arc turns in.
    const float size = body_type.size + 2;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    // Turns 6 radians per second; the arc covers 4.5 of the circle's 6.28 radians.
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The radius leaves 1.5 points to the square's edge, so the 2-point stroke, reaching 1 point
    // outward, stays inside it.
    draw->PathArcTo(ImVec2(at.x + size / 2, at.y + size / 2), size / 2 - 1.5f, start, start + 4.5f,
                    24);
    draw->PathStroke(colour.packed(), 0, 2.0f);
}

}  // namespace vantry::gui
