#include "gui/headless.hpp"

#include <imgui.h>

#include "gui/look/typography.hpp"

namespace vantry::gui {

ImGuiContext* open_headless_context(float width, float height) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60;
    // As the window's Vulkan renderer does: it draws meshes of more than 64k vertices, so ImGui
    // may build them (a long product list in cards view does).
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // Keys are handed over by their toolkit names, as indices of their own.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    set_theme_preference(context, Theme::dark);
    apply_palettes(context);
    install_typography(context);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return context;
}

void close_headless_context(ImGuiContext* context) {
    release_look(context);
    ImGui::DestroyContext(context);
}

}  // namespace vantry::gui
