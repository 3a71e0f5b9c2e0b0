/*
 * Two feedback commands over a store opened in the home folder with a client for the service base.
 * One refreshes the install's threads, notes which have an unseen reply and marks each read. The
 * other builds a draft from the command's words, fills any missing name or email from the stored
 * contact, and sends it. Any failing step becomes a CliError; otherwise the result goes to an
 * answer builder.
 */
#include "feedback/context.hpp"
#include "feedback/store.hpp"
#include "installer/install_build.hpp"
#include "main/answers.hpp"
#include "main/commands.hpp"
#include "main/feedback_words.hpp"
#include "main/text_layout.hpp"

namespace vantry::cli {

Outcome feedback_command(Installation& installation, const std::string& base) {
    FeedbackStore store = open_feedback_store(installation.paths.home, make_client(base));
    auto threads = refresh_threads(store, installation.state.install_id);
    if (!threads) return CliError(threads.error());
    std::vector<ListedThread> listed;
    for (const TesterThread& thread : *threads) {
        // What was new when the command started, decided before the thread is marked read.
        listed.push_back({thread, has_unseen_reply(store, thread)});
        // If marking any thread read fails, the whole listing is dropped, even though the threads
        // before it are already marked.
        if (auto marked = mark_thread_read(store, thread); !marked) return CliError(marked.error());
    }
    return feedback_answer(listed);
}

Outcome feedback_send_command(Installation& installation, const std::string& base,
                              std::vector<std::string> words) {
    auto message = read_feedback_words(std::move(words));
    if (!message) return CliError(CliError::Usage{});
    FeedbackStore store = open_feedback_store(installation.paths.home, make_client(base));
    const Contact stored = store.contact;
    FeedbackContext context =
        feedback_context(installation.state, chosen_formats(installation.state), std::nullopt);
    FeedbackDraft draft;
    draft.thread = message->thread;
    // An absent --about leaves the draft's about empty. A given one is trimmed and completed by
    // normalize_product_id, so "synth" becomes "zz.qel.synth".
    draft.about = message->about ? normalize_product_id(*message->about) : std::string();
    draft.text = std::move(message->text);
    // Only an absent option falls back to the stored contact, so a name given empty on the command
    // line stays empty.
    draft.name = message->name ? message->name : stored.name;
    draft.email = message->email ? message->email : stored.email;
    auto posted = send_feedback(store, installation.state.install_id, draft, context);
    if (!posted) return CliError(posted.error());
    return sent_answer(*posted);
}

}  // namespace vantry::cli
