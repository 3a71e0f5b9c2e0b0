#pragma once

#include <expected>
#include <optional>
#include <string>
#include <system_error>

namespace vantry {

// An I/O failure as the operating system reported it. With a system code its text is the
// system's own message followed by " (os error N)"; without one, its short description.
struct IoError {
    std::optional<int> code;
    std::string description;

    static IoError from_code(int code);
    // From the standard library's error code. On Windows a generic (errno) code, which the
    // runtime reports for some file system calls, becomes the Windows code of the same fault;
    // one without such a code keeps its description without a number.
    static IoError from_error_code(const std::error_code& code);
    static IoError other(std::string description) { return {std::nullopt, std::move(description)}; }
    std::string text() const;
};

template <class T>
using IoResult = std::expected<T, IoError>;

}  // namespace vantry
