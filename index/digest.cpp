#include "index/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "hex.hpp"

namespace vantry {

namespace {

constexpr std::size_t chunk = 64 * 1024;

struct CloseFd {
    int fd;
    ~CloseFd() { ::close(fd); }
};

struct FreeMd {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

IoResult<std::string> file_sha256(int fd) {
    CloseFd closer{fd};
    std::unique_ptr<EVP_MD_CTX, FreeMd> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(IoError::other("SHA-256 is not available"));
    std::vector<unsigned char> buffer(chunk);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EPIPE) break;  // the writer went away: what was read is the input
            return std::unexpected(IoError::from_code(errno));
        }
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
            return std::unexpected(IoError::other("SHA-256 failed"));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::unexpected(IoError::other("SHA-256 failed"));
    return to_hex(std::span<const unsigned char>(digest, length));
}

IoResult<std::string> file_sha256(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::from_code(errno));
    return file_sha256(fd);
}

}  // namespace vantry
