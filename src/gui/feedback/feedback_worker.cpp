#include "gui/feedback/feedback_worker.hpp"

#include <thread>
#include <utility>
#include <vector>

#include "feedback/store.hpp"
#include "gui/service_host.hpp"
#include "service/client.hpp"

namespace vantry::gui {

namespace {

using Events = std::vector<FeedbackEvent>;

FeedbackEvent threads_event(const FeedbackStore& store, std::vector<TesterThread> threads) {
    std::set<std::int64_t> unread = unread_thread_ids(store, threads);
    return {FeedbackEvent::Threads{std::move(unread), std::move(threads)}};
}

Result<Events> handle(FeedbackStore& store, FeedbackCommand::Refresh& command) {
    // A store that records no thread has nothing to ask the service about: this also keeps an
    // offline first start quiet.
    if (store.threads.empty()) return Events{{FeedbackEvent::Threads{}}};
    auto threads = refresh_threads(store, command.install_id);
    if (!threads) return fail(std::move(threads.error()));
    return Events{threads_event(store, std::move(*threads))};
}

Result<Events> handle(FeedbackStore& store, FeedbackCommand::Send& command) {
    auto posted = post_feedback_draft(store, command.install_id, command.outgoing, command.context);
    if (!posted) return fail(std::move(posted.error()));
    // Accepted is sent, whatever becomes of the record: a failure to keep it is told beside, so
    // that nobody sends the message twice.
    Status kept = save_feedback_store(store);
    // The window learns of the new thread only with the list that holds it, so a failed refresh
    // reports that failure alone, although the message was posted.
    auto threads = refresh_threads(store, command.install_id);
    Events events;
    if (threads) {
        events.push_back(threads_event(store, std::move(*threads)));
        events.push_back({FeedbackEvent::Sent{posted->thread}});
    } else if (kept) {
        return fail(std::move(threads.error()));
    } else {
        events.push_back({FeedbackEvent::Sent{posted->thread}});
    }
    if (!kept) events.push_back({FeedbackEvent::Failed{feedback_failure_text(kept.error())}});
    return events;
}

Result<Events> handle(FeedbackStore& store, FeedbackCommand::MarkRead& command) {
    if (auto marked = mark_thread_read(store, command.thread); !marked) {
        return fail(std::move(marked.error()));
    }
    return Events{};
}

// Events the window can no longer receive are dropped.
void forward_events(Events events, const Sender<FeedbackEvent>& sender, const Repaint& repaint) {
    for (FeedbackEvent& event : events) {
        sender.send(std::move(event));
        if (repaint) repaint();
    }
}

}  // namespace

std::string feedback_failure_text(const Error& error) {
    if (error.is<Error::Unreachable>()) {
        return std::string(service_host()) +
               " can't be reached: check the internet connection. What you wrote is still here.";
    }
    return error.message();
}

void run_feedback_worker(std::string base, std::filesystem::path home,
                         Receiver<FeedbackCommand> commands, Sender<FeedbackEvent> events,
                         Repaint repaint) {
    // The command line may use the home between the window's commands: the record is read, and
    // written, under the home lock, from what is on disk each time. The service worker made the
    // home before any install id could reach this worker; a home that is gone was removed with the
    // program, and a save must not make it again.
    FeedbackStore store{home / "feedback.json", make_client(std::move(base)), {}, {}, true};
    (void)reread_feedback_store(store);  // none yet on a first start
    forward_events({{FeedbackEvent::Contact{store.contact.name, store.contact.email}}}, events,
                   repaint);
    while (std::optional<FeedbackCommand> command = commands.receive()) {
        // Not read, the store goes on with what it holds (a send is still made).
        (void)reread_feedback_store(store);
        auto result = std::visit([&](auto& c) { return handle(store, c); }, command->value);
        if (result) {
            forward_events(std::move(*result), events, repaint);
        } else {
            forward_events({{FeedbackEvent::Failed{feedback_failure_text(result.error())}}}, events,
                           repaint);
        }
    }
}

FeedbackUi start_feedback_worker(const std::string& base, const std::filesystem::path& home,
                                 Repaint repaint) {
    auto [command_sender, command_receiver] = Channel<FeedbackCommand>::open();
    auto [event_sender, event_receiver] = Channel<FeedbackEvent>::open();
    std::thread(run_feedback_worker, base, home, std::move(command_receiver),
                std::move(event_sender), std::move(repaint))
        .detach();
    FeedbackUi ui;
    ui.commands = std::move(command_sender);
    ui.events = std::move(event_receiver);
    return ui;
}

}  // namespace vantry::gui
