#pragma once

#include <expected>
#include <optional>
#include <string>

namespace vantry {

// An I/O failure as the operating system reported it. With a system code its text is the
// system's own message followed by " (os error N)"; without one, its short description.
struct IoError {
    std::optional<int> code;
    std::string description;

    static IoError from_code(int code);
    static IoError other(std::string description) { return {std::nullopt, std::move(description)}; }
    std::string text() const;
};

template <class T>
using IoResult = std::expected<T, IoError>;

}  // namespace vantry
