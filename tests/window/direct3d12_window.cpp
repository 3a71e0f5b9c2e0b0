// The program's window drawn by DirectX 12 alone, for the Windows pictures test: under Wine,
// Vulkan always starts where DirectX 12 can (Wine's DirectX 12 runs on Vulkan), so the program's
// own choice never reaches DirectX 12 there. Reads the service address as the program does.
#include <string>

#include "build_config.hpp"
#include "gui/window.hpp"
#include "platform/folders.hpp"

int main() {
    using namespace vantry;
    const auto service = platform::env_text("QEL_VANTRY_SERVICE");
    return gui::run_window_with(service ? *service : std::string(build::service_url), false,
                                {gui::RendererKind::direct3d12});
}
