/*
 * Computes SHA-256 through OpenSSL's EVP interface: Sha256 owns an EVP_MD_CTX in its Context,
 * initialised by the constructor, fed by update and finalised by finish. ok_ records the first
 * failure, so later updates skip OpenSSL and finish reports the failure. file_sha256 streams an
 * open file through one Sha256 until a read returns zero bytes; the path overload opens the file
 * and hands it over.
 */
#include "index/digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <memory>

#include "hex.hpp"

namespace vantry {

namespace {

struct FreeMd {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, FreeMd> md{EVP_MD_CTX_new()};
};

Sha256::Sha256() : ctx_(std::make_unique<Context>()) {
    ok_ = ctx_->md && EVP_DigestInit_ex(ctx_->md.get(), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

bool Sha256::update(std::span<const std::byte> bytes) {
    if (ok_) ok_ = EVP_DigestUpdate(ctx_->md.get(), bytes.data(), bytes.size()) == 1;
    return ok_;
}

IoResult<std::string> Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_->md.get(), digest, &length) != 1)
        return std::unexpected(IoError::other("SHA-256 failed"));
    return to_hex(std::span<const unsigned char>(digest, length));
}

IoResult<std::string> file_sha256(platform::InputFile file) {
    Sha256 sha;
    // The 64 KiB buffer lives on the heap rather than on the stack.
    auto buffer = std::make_unique<std::array<std::byte, 64 * 1024>>();
    for (;;) {
        auto n = file.read(*buffer);
        if (!n) return std::unexpected(n.error());
        // A read of zero bytes ends the input; a failed read returns the read's own error
        // unchanged.
        if (*n == 0) break;
        if (!sha.update(std::span(buffer->data(), *n)))
            return std::unexpected(IoError::other("SHA-256 failed"));
    }
    return sha.finish();
}

IoResult<std::string> file_sha256(const std::filesystem::path& file) {
    auto opened = platform::InputFile::open(file);
    if (!opened) return std::unexpected(opened.error());
    return file_sha256(std::move(*opened));
}

}  // namespace vantry
