/*
 * Walks a fixed order of renderers one at a time: next hands out the following kind, failed
 * records a reason against the kind handed out last, and failure folds the recorded reasons into
 * one message once next has run out.
 */
#include "gui/backend/renderer_choice.hpp"

#include <utility>

namespace vantry::gui {

std::string_view renderer_name(RendererKind kind) {
    switch (kind) {
        case RendererKind::vulkan:
            return "Vulkan";
        case RendererKind::direct3d12:
            return "DirectX 12";
    }
    return "";
}

std::vector<RendererKind> window_renderers(bool with_direct3d12) {
    if (with_direct3d12) return {RendererKind::vulkan, RendererKind::direct3d12};
    return {RendererKind::vulkan};
}

RendererChoice::RendererChoice(std::vector<RendererKind> order) : order_(std::move(order)) {}

std::optional<RendererKind> RendererChoice::next() {
    if (tried_ >= order_.size()) return std::nullopt;
    return order_[tried_++];
}

void RendererChoice::failed(std::string reason) {
    // A failure reported before any call to next has no renderer to blame, so it is dropped.
    if (tried_ == 0) return;
    failures_.emplace_back(order_[tried_ - 1], std::move(reason));
}

std::string RendererChoice::failure() const {
    if (failures_.empty()) return "no renderer to draw with";
    if (failures_.size() == 1) return failures_.front().second;
    // Several reasons: each after its renderer's name, unless it names it already.
    std::string text;
    // For instance "Vulkan: no driver" and "device lost" become "Vulkan: no driver; DirectX 12:
    // device lost".
    for (const auto& [kind, reason] : failures_) {
        if (!text.empty()) text += "; ";
        const std::string_view name = renderer_name(kind);
        if (!std::string_view(reason).starts_with(name)) text.append(name).append(": ");
        text += reason;
    }
    return text;
}

}  // namespace vantry::gui
