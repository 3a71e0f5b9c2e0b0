// The local maker's service for the demo: serves a folder of files (index.json, index.sig and the
// archives) and answers the two feedback calls from memory, with a canned reply from QEL in every
// new thread. It listens on 127.0.0.1 only and ends by itself after a quiet spell.
//
//   demo-service <folder> [--port-file <file>] [--idle-exit <seconds>] [--archive-delay <ms>]
//
// --archive-delay holds each archive that long before sending it, so that a job stays on screen
// long enough to be seen (the window's picture test photographs one running).
#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// at is seconds since the epoch from std::time; from_qel marks the canned reply.
struct Message {
    std::int64_t id;
    std::int64_t at;
    bool from_qel;
    std::string text;
};

// read is set true only when post adds the canned reply, that is, for each new thread.
struct Thread {
    std::int64_t id;
    std::string about;
    std::int64_t created;
    bool read = false;
    std::vector<Message> messages;
};

// Threads live only in memory, grouped by install id. Both public methods take the mutex because
// httplib answers requests on several threads.
class Conversations {
  public:
    // Adds a message; a new thread gets QEL's canned reply. Returns {thread, message} or a refusal.
    Json post(const Json& body, int& status) {
        std::lock_guard lock(mutex_);
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        const std::string install = body.value("install_id", "");
        const std::string text = body.value("text", "");
        // A missing install_id, or a text of only spaces, tabs and line ends, is refused as empty.
        if (install.empty() || text.find_first_not_of(" \t\r\n") == std::string::npos) {
            status = 400;
            return refusal("bad_request", "the message is empty");
        }
        // operator[] creates an empty list for an install seen for the first time.
        auto& threads = by_install_[install];
        Thread* thread = nullptr;
        // A thread value that isn't an integer, such as "3" as a string, falls to the else branch
        // and opens a new thread.
        if (body.contains("thread") && body["thread"].is_number_integer()) {
            const auto wanted = body["thread"].get<std::int64_t>();
            for (auto& t : threads)
                if (t.id == wanted) thread = &t;
            if (thread == nullptr) {
                status = 400;
                return refusal("bad_request", "there is no thread #" + std::to_string(wanted) +
                                                  " from this computer");
            }
        } else {
            // The counters are shared by all installs, so thread and message ids are unique across
            // the whole service.
            threads.push_back({++last_thread_, body.value("about", ""), now, false, {}});
            // The pointer into the vector stays valid because nothing more is added to this list
            // while it is in use, all under the lock.
            thread = &threads.back();
        }
        const std::int64_t id = ++last_message_;
        thread->messages.push_back({id, now, false, text});
        // Only a new thread has a single message here; any existing thread already holds its first
        // message and the reply. So the reply is added once per thread.
        if (thread->messages.size() == 1) {
            thread->read = true;
            thread->messages.push_back({++last_message_, now, true,
                                        "Thanks for writing! We read every message and answer "
                                        "here.\n\u2014 QEL"});
        }
        status = 200;
        Json answer;
        answer["thread"] = thread->id;
        // The answer names the sender's own message, not the reply.
        answer["message"] = id;
        return answer;
    }

    Json threads(const std::string& install) {
        std::lock_guard lock(mutex_);
        Json list = Json::array();
        // operator[] inserts here too, so an unknown or empty install id gets an empty list.
        for (const auto& t : by_install_[install]) {
            Json messages = Json::array();
            for (const auto& m : t.messages)
                messages.push_back(
                    {{"id", m.id}, {"at", m.at}, {"from_qel", m.from_qel}, {"text", m.text}});
            list.push_back({{"id", t.id},
                            {"about", t.about},
                            {"created", t.created},
                            {"read", t.read},
                            {"messages", messages}});
        }
        return Json{{"threads", list}};
    }

