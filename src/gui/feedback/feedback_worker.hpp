#pragma once

// The feedback worker: the window's second background thread. It alone holds feedback.json and
// makes the feedback calls, with a client of its own, so the window never waits for them.
//
//   FeedbackUi ui = start_feedback_worker(base, paths.home, repaint);
//   ui.commands.send({FeedbackCommand::Refresh{install_id}});   // answered by events on ui.events

#include <filesystem>
#include <string>

#include "error.hpp"
#include "gui/channel.hpp"
#include "gui/feedback/feedback_messages.hpp"
#include "gui/feedback/feedback_ui.hpp"
#include "gui/repaint.hpp"

namespace vantry::gui {

// Opens both channels, starts the worker detached and returns the window's fresh state holding
// the command sender and the event receiver. The worker ends once that sender is gone.
FeedbackUi start_feedback_worker(const std::string& base, const std::filesystem::path& home,
                                 Repaint repaint);

// The thread body: sends Contact, then answers each command in arrival order until the command
// channel is disconnected. Every event is followed by a repaint request.
void run_feedback_worker(std::string base, std::filesystem::path home,
                         Receiver<FeedbackCommand> commands, Sender<FeedbackEvent> events,
                         Repaint repaint);

// The text the window shows for a failed command: the fixed offline text naming the service's
// host when the service could not be reached, else the error's own text.
std::string feedback_failure_text(const Error& error);

}  // namespace vantry::gui
