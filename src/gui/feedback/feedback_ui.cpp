/*
 * Keeps the feedback window's state in step with the feedback worker: commands go out through
 * ui.commands, and events come back through ui.events, which poll_feedback_events drains without
 * waiting and applies in arrival order. Opening the window captures a fresh context and asks for a
 * refresh. Sending checks the e-mail, records what is pending and leaves clearing the typed text
 * to the Sent event, so a failed send keeps the user's draft. A read mark goes out only for a
 * thread that was unread.
 */
#include "gui/feedback/feedback_ui.hpp"

#include <algorithm>

#include "feedback/context.hpp"
#include "gui/feedback/feedback_text.hpp"
#include "gui/jobs.hpp"
#include "index/base64.hpp"

namespace vantry::gui {

namespace {

void apply(FeedbackUi& ui, FeedbackEvent::Contact& contact) {
    // A field the user has already filled keeps its text.
    if (ui.name.empty()) ui.name = contact.name.value_or("");
    if (ui.email.empty()) ui.email = contact.email.value_or("");
}

void apply(FeedbackUi& ui, FeedbackEvent::Threads& threads) {
    // The list and the unread set are replaced whole, not merged with what was shown.
    ui.threads = std::move(threads.threads);
    ui.unread = std::move(threads.unread);
    // A reply that arrives in the thread being read counts as read at once.
    if (ui.open && ui.selected) note_thread_read(ui, *ui.selected);
}

void apply(FeedbackUi& ui, FeedbackEvent::Sent& sent) {
    // Which box to clear comes from pending, set by submit_feedback: a new message empties the
    // compose box and selects the thread the worker reports; a reply empties the reply box.
    if (ui.pending.kind == PendingSend::Kind::New) {
        ui.compose.clear();
        ui.selected = sent.thread;
    } else {
        ui.reply.clear();
    }
    ui.pending = {};
    ui.notice = "Sent. QEL reads every message; a reply shows here.";
}

void apply(FeedbackUi& ui, FeedbackEvent::Failed& failed) {
    // Only the pending mark is cleared; the draft stays in its box so the user can try again.
    ui.pending = {};
    ui.error = std::move(failed.text);
}

FeedbackContext context_of(const FeedbackInputs& inputs) {
    return feedback_context_from_list(inputs.installed, inputs.formats, inputs.last_problem);
}

}  // namespace

void poll_feedback_events(FeedbackUi& ui) {
    std::optional<FeedbackEvent> event;
    // Stops at the first empty or disconnected status, so every event already queued is applied in
    // this call.
    while (ui.events.try_receive(event) == Channel<FeedbackEvent>::Status::value) {
        std::visit([&](auto& e) { apply(ui, e); }, event->value);
    }
}

// After this every send on the empty sender returns false and drops its command, so the other
// functions stay callable.
void retire_feedback(FeedbackUi& ui) {
    ui.open = false;
    ui.commands = {};  // the worker ends once it has answered what was already asked
}

void request_feedback_refresh(FeedbackUi& ui, const std::string& install_id) {
    ui.commands.send({FeedbackCommand::Refresh{install_id}});
}

void toggle_feedback_window(FeedbackUi& ui, const FeedbackInputs& inputs) {
    ui.open = !ui.open;
    if (!ui.open) return;
    // Old messages are cleared only on opening; closing leaves them as they are.
    ui.error.reset();
    ui.notice.reset();
    ui.context = context_of(inputs);
    if (!inputs.install_id.empty()) request_feedback_refresh(ui, inputs.install_id);
}

void note_thread_read(FeedbackUi& ui, std::int64_t thread) {
    // erase returns 0 for a thread that was not unread, so reading an already-read thread sends
    // nothing.
    if (ui.unread.erase(thread) == 0) return;
    auto it = std::find_if(ui.threads.begin(), ui.threads.end(),
                           [&](const TesterThread& t) { return t.id == thread; });
    if (it != ui.threads.end()) ui.commands.send({FeedbackCommand::MarkRead{*it}});
}

void submit_feedback(FeedbackUi& ui, SendKind kind, std::int64_t thread,
                     const FeedbackInputs& inputs) {
    // An empty e-mail is allowed; only a non-empty one must pass the check.
    const std::string_view email = trim_white_space(ui.email);
    if (!email.empty() && !is_plausible_email(email)) {
        ui.error = "That doesn't read as an email address.";
        return;
    }
    FeedbackDraft draft;
    // Only a reply carries a thread id; a new message leaves draft.thread at its default.
    if (kind == SendKind::Reply) draft.thread = thread;
    draft.about = ui.about;
    draft.text = std::string(trim_white_space(kind == SendKind::Reply ? ui.reply : ui.compose));
    draft.name = ui.name;
    draft.email = ui.email;
    // Built afresh at sending so it reflects the installed products at that moment, and stored on
    // ui.context too.
    FeedbackContext context = context_of(inputs);
    ui.context = context;
    ui.error.reset();
    ui.notice.reset();
    // Kind and thread are kept so the Sent event knows which box to clear.
    ui.pending = kind == SendKind::Reply ? PendingSend{PendingSend::Kind::Reply, thread}
                                         : PendingSend{PendingSend::Kind::New, 0};
    ui.commands.send(
        {FeedbackCommand::Send{inputs.install_id, std::move(draft), std::move(context)}});
}

// Names what a message is about: empty means in general, "vantry" the program itself, a listed
// product id its name after "QEL ", and anything else falls back to display_name, so "qel-foo"
// gives "Foo".
std::string about_display_name(std::string_view about,
                               const std::vector<std::pair<std::string, std::string>>& products) {
    if (about.empty()) return "In general";
    if (about == "vantry") return "QEL Vantry";
    for (const auto& [id, name] : products) {
        // With duplicate ids the first listed name wins.
        if (id == about) return "QEL " + name;
    }
    return display_name(about);
}

}  // namespace vantry::gui
