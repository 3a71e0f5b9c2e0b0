#include "platform/files.hpp"

#include <array>
#include <memory>

namespace vantry::platform {

IoResult<std::string> read_file(const std::filesystem::path& path) {
    auto in = InputFile::open(path);
    if (!in) return std::unexpected(in.error());
    std::string text;
    auto buffer = std::make_unique<std::array<std::byte, 64 * 1024>>();
    for (;;) {
        auto n = in->read(*buffer);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return text;
        text.append(reinterpret_cast<const char*>(buffer->data()), *n);
    }
}

}  // namespace vantry::platform
