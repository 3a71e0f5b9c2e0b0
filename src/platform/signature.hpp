#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/io_error.hpp"

namespace vantry::platform {

// Checks that a downloaded program carries a valid Authenticode signature that chains to a root
// the system trusts and whose signer is `publisher` (the subject's common name), before it is
// started with administrator rights. On Windows: WinVerifyTrust, then the signer's certificate.
// Elsewhere there is no such check and every file fails it.
IoResult<void> verify_publisher(const std::filesystem::path& file, const std::string& publisher);

// Keeps the file from being written, renamed or deleted for as long as the returned object lives,
// so that what was verified is what is started. On Windows: a handle opened with read sharing
// only. POSIX has no such hold; nothing is held there.
IoResult<std::shared_ptr<void>> hold_unchanged(const std::filesystem::path& file);

}  // namespace vantry::platform
