/*
 * Builds service clients and gives each agent one shared Connections, made lazily on its first
 * request.
 */
#include "service/client.hpp"

#include "build_config.hpp"
#include "service/transfer.hpp"

namespace vantry {

Agent::Agent() = default;
Agent::~Agent() = default;
Agent::Agent(Agent&&) noexcept = default;
Agent& Agent::operator=(Agent&&) noexcept = default;

// The copy leaves connections_ empty, so it makes its own Connections on first use instead of
// sharing the other's.
Agent::Agent(const Agent& other)
    : user_agent(other.user_agent),
      connect_timeout_seconds(other.connect_timeout_seconds),
      stall_seconds(other.stall_seconds),
      test_ca_file(other.test_ca_file) {}

Agent& Agent::operator=(const Agent& other) {
    if (this != &other) {
        user_agent = other.user_agent;
        connect_timeout_seconds = other.connect_timeout_seconds;
        stall_seconds = other.stall_seconds;
        test_ca_file = other.test_ca_file;
        connections_.reset();
    }
    return *this;
}

std::shared_ptr<detail::Connections> Agent::connections() {
    if (!connections_) connections_ = std::make_shared<detail::Connections>();
    return connections_;
}

Client make_client(std::string base) {
    if (base.empty() || base.back() != '/') base.push_back('/');
    Client client{std::move(base), Agent{}};
    client.agent.user_agent = std::string("QEL-Vantry/") + build::version;
    client.agent.connect_timeout_seconds = 15;
    return client;
}

}  // namespace vantry
