// Placeholder until the feedback conversation lands: no worker, nothing drawn.
#include "gui/feedback/feedback_ui.hpp"
#include "gui/feedback/feedback_worker.hpp"

namespace vantry::gui {

FeedbackUi start_feedback_worker(const std::string&, const std::filesystem::path&, Repaint) {
    return {};
}
void poll_feedback_events(FeedbackUi&) {}
void request_feedback_refresh(FeedbackUi&, const std::string&) {}
void toggle_feedback_window(FeedbackUi& ui, const FeedbackInputs&) {
    ui.open = !ui.open;
}
void feedback_window(FeedbackUi&, const Palette&, const FeedbackInputs&) {}

}  // namespace vantry::gui
