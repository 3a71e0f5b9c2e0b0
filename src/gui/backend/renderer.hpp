#pragma once

// One GPU renderer of the window. GLFW keeps the window and its events for every renderer; a
// renderer draws into that window with ImGui's back end of its own name.

#include <memory>
#include <optional>
#include <string>

struct GLFWwindow;
struct ImDrawData;

namespace vantry::gui {

struct Failure {
    std::string text;
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    // The device and the swap chain for the window: made while the fonts bake.
    virtual std::optional<Failure> open(GLFWwindow* window) = 0;
    // ImGui's renderer, once its context exists, with the font atlas (icon and artwork packed in)
    // on the GPU before the first frame.
    virtual std::optional<Failure> start_toolkit() = 0;
    virtual void new_frame() = 0;
    // Draws one frame, after fitting the swap chain to the window's present size.
    virtual void draw(ImDrawData* data) = 0;
    // Ends ImGui's renderer; needs the ImGui context, so it runs before the context goes.
    virtual void stop_toolkit() = 0;
};

#ifdef VANTRY_WINDOW_DIRECT3D12
std::unique_ptr<Renderer> make_direct3d12_renderer();
#endif

}  // namespace vantry::gui
