/*
 * Reads the feedback service's JSON answers into the protocol records, and writes the request
 * bodies and the values the command line prints. Each json::Reader specialization registers the
 * record's keys on a json::Fields builder, then lets Fields::read fill the record from the value
 * or return the reader's error. read_answer parses one whole document and turns that error into
 * its text for the public read_* functions. Request bodies are built as nlohmann::ordered_json, so
 * keys come out in the order the code assigns them, while the printed values use nlohmann::json.
 */
#include "protocol/feedback.hpp"

#include "json/record.hpp"
#include "json/write.hpp"

namespace vantry {

template <>
struct json::Reader<RefusalReason> {
    // A non-string fails with the reader's type error. Any string other than the two known words
    // reads as other, so a reason word this code does not list still yields a Refused.
    static json::Read<RefusalReason> read(const json::Value& v) {
        const std::string* word = v.string();
        if (!word) return std::unexpected(json::invalid_type(v, "a string"));
        if (*word == "bad_request") return RefusalReason::bad_request;
        if (*word == "too_many") return RefusalReason::too_many;
        return RefusalReason::other;
    }
};

template <>
struct json::Reader<Message> {
    static json::Read<Message> read(const json::Value& v) {
        Message m;
        json::Fields f("struct Message");
        f.required("id", m.id).required("at", m.at).required("from_qel", m.from_qel);
        f.required("text", m.text);
        // The Fields error is moved out unchanged, so the caller keeps the reader's description
        // and its position.
        if (auto ok = f.read(v); !ok) return std::unexpected(std::move(ok.error()));
        return m;
    }
};

template <>
struct json::Reader<TesterThread> {
    static json::Read<TesterThread> read(const json::Value& v) {
        TesterThread t;
        json::Fields f("struct TesterThread");
        // Only id and created are declared required; about, read and messages are declared
        // optional, and t starts from the struct's defaults.
        f.required("id", t.id).optional("about", t.about).required("created", t.created);
        f.optional("read", t.read).optional("messages", t.messages);
        if (auto ok = f.read(v); !ok) return std::unexpected(std::move(ok.error()));
        return t;
    }
};

template <>
struct json::Reader<Threads> {
    static json::Read<Threads> read(const json::Value& v) {
        Threads t;
        json::Fields f("struct Threads");
        // The single key is declared optional, and t.threads starts empty.
        f.optional("threads", t.threads);
        if (auto ok = f.read(v); !ok) return std::unexpected(std::move(ok.error()));
        return t;
    }
};

template <>
struct json::Reader<Posted> {
    static json::Read<Posted> read(const json::Value& v) {
        Posted p;
        json::Fields f("struct Posted");
        f.required("thread", p.thread).required("message", p.message);
        if (auto ok = f.read(v); !ok) return std::unexpected(std::move(ok.error()));
        return p;
    }
};

template <>
struct json::Reader<Refused> {
    static json::Read<Refused> read(const json::Value& v) {
        Refused r;
        json::Fields f("struct Refused");
        f.required("reason", r.reason).required("message", r.message);
        if (auto ok = f.read(v); !ok) return std::unexpected(std::move(ok.error()));
        return r;
    }
};

namespace {

using Ordered = nlohmann::ordered_json;

// An empty optional becomes JSON null rather than a missing key, so a request body always carries
// the same keys.
template <class T>
Ordered or_null(const std::optional<T>& value) {
    return value ? Ordered(*value) : Ordered(nullptr);
}

std::string pretty(const Ordered& value) {
    return json::pretty(value);
}

template <class T>
std::expected<T, std::string> read_answer(std::string_view body) {
    auto read = json::read_document<T>(body);
    if (!read) return std::unexpected(read.error().text());
    return std::move(*read);
}

}  // namespace

std::string feedback_post_text(const FeedbackPost& post) {
    // Starting from array() makes an empty installed list write as [] rather than null.
    Ordered installed = Ordered::array();
    for (const InstalledItem& item : post.context.installed) {
        installed.push_back(Ordered{{"id", item.id}, {"version", item.version}});
    }
    // ordered_json keeps insertion order, so vantry_version is written first and last_problem
    // last, exactly as assigned below.
    Ordered context;
    context["vantry_version"] = post.context.vantry_version;
    context["platform"] = post.context.platform;
    context["os"] = post.context.os;
    context["formats"] = post.context.formats;
    context["installed"] = std::move(installed);
    context["last_problem"] = or_null(post.context.last_problem);
    Ordered body;
    body["install_id"] = post.install_id;
    // A missing thread is written as null, which the header defines as starting a new thread.
    body["thread"] = or_null(post.thread);
    body["about"] = post.about;
    body["name"] = or_null(post.name);
    body["email"] = or_null(post.email);
    body["text"] = post.text;
    body["context"] = std::move(context);
    return pretty(body);
}

std::string threads_request_text(const ThreadsRequest& request) {
    Ordered body;
    body["install_id"] = request.install_id;
    return pretty(body);
}

std::expected<Posted, std::string> read_posted(std::string_view body) {
    return read_answer<Posted>(body);
}

std::expected<Threads, std::string> read_threads(std::string_view body) {
    return read_answer<Threads>(body);
}

std::expected<Refused, std::string> read_refused(std::string_view body) {
    return read_answer<Refused>(body);
}

// nlohmann::json keeps object keys sorted, so the output shows "message" before "thread" whatever
// order is written here.
nlohmann::json posted_json(const Posted& posted) {
    return nlohmann::json{{"thread", posted.thread}, {"message", posted.message}};
}

nlohmann::json message_json(const Message& message) {
    return nlohmann::json{{"id", message.id},
                          {"at", message.at},
                          {"from_qel", message.from_qel},
                          {"text", message.text}};
}

nlohmann::json thread_json(const TesterThread& thread) {
    // Starting from array() keeps a thread with no messages as [] in the printed value; message
    // order is kept.
    nlohmann::json messages = nlohmann::json::array();
    for (const Message& m : thread.messages) messages.push_back(message_json(m));
    return nlohmann::json{{"id", thread.id},
                          {"about", thread.about},
                          {"created", thread.created},
                          {"read", thread.read},
                          {"messages", std::move(messages)}};
}

}  // namespace vantry
