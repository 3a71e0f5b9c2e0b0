#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "error.hpp"

namespace vantry {

struct Installation;

// One archive to fetch, as the index names it.
struct ArchiveRef {
    std::string file;  // relative to the service's base address
    std::uint64_t size = 0;
    std::string sha256;  // 64 lowercase hexadecimal digits

    bool operator==(const ArchiveRef&) const = default;
};

// Streams the archive into "<home>/downloads/<name>.<pid>.partial", digesting it as it arrives,
// and accepts it under that name only when its length and SHA-256 equal the index's. A name the
// system would refuse or read as a device ("nul.zip", "com1.tar.gz" on Windows) is kept as
// "archive" with the same ending instead. A mismatch deletes the partial file, and so does a
// write that fails (`Io` naming the file); a body that breaks off leaves it (the next download
// of the archive replaces it).
Result<std::filesystem::path> download_archive(Installation& installation,
                                               const ArchiveRef& archive);

}  // namespace vantry
