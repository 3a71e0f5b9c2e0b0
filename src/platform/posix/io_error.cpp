/*
 * Builds IoError values from OS error numbers and turns them into readable text.
 */
#include "platform/io_error.hpp"

#include <cstring>
#include <string>

namespace vantry {

IoError IoError::from_code(int code) { return {code, {}}; }

IoError IoError::from_error_code(const std::error_code& code) {
    return from_code(code.value());
}

std::string IoError::text() const {
    // Example: code 2 (ENOENT) reads "No such file or directory (os error 2)" under glibc.
    if (!code) return description;
    return std::string(std::strerror(*code)) + " (os error " + std::to_string(*code) + ")";
}

}  // namespace vantry
