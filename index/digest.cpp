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

IoResult<std::string> file_sha256(platform::InputFile file) {
    std::unique_ptr<EVP_MD_CTX, FreeMd> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(IoError::other("SHA-256 is not available"));
    auto buffer = std::make_unique<std::array<std::byte, 64 * 1024>>();
    for (;;) {
        auto n = file.read(*buffer);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer->data(), *n) != 1)
            return std::unexpected(IoError::other("SHA-256 failed"));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::unexpected(IoError::other("SHA-256 failed"));
    return to_hex(std::span<const unsigned char>(digest, length));
}

IoResult<std::string> file_sha256(const std::filesystem::path& file) {
    auto opened = platform::InputFile::open(file);
    if (!opened) return std::unexpected(opened.error());
    return file_sha256(std::move(*opened));
}

}  // namespace vantry
