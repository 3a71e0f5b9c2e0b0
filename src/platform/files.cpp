/*
 * Names and recognizes the temporary files that writes go through, and reads whole files.
 * temporary_path appends the writer's process id and a fixed suffix to the target.
 * is_temporary_leftover parses that name back and asks whether that process still runs, so only
 * files whose writer has ended count as leftovers. read_file collects InputFile reads into one
 * string.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/process.hpp"

namespace vantry::platform {

namespace {
constexpr std::string_view temporary_suffix = ".partial";
}

std::filesystem::path temporary_path(const std::filesystem::path& target) {
    return temporary_path(target, current_process_id());
}

std::filesystem::path temporary_path(const std::filesystem::path& target,
                                     std::uint32_t process_id) {
    auto path = target;
    path += "." + std::to_string(process_id) + std::string(temporary_suffix);
    return path;
}

bool is_temporary_leftover(const std::filesystem::path& path) {
    // The name as the system holds it, so that no name fails a conversion; the suffix and the
    // process id are ASCII on every system.
    const std::filesystem::path file = path.filename();
    const auto& name = file.native();
    const std::size_t suffix = temporary_suffix.size();
    if (name.size() < suffix ||
        !std::equal(temporary_suffix.begin(), temporary_suffix.end(), name.end() - suffix))
        return false;
    // For "x.json.123.partial", end is where the suffix starts and start walks back over the
    // digits, leaving 123 between them.
    std::size_t end = name.size() - suffix, start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    // No process id (an older run's name): nothing runs it now.
    if (start == end || start == 0 || name[start - 1] != '.' || end - start > 10) return true;
    std::uint64_t id = 0;
    for (std::size_t i = start; i < end; ++i) id = id * 10 + static_cast<unsigned>(name[i] - '0');
    // Ten digits can exceed 32 bits, so the value is built in 64 bits and anything larger counts
    // as a leftover.
    if (id > UINT32_MAX) return true;
    const auto pid = static_cast<std::uint32_t>(id);
    // A file carrying this run's own id is never a leftover, without asking the system.
    return pid != current_process_id() && !process_running(pid);
}

IoResult<std::string> read_file(const std::filesystem::path& path) {
    auto in = InputFile::open(path);
    if (!in) return std::unexpected(in.error());
    std::string text;
    // The 64 KiB buffer lives on the heap rather than the stack.
    auto buffer = std::make_unique<std::array<std::byte, 64 * 1024>>();
    for (;;) {
        auto n = in->read(*buffer);
        if (!n) return std::unexpected(n.error());
        // A zero-byte read is the end, so an empty file gives an empty string.
        if (*n == 0) return text;
        text.append(reinterpret_cast<const char*>(buffer->data()), *n);
    }
}

}  // namespace vantry::platform
