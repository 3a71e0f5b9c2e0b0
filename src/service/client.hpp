#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantry {

namespace detail {
struct Connections;  // the libcurl handles behind an agent, made on first use
}

// The HTTP agent of a client: how every request made through it is configured. Everything not
// named here is libcurl's standard behaviour (system roots, proxies from the environment).
class Agent {
  public:
    Agent();
    ~Agent();
    Agent(Agent&&) noexcept;
    Agent& operator=(Agent&&) noexcept;
    // A copy has the same settings and its own connections, so copies may live on other threads.
    Agent(const Agent& other);
    Agent& operator=(const Agent& other);

    std::string user_agent;
    long connect_timeout_seconds = 15;
    // A transfer that receives nothing for this long (after the connection, while waiting for the
    // answer or inside its body) ends as unreachable; a slow one that keeps moving never does.
    long stall_seconds = 60;
    // Extra certificate authority trusted besides the system's roots. Tests only: production
    // code never sets it.
    std::optional<std::filesystem::path> test_ca_file;

    // Shared with the body readers still open, so a reader may outlive a moved client.
    std::shared_ptr<detail::Connections> connections();

  private:
    std::shared_ptr<detail::Connections> connections_;
};

// The service client: the base address (always ending in "/") and the agent every call shares.
// A client belongs to one thread at a time.
struct Client {
    std::string base;
    Agent agent;
};

// Never fails: a base without a final "/" gets one (an empty base becomes "/").
Client make_client(std::string base);

}  // namespace vantry
