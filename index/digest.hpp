#pragma once

// SHA-256 of a file as 64 lowercase hexadecimal digits, read in 64 KiB chunks.
//
//   IoResult<std::string> d = file_sha256(path);  // error: the OS's, without a context text
//
// The error carries no path: the caller names the file (Error::io(d.error(), path)).

#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace vantry {

// Digests an open file from where it stands, and closes it whatever happens. A broken-pipe read
// ends the input as the end of the file would.
IoResult<std::string> file_sha256(platform::InputFile file);

// Opens the file and digests it from its start.
IoResult<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace vantry
