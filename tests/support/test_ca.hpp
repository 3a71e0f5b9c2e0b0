#pragma once

// A certificate authority made for one test, with a server certificate for 127.0.0.1 that it
// signed. The files live in a temporary folder removed with the object.
//
//   TestCa ca;
//   LoopbackService service(ca);                       // HTTPS
//   Client client = make_client(service.base_url());
//   client.agent.test_ca_file = ca.ca_file();          // trust it for this client only

#include <filesystem>

#include "support/sandbox.hpp"

namespace vantry::testing {

class TestCa {
  public:
    TestCa();
    const std::filesystem::path& ca_file() const { return ca_file_; }
    const std::filesystem::path& server_cert_file() const { return cert_file_; }
    const std::filesystem::path& server_key_file() const { return key_file_; }

  private:
    TempDir dir_;
    std::filesystem::path ca_file_;
    std::filesystem::path cert_file_;
    std::filesystem::path key_file_;
};

}  // namespace vantry::testing
