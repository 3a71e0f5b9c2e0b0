#pragma once

// The feedback window's state, held by the App, and what the frame hands it every frame. The
// window talks to the feedback worker only through the two channel ends it holds.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format.hpp"
#include "gui/channel.hpp"
#include "gui/feedback/feedback_messages.hpp"
#include "gui/look/palette.hpp"
#include "gui/widgets/wrapped_field.hpp"
#include "protocol/feedback.hpp"

namespace vantry::gui {

// The send the window waits for: none, new feedback, or a reply into a thread.
struct PendingSend {
    enum class Kind { Idle, New, Reply };
    Kind kind = Kind::Idle;
    std::int64_t thread = 0;  // the thread replied to
    bool idle() const { return kind == Kind::Idle; }
};

struct FeedbackUi {
    std::optional<std::int64_t> selected;  // none: the new-feedback form
    Sender<FeedbackCommand> commands;
    Receiver<FeedbackEvent> events;
    PendingSend pending;
    std::vector<TesterThread> threads;  // as the last Threads event brought them
    std::string about;                  // "", "vantry" or a product id
    std::string compose;
    std::string name;
    std::string email;
    std::string reply;
    WrappedField compose_field, reply_field;  // how the two are wrapped as they are edited
    std::optional<std::string> error;
    std::optional<std::string> notice;
    std::optional<FeedbackContext> context;  // what the "Sent with it" block shows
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

enum class SendKind { New, Reply };

// Applies every event the feedback worker sent, in order, without waiting.
void poll_feedback_events(FeedbackUi& ui);
// Once the program is removed: closes the window and lets the worker go, so that nothing more is
// sent or saved.
void retire_feedback(FeedbackUi& ui);
// Asks the feedback worker for the threads of the install id; a failed send is ignored.
void request_feedback_refresh(FeedbackUi& ui, const std::string& install_id);
// Opens the window (fresh context, no old messages, the threads asked for) or closes it.
void toggle_feedback_window(FeedbackUi& ui, const FeedbackInputs& inputs);
// Drops the thread from the unread ones and has the worker store its read mark.
void note_thread_read(FeedbackUi& ui, std::int64_t thread);
// Checks the e-mail field and sends new feedback or a reply into `thread`.
void submit_feedback(FeedbackUi& ui, SendKind kind, std::int64_t thread,
                     const FeedbackInputs& inputs);
// What a frame of the window asks of the frame loop.
struct FeedbackFrame {
    bool moving = false;    // something moves (the spinner of a send): keep asking for frames
    bool relayout = false;  // a scroll area's measured height changed: lay out again before showing
};
// Draws the window while it is open, inside the main window and clear of the `bottom_reserved`
// points at its bottom (the status line).
FeedbackFrame feedback_window(FeedbackUi& ui, const Palette& palette, const FeedbackInputs& inputs,
                              float bottom_reserved = 0);

// How a subject shows: "In general", "QEL Vantry", "QEL " and a listed product's name, or the
// display name of an id no longer offered.
std::string about_display_name(std::string_view about,
                               const std::vector<std::pair<std::string, std::string>>& products);

}  // namespace vantry::gui
