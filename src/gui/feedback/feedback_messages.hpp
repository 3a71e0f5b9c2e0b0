#pragma once

// What the feedback window and the feedback worker tell each other. They share nothing else.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "feedback/store.hpp"
#include "protocol/feedback.hpp"

namespace vantry::gui {

// Window to worker.
struct FeedbackCommand {
    struct Refresh {
        std::string install_id;
    };
    struct Send {
        std::string install_id;
        FeedbackDraft outgoing;
        FeedbackContext context;
    };
    // The thread as the window last received it.
    struct MarkRead {
        TesterThread thread;
    };
    std::variant<Refresh, Send, MarkRead> value;
};

// Worker to window.
struct FeedbackEvent {
    // The contact kept in feedback.json.
    struct Contact {
        std::optional<std::string> name;
        std::optional<std::string> email;
    };
    struct Threads {
        std::set<std::int64_t> unread;
        std::vector<TesterThread> threads;  // in the service's order
    };
    // The thread the message went into.
    struct Sent {
        std::int64_t thread = 0;
    };
    struct Failed {
        std::string text;
    };
    std::variant<Contact, Threads, Sent, Failed> value;
};

}  // namespace vantry::gui
