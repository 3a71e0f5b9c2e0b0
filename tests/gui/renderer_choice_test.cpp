// Which renderer draws the window and what the window says when none can: Vulkan first, DirectX
// 12 where the program carries it, and the reasons of every renderer tried.
#include "gui/backend/renderer_choice.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantry::gui {
namespace {

struct Outcome {
    std::optional<RendererKind> drawing;
    std::vector<RendererKind> tried;
    std::string failure;
};

// Runs the choice as the window does, with each renderer's start result given: none = it starts.
Outcome choose(bool with_direct3d12,
               const std::map<RendererKind, std::optional<std::string>>& results) {
    RendererChoice choice(window_renderers(with_direct3d12));
    Outcome outcome;
    while (auto kind = choice.next()) {
        outcome.tried.push_back(*kind);
        const auto& failure = results.at(*kind);
        if (!failure) {
            outcome.drawing = kind;
            return outcome;
        }
        choice.failed(*failure);
    }
    outcome.failure = choice.failure();
    return outcome;
}

constexpr auto vulkan = RendererKind::vulkan;
constexpr auto direct3d12 = RendererKind::direct3d12;
const std::string no_loader = "Vulkan is not available: Vulkan: Loader not found";
const std::string no_device = "no Vulkan device can draw to this window";
const std::string no_d3d12 =
    "D3D12CreateDevice on every adapter and WARP failed (HRESULT 0x887A0004)";

TEST(RendererChoice, WindowsTriesVulkanThenDirect3D12AndNamesBothReasonsWhenNeitherStarts) {
    struct Case {
        const char* what;
        std::optional<std::string> vulkan, direct3d12;
        std::optional<RendererKind> drawing;
        std::vector<RendererKind> tried;
        std::string failure;
    };
    const Case cases[] = {
        {"Vulkan starts: DirectX 12 is never made", std::nullopt, no_d3d12, vulkan, {vulkan}, ""},
        {"no Vulkan loader", no_loader, std::nullopt, direct3d12, {vulkan, direct3d12}, ""},
        {"a failure while Vulkan's renderer is made",
         "the renderer can't start",
         std::nullopt,
         direct3d12,
         {vulkan, direct3d12},
         ""},
        {"neither: a reason that names its renderer is kept as it is",
         no_loader,
         no_d3d12,
         std::nullopt,
         {vulkan, direct3d12},
         no_loader + "; DirectX 12: " + no_d3d12},
        {"neither: other reasons after their renderer's name",
         no_device,
         "DirectX 12 is not available: no d3d12.dll",
         std::nullopt,
         {vulkan, direct3d12},
         "Vulkan: " + no_device + "; DirectX 12 is not available: no d3d12.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = choose(true, {{vulkan, c.vulkan}, {direct3d12, c.direct3d12}});
        EXPECT_EQ(outcome.drawing, c.drawing);
        EXPECT_EQ(outcome.tried, c.tried);
        EXPECT_EQ(outcome.failure, c.failure);
    }
}

TEST(RendererChoice, WithoutDirect3D12VulkanAloneDecidesAndItsReasonStandsAlone) {
    Outcome outcome = choose(false, {{vulkan, no_device}});
    EXPECT_EQ(outcome.drawing, std::nullopt);
    EXPECT_EQ(outcome.tried, std::vector{vulkan});
    EXPECT_EQ(outcome.failure, no_device);
    outcome = choose(false, {{vulkan, std::nullopt}});
    EXPECT_EQ(outcome.drawing, vulkan);
}

TEST(RendererChoice, AnEmptyOrderGivesAReasonToo) {
    RendererChoice choice({});
    EXPECT_EQ(choice.next(), std::nullopt);
    choice.failed("ignored");
    EXPECT_EQ(choice.failure(), "no renderer to draw with");
}

}  // namespace
}  // namespace vantry::gui
