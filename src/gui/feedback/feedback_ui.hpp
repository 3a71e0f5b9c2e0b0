#pragma once

// The feedback window's state held by the App, and what the frame hands it every frame.
// (Filled in with the feedback conversation; the App only needs what is declared here.)

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "format.hpp"
#include "gui/look/palette.hpp"
#include "protocol/feedback.hpp"

namespace vantry::gui {

struct FeedbackUi {
    std::set<std::int64_t> unread;
    bool open = false;
    bool requested = false;  // the run's first Refresh was sent
};

// Rebuilt by the frame from the App every frame.
struct FeedbackInputs {
    std::vector<std::pair<std::string, std::string>> products;  // (id, display name), name order
    std::string install_id;
    std::vector<InstalledItem> installed;
    std::vector<Format> formats;
    std::optional<std::string> last_problem;
};

// Applies every event the feedback worker sent, without waiting.
void poll_feedback_events(FeedbackUi& ui);
// Asks the feedback worker for the threads of the install id; a failed send is ignored.
void request_feedback_refresh(FeedbackUi& ui, const std::string& install_id);
void toggle_feedback_window(FeedbackUi& ui, const FeedbackInputs& inputs);
// Draws the window while it is open.
void feedback_window(FeedbackUi& ui, const Palette& palette, const FeedbackInputs& inputs);

}  // namespace vantry::gui
