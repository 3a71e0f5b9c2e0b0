/*
 * Builds shared inputs for the index tests: a sample index document, an Ed25519 key pair made from
 * a seed that signs any bytes, a base64 encoder for fixed-size byte arrays, and the text of an
 * index.sig file. A test dumps sample_index to bytes, signs those exact bytes with TestKey, and
 * wraps the base64 public key and signature with signature_json.
 */
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantry::testing {

// A small valid index: one plug-in with two versions, one build each, the second with a part.
inline nlohmann::ordered_json sample_index() {
    // Sixty-four characters, the length of a hex SHA-256, used for every digest field including
    // the part's.
    const std::string digest(64, 'a');
    return {{"format", 1},
            {"sequence", 7},
            {"products",
             {{{"id", "zz.qel.reverb"},
               {"name", "Reverb"},
               {"kind", "plugin"},
               {"versions",
                {{{"version", "1.0.0"},
                  {"channel", "release"},
                  {"released", 1700000000},
                  {"builds",
                   {{{"platform", "windows-x64"},
                     {"file", "reverb/reverb-1.0.0.zip"},
                     {"size", 10},
                     {"sha256", digest},
                     {"commit", "abc"}}}}},
                 {{"version", "1.1.0-beta.1"},
                  {"channel", "beta"},
                  {"builds",
                   {{{"platform", "any"},
                     {"file", "reverb/reverb-1.1.0.zip"},
                     {"size", 11},
                     {"sha256", digest},
                     {"commit", "def"},
                     {"formats", {"clap", "vst3"}},
                     {"parts",
                      {{{"format", "clap"},
                        {"file", "reverb/clap.zip"},
                        {"size", 5},
                        {"sha256", digest}}}}}}}}}}}}}};
}

// An Ed25519 key pair made from a fixed seed byte, for signing test indexes.
struct TestKey {
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> secret_key{};

    // The same seed byte always gives the same pair, so keys built with equal seeds match across
    // tests and runs; sodium_init must succeed before any other libsodium call.
    explicit TestKey(unsigned char seed_byte) {
        if (sodium_init() < 0) std::abort();
        std::array<unsigned char, 32> seed{};
        seed.fill(seed_byte);
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    }

    // Gives a detached 64-byte signature over the message bytes exactly as passed, with nothing
    // added.
    std::array<unsigned char, 64> sign(std::string_view message) const {
        std::array<unsigned char, 64> sig{};
        crypto_sign_detached(sig.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key.data());
        return sig;
    }
};

template <std::size_t N>
std::string base64(const std::array<unsigned char, N>& bytes) {
    // ENCODED_LEN counts the terminating NUL: for N = 32 it gives 45, and the encoded text is 44
    // characters.
    std::string out(sodium_base64_ENCODED_LEN(N, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), N, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// index.sig for the given key and signature texts.
inline std::string signature_json(std::string_view key, std::string_view signature) {
    // Dumped compact on one line, giving the key and signature fields that read_index parses.
    return nlohmann::json{{"key", key}, {"signature", signature}}.dump();
}

}  // namespace vantry::testing
