#pragma once

// feedback.json: the sender's contact and a read mark per thread, opened with its own client.
//
//   FeedbackStore store = open_feedback_store(paths.home, make_client(base));
//   auto threads = refresh_threads(store, install_id);
//   bool unseen = has_unseen_reply(store, thread);
//   mark_thread_read(store, thread);

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "error.hpp"
#include "protocol/feedback.hpp"
#include "service/client.hpp"

namespace vantry {

struct Contact {
    std::optional<std::string> name;
    std::optional<std::string> email;
    bool operator==(const Contact&) const = default;
};

// The record of feedback.json.
struct Kept {
    Contact contact;
    std::map<std::int64_t, std::int64_t> threads;  // thread id -> read mark
    bool operator==(const Kept&) const = default;
};

struct FeedbackStore {
    std::filesystem::path path;
    Client client;
    Contact contact;
    std::map<std::int64_t, std::int64_t> threads;
    // The window's worker: each read and save takes the home folder's lock (a command works
    // under its run's lock), and a save never makes the home: gone, it was removed with the
    // program.
    bool locks_home = false;
};

// What a send posts besides the install id and the context.
struct FeedbackDraft {
    std::optional<std::int64_t> thread;  // none starts a new thread
    std::string about;
    std::string text;
    std::optional<std::string> name;
    std::optional<std::string> email;
};

// feedback.json's text: two-space layout, threads in ascending id order.
std::string write_kept(const Kept& kept);
// The record in the bytes, or none when they break a reading rule.
std::optional<Kept> parse_kept(std::string_view bytes);
// The file, else its ".json.previous" copy, else none.
std::optional<Kept> read_feedback_file(const std::filesystem::path& path);

// Never fails and writes nothing: a missing or unreadable file gives an empty store.
FeedbackStore open_feedback_store(const std::filesystem::path& home, Client client);
Status save_feedback_store(const FeedbackStore& store);

// Reads feedback.json again, under the home lock when the store takes it; on failure the store
// keeps what it holds.
Status reread_feedback_store(FeedbackStore& store);

// Posts one message; on acceptance takes the contact sent and the thread into the store, without
// saving it.
Result<Posted> post_feedback_draft(FeedbackStore& store, const std::string& install_id,
                                   const FeedbackDraft& outgoing, const FeedbackContext& context);
// post_feedback_draft, then saves; a failed save is its error although the message was accepted.
Result<Posted> send_feedback(FeedbackStore& store, const std::string& install_id,
                             const FeedbackDraft& outgoing, const FeedbackContext& context);
// The installation's threads; threads seen for the first time are recorded with mark 0.
Result<std::vector<TesterThread>> refresh_threads(FeedbackStore& store,
                                                  const std::string& install_id);
// Raises the thread's mark to its newest reply of the maker; a mark is never lowered.
Status mark_thread_read(FeedbackStore& store, const TesterThread& thread);

// The greatest id among the maker's messages, or none.
std::optional<std::int64_t> newest_reply_id(const TesterThread& thread);
// The unread rule: the maker's newest reply is above the thread's mark (0 without one).
bool has_unseen_reply(const std::map<std::int64_t, std::int64_t>& marks,
                      const TesterThread& thread);
inline bool has_unseen_reply(const FeedbackStore& store, const TesterThread& thread) {
    return has_unseen_reply(store.threads, thread);
}
// The ids of the threads with an unseen reply, ascending.
std::set<std::int64_t> unread_thread_ids(const FeedbackStore& store,
                                         const std::vector<TesterThread>& threads);

}  // namespace vantry
