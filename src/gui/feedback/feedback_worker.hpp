#pragma once

#include <filesystem>
#include <string>

#include "gui/feedback/feedback_ui.hpp"
#include "gui/repaint.hpp"

namespace vantry::gui {

// Starts the detached feedback worker on its own channels and returns the window's side of them.
FeedbackUi start_feedback_worker(const std::string& base, const std::filesystem::path& home,
                                 Repaint repaint);

}  // namespace vantry::gui
