#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::gui {

// The GPU renderers the window can draw with. OpenGL is never one of them.
enum class RendererKind { vulkan, direct3d12 };

std::string_view renderer_name(RendererKind kind);

// The renderers the window tries, in order: Vulkan first and, where the program carries it,
// DirectX 12 when Vulkan can't start (Windows machines without a Vulkan driver: older graphics,
// virtual machines and remote desktops with the basic display driver).
std::vector<RendererKind> window_renderers(bool with_direct3d12);

// Which renderer draws the window: each is tried in order until one starts. The window fails only
// when none does, and then its reason names why each one didn't.
class RendererChoice {
  public:
    explicit RendererChoice(std::vector<RendererKind> order);

    // The next renderer to try; none when every one has failed.
    std::optional<RendererKind> next();
    // The renderer `next` gave last can't start, for this reason.
    void failed(std::string reason);
    // Why the window can't open.
    std::string failure() const;

  private:
    std::vector<RendererKind> order_;
    std::size_t tried_ = 0;
    std::vector<std::pair<RendererKind, std::string>> failures_;
};

}  // namespace vantry::gui
