/*
 * On POSIX, publisher verification always ends with an error, and the hold on a file is an empty
 * pointer that keeps nothing.
 */
#include "platform/signature.hpp"

namespace vantry::platform {

IoResult<void> verify_publisher(const std::filesystem::path&, const std::string&) {
    return std::unexpected(IoError::other("this system has no Authenticode signatures"));
}

IoResult<std::shared_ptr<void>> hold_unchanged(const std::filesystem::path&) {
    return std::shared_ptr<void>();
}

}  // namespace vantry::platform
