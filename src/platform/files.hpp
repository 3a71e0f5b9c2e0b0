#pragma once

#include <filesystem>
#include <cstdint>
#include <string_view>

#include "platform/io_error.hpp"

namespace vantry::platform {

// Moves a file or folder to a new name, replacing an existing file of that name.
IoResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether something exists at the path; an error when that cannot be determined.
IoResult<bool> exists(const std::filesystem::path& path);

// A file opened for writing (created or truncated), shared for reading, writing and deleting.
// Closing happens in close() or the destructor.
class OutputFile {
public:
    static IoResult<OutputFile> create(const std::filesystem::path& path);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    IoResult<void> write(std::string_view bytes);
    // Makes the data durable on disk before returning.
    IoResult<void> flush_to_disk();
    void close();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace vantry::platform
