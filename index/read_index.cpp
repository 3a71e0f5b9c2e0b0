#include "index/read_index.hpp"

#include <fmt/format.h>
#include <openssl/bn.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "index/base64.hpp"
#include "index/validate.hpp"

namespace vantry {

namespace {

struct FreeBn {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct FreeCtx {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, FreeBn>;

// Whether the 32 bytes decompress to a point of edwards25519: with y the low 255 bits (taken
// modulo p), x^2 = (y^2 - 1) / (d y^2 + 1) must have a square root. libsodium has no call that
// tells this apart from the small-order and subgroup checks, which belong to verification.
bool decompresses(const std::array<std::uint8_t, 32>& key) {
    std::unique_ptr<BN_CTX, FreeCtx> ctx(BN_CTX_new());
    Bn p(BN_new()), y(BN_new()), d(BN_new()), t(BN_new()), u(BN_new()), v(BN_new()), e(BN_new()),
        one(BN_new());
    if (!ctx || !p || !y || !d || !t || !u || !v || !e || !one) return false;
    // p = 2^255 - 19
    BN_one(one.get());
    BN_lshift(p.get(), one.get(), 255);
    BN_sub_word(p.get(), 19);
    // y, little-endian without the sign bit
    std::array<std::uint8_t, 32> bytes = key;
    bytes[31] &= 0x7F;
    BN_lebin2bn(bytes.data(), 32, y.get());
    BN_nnmod(y.get(), y.get(), p.get(), ctx.get());
    // d = -121665 / 121666
    BN_set_word(t.get(), 121666);
    BN_mod_inverse(t.get(), t.get(), p.get(), ctx.get());
    BN_set_word(d.get(), 121665);
    BN_mod_mul(d.get(), d.get(), t.get(), p.get(), ctx.get());
    BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get());
    // u = y^2 - 1, v = d y^2 + 1
    BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get());
    BN_mod_sub(u.get(), t.get(), one.get(), p.get(), ctx.get());
    BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get());
    BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
    // u / v is a square (or zero) when (u / v)^((p - 1) / 2) is 0 or 1.
    if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
    BN_mod_mul(t.get(), u.get(), v.get(), p.get(), ctx.get());
    if (BN_is_zero(t.get())) return true;
    BN_sub(e.get(), p.get(), one.get());
    BN_rshift1(e.get(), e.get());
    BN_mod_exp(t.get(), t.get(), e.get(), p.get(), ctx.get());
    return BN_is_one(t.get());
}

std::string bytes_where(std::size_t found, std::size_t belong) {
    return fmt::format("{} bytes where {} belong", found, belong);
}

}  // namespace

std::expected<std::array<std::uint8_t, 32>, std::string> decode_key(std::string_view text) {
    auto bytes = decode_base64(trim_white_space(text));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (bytes->size() != 32) return std::unexpected(bytes_where(bytes->size(), 32));
    std::array<std::uint8_t, 32> key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::expected<Index, IndexError> read_index(std::string_view index_bytes,
                                            std::string_view signature_bytes,
                                            const std::vector<std::string>& trusted_keys,
                                            std::optional<std::uint64_t> last_sequence) {
    auto signature = parse_signature_json(signature_bytes);
    if (!signature)
        return std::unexpected(IndexError::SignatureUnreadable{signature.error().text()});

    auto key = decode_key(signature->key);
    if (!key) return std::unexpected(IndexError::SignatureUnreadable{key.error()});

    bool trusted = std::any_of(trusted_keys.begin(), trusted_keys.end(), [&](const auto& text) {
        auto candidate = decode_key(text);  // an entry that does not decode is skipped
        return candidate && *candidate == *key;
    });
    if (!trusted) return std::unexpected(IndexError::UntrustedKey{});

    if (!decompresses(*key))
        return std::unexpected(
            IndexError::SignatureUnreadable{"signature error: Cannot decompress Edwards point"});

    auto sig = decode_base64(trim_white_space(signature->signature));
    if (!sig) return std::unexpected(IndexError::SignatureUnreadable{sig.error()});
    if (sig->size() != crypto_sign_BYTES)
        return std::unexpected(
            IndexError::SignatureUnreadable{bytes_where(sig->size(), crypto_sign_BYTES)});

    // libsodium's verification is the strict one: canonical S, R and key not of small order,
    // R compared as encoded, no cofactor.
    static const bool sodium_ready = sodium_init() >= 0;
    if (!sodium_ready) return std::unexpected(IndexError::SignatureMismatch{});
    if (crypto_sign_verify_detached(sig->data(),
                                    reinterpret_cast<const unsigned char*>(index_bytes.data()),
                                    index_bytes.size(), key->data()) != 0)
        return std::unexpected(IndexError::SignatureMismatch{});

    auto index = parse_index_json(index_bytes);
    if (!index) return std::unexpected(IndexError::Unreadable{index.error().text()});
    if (auto valid = validate_index(*index); !valid) return std::unexpected(valid.error());
    if (last_sequence && index->sequence < *last_sequence)
        return std::unexpected(IndexError::Older{index->sequence, *last_sequence});
    return std::move(*index);
}

}  // namespace vantry
