#pragma once

// SHA-256 of a file as 64 lowercase hexadecimal digits, read in 64 KiB chunks.
//
//   IoResult<std::string> d = file_sha256(path);  // error: the OS's, without a context text
//
// The error carries no path: the caller names the file (Error::io(d.error(), path)).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace vantry {

// SHA-256 computed piece by piece (OpenSSL's EVP, which uses the CPU's SHA instructions).
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False once SHA-256 is unavailable or failed; finish() then fails too.
    bool update(std::span<const std::byte> bytes);
    // The digest of everything given, as 64 lowercase hexadecimal digits.
    IoResult<std::string> finish();

  private:
    struct Context;
    std::unique_ptr<Context> ctx_;
    bool ok_ = true;
};

// Digests an open file from where it stands, and closes it whatever happens. A broken-pipe read
// ends the input as the end of the file would.
IoResult<std::string> file_sha256(platform::InputFile file);

// Opens the file and digests it from its start.
IoResult<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace vantry
