#pragma once

#include <filesystem>
#include <string>

#include "platform/io_error.hpp"

namespace vantry::platform {

// Checks that a downloaded program carries a valid Authenticode signature that chains to a root
// the system trusts and whose signer is `publisher` (the subject's common name), before it is
// started with administrator rights. On Windows: WinVerifyTrust, then the signer's certificate.
// Elsewhere there is no such check and every file fails it.
IoResult<void> verify_publisher(const std::filesystem::path& file, const std::string& publisher);

}  // namespace vantry::platform
