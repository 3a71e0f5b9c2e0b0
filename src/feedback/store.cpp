/*
 * Keeps the tester's feedback state in feedback.json under the home folder. It records the contact
 * details last sent and, for each thread id, the id of the newest reply already seen. Opening
 * reads the file or its .previous copy. Posting and refreshing call the service, record new
 * threads with mark 0 and save; marking a thread read advances its mark. Saves go through
 * save_json_atomically and, when locks_home is set, run under the home lock, which rereading also
 * takes.
 */
#include "feedback/store.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "atomic_file.hpp"
#include "home_lock.hpp"
#include "index/base64.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "service/calls.hpp"

namespace vantry {

template <>
struct json::Reader<Contact> {
    static json::Read<Contact> read(const json::Value& v) {
        Contact c;
        json::Fields f("struct Contact");
        f.optional("name", c.name).optional("email", c.email);
        if (auto ok = f.read(v); !ok) return std::unexpected(std::move(ok.error()));
        return c;
    }
};

namespace {

// A thread id key: an optional minus sign and digits, within the signed 64-bit range.
std::optional<std::int64_t> thread_key(std::string_view key) {
    // One leading minus is skipped only for the digit test. from_chars still gets the whole key
    // and reads the sign itself.
    std::string_view digits = key.substr(!key.empty() && key[0] == '-' ? 1 : 0);
    // Refuses "", "-", "+5", " 5" and "1.0" before any parsing.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    // Overflow fails: "9223372036854775808" gives none, while "-9223372036854775808" fits.
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return value;
}

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
    auto text = platform::read_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// Whitespace-only or absent text becomes none; "  x " gives "x".
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// A thread with no stored mark counts as mark 0.
std::int64_t mark_of(const std::map<std::int64_t, std::int64_t>& marks, std::int64_t thread) {
    auto it = marks.find(thread);
    return it == marks.end() ? 0 : it->second;
}

}  // namespace

std::string write_kept(const Kept& kept) {
    nlohmann::ordered_json threads = nlohmann::ordered_json::object();
    // JSON keys are strings, so ids are written in decimal. The map iterates them in numeric
    // order, for example -1, 2, 10, and ordered_json keeps that order.
    for (const auto& [id, mark] : kept.threads) threads[std::to_string(id)] = mark;
    nlohmann::ordered_json out;
    out["contact"] = {{"name", or_null(kept.contact.name)}, {"email", or_null(kept.contact.email)}};
    out["threads"] = std::move(threads);
    return json::pretty(out);
}

std::optional<Kept> parse_kept(std::string_view bytes) {
    auto value = json::parse(bytes);
    // Any syntax error makes the whole file unreadable, which lets read_feedback_file fall back to
    // the previous copy.
    if (!value) return std::nullopt;
    Kept kept;
    // threads stays Null whether the key is absent or explicitly null. The member scan below tells
    // these two cases apart.
    json::Value threads;
    json::Fields f("struct Kept");
    f.optional("contact", kept.contact).optional("threads", threads);
    if (!f.read(*value)) return std::nullopt;
    const json::Value::Object* top = value->object();
    bool has_threads = std::any_of(top->begin(), top->end(),
                                   [](const json::Member& m) { return m.key == "threads"; });
    // With no threads key at all, the result is an empty map plus whatever contact was read.
    if (!has_threads) return kept;
    const json::Value::Object* members = threads.object();  // null or any other type: unreadable
    if (!members) return std::nullopt;
    for (const json::Member& m : *members) {
        auto id = thread_key(m.key);
        auto mark = json::Reader<std::int64_t>::read(m.value);
        // One bad key or non-integer mark rejects the whole file rather than dropping that single
        // entry.
        if (!id || !mark) return std::nullopt;
        kept.threads.insert_or_assign(*id, *mark);  // a repeated id: the later value wins
    }
    return kept;
}

std::optional<Kept> read_feedback_file(const std::filesystem::path& path) {
    // The target is tried first, then its .previous copy. A copy that is missing or doesn't parse
    // is skipped.
    for (const std::filesystem::path& candidate : {path, previous_copy(path)}) {
        if (auto bytes = read_whole(candidate)) {
            if (auto kept = parse_kept(*bytes)) return kept;
        }
    }
    return std::nullopt;
}

FeedbackStore open_feedback_store(const std::filesystem::path& home, Client client) {
    // locks_home starts false. If neither file yields a Kept, the store starts with no contact and
    // no threads.
    FeedbackStore store{home / "feedback.json", std::move(client), {}, {}, false};
    if (auto kept = read_feedback_file(store.path)) {
        store.contact = std::move(kept->contact);
        store.threads = std::move(kept->threads);
    }
    return store;
}

namespace {

Result<HomeLock> lock_store_home(const FeedbackStore& store) {
    LockWait wait;
    wait.used_before = true;
    return lock_home(store.path.parent_path(), wait);
}

}  // namespace

Status reread_feedback_store(FeedbackStore& store) {
    std::optional<HomeLock> lock;
    // The lock sits in lock until the function returns, so it covers the read below.
    if (store.locks_home) {
        auto taken = lock_store_home(store);
        if (!taken) return fail(std::move(taken.error()));
        lock.emplace(std::move(*taken));
    }
    // If neither copy can be read, contact and threads are reset to empty rather than kept from
    // memory.
    Kept kept = read_feedback_file(store.path).value_or(Kept{});
    store.contact = std::move(kept.contact);
    store.threads = std::move(kept.threads);
    return {};
}

Status save_feedback_store(const FeedbackStore& store) {
    std::filesystem::path folder = store.path.parent_path();
    // The text is built before the lock is taken, so the lock covers only the file write.
    const std::string text = write_kept(Kept{store.contact, store.threads});
    if (store.locks_home) {
        auto lock = lock_store_home(store);
        if (!lock) return fail(std::move(lock.error()));
        return save_json_atomically(store.path, text);
    }
    std::error_code ec;
    // Without the home lock, the folder is created first; create_directories does not fail when
    // the folder already exists.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(Error::io(IoError::from_code(ec.value()), path_text(folder)));
    return save_json_atomically(store.path, text);
}

Result<Posted> post_feedback_draft(FeedbackStore& store, const std::string& install_id,
                                   const FeedbackDraft& outgoing, const FeedbackContext& context) {
    FeedbackPost post;
    post.install_id = install_id;
    post.thread = outgoing.thread;
    post.about = outgoing.about;
    // The trimmed values are both what is sent and what is stored as the contact afterwards.
    post.name = trimmed_or_none(outgoing.name);
    post.email = trimmed_or_none(outgoing.email);
    post.text = outgoing.text;
    post.context = context;
    auto answer = post_feedback(store.client, post);
    if (!answer) return fail(std::move(answer.error()));
    // The answer holds either Posted or the service's Refused; a refusal becomes Error::refused
    // with the service's message.
    if (auto* refused = std::get_if<Refused>(&*answer)) return fail(Error::refused(*refused));
    const Posted posted = std::get<Posted>(*answer);
    // The contact and the thread are recorded only after the service accepted the post.
    // try_emplace leaves an existing thread's mark unchanged.
    store.contact = Contact{post.name, post.email};
    store.threads.try_emplace(posted.thread, 0);
    return posted;
}

Result<Posted> send_feedback(FeedbackStore& store, const std::string& install_id,
                             const FeedbackDraft& outgoing, const FeedbackContext& context) {
    // The store is updated in memory before saving. If the save fails, the error is returned even
    // though the message was already posted.
    auto posted = post_feedback_draft(store, install_id, outgoing, context);
    if (!posted) return posted;
    if (auto saved = save_feedback_store(store); !saved) return fail(std::move(saved.error()));
    return posted;
}

Result<std::vector<TesterThread>> refresh_threads(FeedbackStore& store,
                                                  const std::string& install_id) {
    auto threads = fetch_threads(store.client, install_id);
    if (!threads) return fail(std::move(threads.error()));
    bool recorded = false;
    // try_emplace reports true only for ids not yet kept, so the file is rewritten only when some
    // thread is new.
    for (const TesterThread& t : *threads) recorded |= store.threads.try_emplace(t.id, 0).second;
    if (recorded) {
        if (auto saved = save_feedback_store(store); !saved) return fail(std::move(saved.error()));
    }
    return threads;
}

Status mark_thread_read(FeedbackStore& store, const TesterThread& thread) {
    auto newest = newest_reply_id(thread);
    // Marks only move forward. With a mark of 5, a newest reply of 7 stores 7 and saves; a newest
    // reply of 5, or a thread with no replies, changes nothing.
    if (!newest || *newest <= mark_of(store.threads, thread.id)) return {};
    store.threads.insert_or_assign(thread.id, *newest);
    return save_feedback_store(store);
}

std::optional<std::int64_t> newest_reply_id(const TesterThread& thread) {
    std::optional<std::int64_t> newest;
    for (const Message& m : thread.messages) {
        // Only messages with from_qel count. The largest such id wins, whatever the message order.
        if (m.from_qel && (!newest || m.id > *newest)) newest = m.id;
    }
    return newest;
}

bool has_unseen_reply(const std::map<std::int64_t, std::int64_t>& marks,
                      const TesterThread& thread) {
    auto newest = newest_reply_id(thread);
    // With no stored mark, any reply whose id is above 0 counts as unseen.
    return newest && *newest > mark_of(marks, thread.id);
}

std::set<std::int64_t> unread_thread_ids(const FeedbackStore& store,
                                         const std::vector<TesterThread>& threads) {
    // The set returns the unread ids in ascending order, each at most once.
    std::set<std::int64_t> unread;
    for (const TesterThread& t : threads)
        if (has_unseen_reply(store, t)) unread.insert(t.id);
    return unread;
}

}  // namespace vantry
