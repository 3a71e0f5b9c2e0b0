#include "platform/signature.hpp"

namespace vantry::platform {

IoResult<void> verify_publisher(const std::filesystem::path&, const std::string&) {
    return std::unexpected(IoError::other("this system has no Authenticode signatures"));
}

}  // namespace vantry::platform