  private:
    static Json refusal(const char* reason, std::string message) {
        return Json{{"reason", reason}, {"message", std::move(message)}};
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<Thread>> by_install_;
    std::int64_t last_thread_ = 0;
    std::int64_t last_message_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto usage = [] {
        std::cerr << "usage: demo-service <folder> [--port-file <file>] [--idle-exit <seconds>] "
                     "[--archive-delay <ms>]\n";
        return 2;
    };
    if (args.empty() || args[0].starts_with("-")) return usage();
    std::string port_file;
    int idle_exit = 600;
    int archive_delay_ms = 0;
    // Options come in pairs after the folder. A trailing option without a value, or an unknown
    // one, prints usage and exits with 2.
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 == args.size()) return usage();
        const std::string& value = args[i + 1];
        if (args[i] == "--port-file") {
            port_file = value;
        } else if (args[i] == "--idle-exit") {
            // The whole value must be digits: for "30s", end stops short of the string's end, so
            // it is refused.
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), idle_exit);
            if (ec != std::errc() || end != value.data() + value.size() || idle_exit < 1)
                return usage();
        } else if (args[i] == "--archive-delay") {
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), archive_delay_ms);
            if (ec != std::errc() || end != value.data() + value.size() || archive_delay_ms < 0)
                return usage();
        } else {
            return usage();
        }
    }

    httplib::Server server;
    Conversations conversations;
    // Kept as raw steady_clock ticks so a plain atomic integer can be shared between handler
    // threads and the watchdog.
    std::atomic<std::int64_t> last_request{
        std::chrono::steady_clock::now().time_since_epoch().count()};
    // Runs before routing on every request. Returning Unhandled lets the static files and the
    // feedback routes answer as usual. The stamp is taken after any delay, so a slow archive
    // counts as recent activity.
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
        if (archive_delay_ms > 0 && req.path.starts_with("/archives/"))
            std::this_thread::sleep_for(std::chrono::milliseconds(archive_delay_ms));
        last_request = std::chrono::steady_clock::now().time_since_epoch().count();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Serves the folder's files under "/"; this fails when the folder doesn't exist.
    if (!server.set_mount_point("/", args[0])) {
        std::cerr << "demo-service: no folder " << args[0] << "\n";
        return 1;
    }
    auto read_body = [](const httplib::Request& req, httplib::Response& res, Json& body) {
        // Parses without exceptions: bad text yields a discarded value, which, like an array or a
        // number, is no object and gets 400.
        body = Json::parse(req.body, nullptr, false);
        if (body.is_object()) return true;
        res.status = 400;
        res.set_content(R"({"reason":"bad_request","message":"the request is not JSON"})",
                        "application/json");
        return false;
    };
    server.Post("/feedback", [&](const httplib::Request& req, httplib::Response& res) {
        Json body;
        if (!read_body(req, res, body)) return;
        int status = 200;
        Json answer = conversations.post(body, status);
        res.status = status;
        res.set_content(answer.dump(), "application/json");
    });
    server.Post("/feedback/threads", [&](const httplib::Request& req, httplib::Response& res) {
        Json body;
        if (!read_body(req, res, body)) return;
        res.set_content(conversations.threads(body.value("install_id", "")).dump(),
                        "application/json");
    });

    // Bound to loopback only, on a port the system picks; port_file lets a caller learn which.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "demo-service: can't listen on 127.0.0.1\n";
        return 1;
    }
    if (!port_file.empty()) std::ofstream(port_file) << port << "\n";
    std::cerr << "demo-service: serving " << args[0] << " at http://127.0.0.1:" << port << "/\n";

    // Ends by itself once nobody has asked anything for a while.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        using namespace std::chrono;
        while (!done) {
            std::this_thread::sleep_for(milliseconds(200));
            // Checked every 200 ms, so the service stops between idle_exit and idle_exit plus 0.2
            // seconds after the last request; with the default that is ten minutes.
            const auto idle = steady_clock::now().time_since_epoch().count() - last_request.load();
            // The tick count is turned back into a duration of the same clock before comparing.
            if (steady_clock::duration(idle) > seconds(idle_exit)) {
                server.stop();
                return;
            }
        }
    });
    // Returns once the watchdog stops the server, or at once if listening fails. done then lets
    // the watchdog leave its loop so join can finish.
    server.listen_after_bind();
    done = true;
    watchdog.join();
    return 0;
}
