/*
 * Tests read_index, which takes the index bytes, the index.sig text, a list of trusted base64 keys
 * and an optional last accepted sequence, and returns the parsed index or an error whose message
 * is compared word for word. The ReadIndex fixture signs bytes with the seed-1 TestKey and trusts
 * only its public key. StrictEd25519 builds signatures by hand to show which verification rules
 * hold. The tests also fix an order of checks: the signature must hold before the JSON is parsed,
 * and an invalid index is reported before an old sequence.
 */
#include "index/read_index.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "hex.hpp"
#include "index/base64.hpp"
#include "index/fixture.hpp"

namespace vantry {
namespace {

using testing::base64;
using testing::sample_index;
using testing::signature_json;
using testing::TestKey;

// Returns hex.size()/2 bytes; the early return covers the empty message of the first RFC vector.
std::vector<unsigned char> from_hex(std::string_view hex) {
    std::vector<unsigned char> out(hex.size() / 2);
    if (out.empty()) return out;
    sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, nullptr, nullptr);
    return out;
}

// Copies the decoded bytes into the front of a fixed-size array, used for 32-byte keys and 64-byte
// signatures.
template <std::size_t N>
std::array<unsigned char, N> array_from_hex(std::string_view hex) {
    std::array<unsigned char, N> out{};
    auto bytes = from_hex(hex);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::string as_text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The outcome as the user would read it, or "accepted".
std::string outcome(std::string_view index, std::string_view sig,
                    const std::vector<std::string>& trusted,
                    std::optional<std::uint64_t> last = std::nullopt) {
    // Turns success and every error into one string, so each case needs only a single EXPECT_EQ.
    auto read = read_index(index, sig, trusted, last);
    return read ? std::string("accepted") : read.error().message();
}

class ReadIndex : public ::testing::Test {
  protected:
    // Seed byte 1; the Trust test also makes a seed-2 key that this fixture never trusts.
    TestKey key{1};
    std::string public_text = base64(key.public_key);

    std::string sig_for(std::string_view bytes) const {
        return signature_json(public_text, base64(key.sign(bytes)));
    }
    std::string signed_outcome(const nlohmann::ordered_json& doc,
                               std::optional<std::uint64_t> last = std::nullopt) const {
        // Indented with two spaces, so the signed bytes are exactly this text and differ from the
        // compact dumps used elsewhere.
        std::string bytes = doc.dump(2);
        return outcome(bytes, sig_for(bytes), {public_text}, last);
    }
};

TEST(DecodeKey, Base64Messages) {
    struct Case {
        std::string text;
        std::string result;  // the error, or the decoded bytes in hex
    };
    const std::string good = "bHDBV9jHgHocfI1LVlUBwN4CBJdjnDDzRvwSjD1gH7Q=";
    const std::string good_hex =
        "6c70c157d8e07a1c7c8d6555015c0de20204976394c30f346f059e4a03d6011fb4";
    // Only the standard alphabet with padding is taken: a bad symbol is reported by its character
    // code and offset, '=' may appear only at the end, and the last symbol may not carry bits
    // beyond the decoded bytes, so "AB==" fails at offset 1 because B leaves set bits after the
    // single decoded byte.
    const Case cases[] = {
        {"AQID", "010203"},
        {"AA==", "00"},
        {"AAA=", "0000"},
        {"", ""},
        {"A=AA", "Invalid symbol 61, offset 1."},
        {"AA=A", "Invalid symbol 61, offset 2."},
        {"AAA=AAAA", "Invalid symbol 61, offset 3."},
        {"AA*A", "Invalid symbol 42, offset 2."},
        {"AAAA\n", "Invalid symbol 10, offset 4."},
        {"AAAAA", "Invalid input length: 5"},
        {"AA", "Invalid padding"},
        {"AA=", "Invalid padding"},
        {"AAAAAA===", "Invalid symbol 61, offset 6."},
        {"AB==", "Invalid last symbol 66, offset 1."},
        {"AAB=", "Invalid last symbol 66, offset 2."},
        {"-_==", "Invalid symbol 45, offset 0."},
    };
    for (const Case& c : cases) {
        auto bytes = decode_base64(c.text);
        std::string got = bytes ? to_hex(std::span<const unsigned char>(*bytes)) : bytes.error();
        EXPECT_EQ(got, c.result) << c.text;
    }
    // decode_key trims whitespace on both sides, including the Unicode no-break and ideographic
    // spaces, and then needs exactly 32 decoded bytes.
    auto plain = decode_key(good);
    ASSERT_TRUE(plain);
    for (const std::string& text :
         {good + "\n", " \t" + good + "\r\n", "\u00a0" + good + "\u3000"}) {
        auto key = decode_key(text);
        ASSERT_TRUE(key) << key.error();
        EXPECT_EQ(*key, *plain);
    }
    // Whitespace inside the text is not trimmed, so the newline at offset 20 is reported as symbol
    // 10.
    std::string broken = good.substr(0, 20) + "\n" + good.substr(20);
    EXPECT_EQ(decode_key(broken).error(), "Invalid symbol 10, offset 20.");
    EXPECT_EQ(decode_key(base64(std::array<unsigned char, 33>{})).error(),
              "33 bytes where 32 belong");
}

// The test preset's built-in key must be the one made from the seed the test signers use.
TEST(DecodeKey, TestPresetKeyMatchesTheTestSeed) {
    std::array<unsigned char, 32> pk{};
    std::array<unsigned char, 64> sk{};
    const char seed[] = "qel-vantry test index key seed!!";
    // The literal is 32 characters plus its NUL, and crypto_sign_seed_keypair reads only the first
    // 32 bytes.
    static_assert(sizeof seed == 33);
    crypto_sign_seed_keypair(pk.data(), sk.data(), reinterpret_cast<const unsigned char*>(seed));
    // This is the same text as good in Base64Messages.
    EXPECT_EQ(base64(pk), "bHDBV9jHgHocfI1LVlUBwN4CBJdjnDDzRvwSjD1gH7Q=");
}

TEST_F(ReadIndex, AcceptsASignedIndex) {
    std::string bytes = sample_index().dump(2);
    auto index = read_index(bytes, sig_for(bytes), {public_text}, std::nullopt);
    ASSERT_TRUE(index) << index.error().message();
    // 7 is the sequence set by sample_index.
    EXPECT_EQ(index->sequence, 7u);
    EXPECT_EQ(index->products.at(0).id, "zz.qel.reverb");
}

TEST_F(ReadIndex, SignatureFileFaults) {
    // The compact dump is signed once, and every case reuses the one signature text sig.
    std::string bytes = sample_index().dump();
    std::string sig = base64(key.sign(bytes));
    const std::string prefix = "the index's signature can't be read: ";
    struct Case {
        std::string sig_file;
        std::string message;
    };
    std::array<unsigned char, 32> off_curve{2};
    // Faults in the signature file come back after the common prefix with the parser's or
    // decoder's own message, while whitespace around the key or the signature is accepted.
    const Case cases[] = {
        {"not json", prefix + "expected ident at line 1 column 2"},
        {"{\"key\": \"" + public_text + "\"}",
         prefix + "missing field `signature` at line 1 column 55"},
        {signature_json(public_text + "\n", sig), "accepted"},
        {signature_json(public_text.substr(0, 10) + "\n" + public_text.substr(10), sig),
         prefix + "Invalid symbol 10, offset 10."},
        {signature_json(base64(std::array<unsigned char, 33>{}), sig),
         prefix + "33 bytes where 32 belong"},
        {signature_json(public_text, base64(std::array<unsigned char, 63>{})),
         prefix + "63 bytes where 64 belong"},
        {signature_json(public_text, sig + "\r\n"), "accepted"},
        {signature_json(public_text, "*" + sig.substr(1)), prefix + "Invalid symbol 42, offset 0."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(bytes, c.sig_file, {public_text}), c.message) << c.sig_file;

    // A key off the curve is refused before its signature is looked at.
    EXPECT_EQ(outcome(bytes, signature_json(base64(off_curve), sig), {base64(off_curve)}),
              prefix + "signature error: Cannot decompress Edwards point");
}

TEST_F(ReadIndex, Trust) {
    std::string bytes = sample_index().dump();
    std::string sig = sig_for(bytes);
    const std::string untrusted = "the index is signed by a key this vantry does not trust";
    TestKey other(2);
    // With no trusted keys, or with only another key, a correct signature is still refused.
    EXPECT_EQ(outcome(bytes, sig, {}), untrusted);
    EXPECT_EQ(outcome(bytes, sig, {base64(other.public_key)}), untrusted);
    // A trusted entry that does not decode is skipped rather than failing the read, and the next
    // entry still matches.
    EXPECT_EQ(outcome(bytes, sig, {"not base64!", public_text}), "accepted");
    EXPECT_EQ(outcome(bytes, sig, {" " + public_text + "\n"}), "accepted");
    // Signed correctly by a key nobody trusts.
    std::string other_sig = signature_json(base64(other.public_key), base64(other.sign(bytes)));
    // The signature itself is valid, yet the error is about trust rather than a mismatch, because
    // its key is not in the list.
    EXPECT_EQ(outcome(bytes, other_sig, {public_text}), untrusted);
}

TEST_F(ReadIndex, SignatureCoversTheExactBytes) {
    const std::string mismatch = "the index does not match its signature";
    std::string bytes = sample_index().dump(2);
    std::string sig = sig_for(bytes);
    std::string changed = bytes;
    // The first 7 in the indented dump is the sequence value, so the changed text is still valid
    // JSON but is no longer what was signed.
    changed[changed.find("7")] = '8';
    std::string removed = bytes.substr(0, bytes.size() - 1);
    EXPECT_EQ(outcome(changed, sig, {public_text}), mismatch);
    // Even whitespace outside the JSON breaks the match, because the check runs on the raw bytes
    // before any parsing.
    EXPECT_EQ(outcome(bytes + "\n", sig, {public_text}), mismatch);
    EXPECT_EQ(outcome(" " + bytes, sig, {public_text}), mismatch);
    EXPECT_EQ(outcome(removed, sig, {public_text}), mismatch);  // broken JSON, never parsed

    // Bytes that are not JSON are reported as such only once the signature holds.
    std::string garbage = "{\"format\": 1,\n \"sequence\": }";
    // Once the signature holds, the parser's message with its line and column is passed on after
    // its own prefix.
    EXPECT_EQ(outcome(garbage, sig_for(garbage), {public_text}),
              "the index can't be read: expected value at line 2 column 14");
}

TEST_F(ReadIndex, FormatSequenceAndOrderOfChecks) {
    auto doc = sample_index();  // sequence 7
    // The last accepted sequence may equal or be below the index's own; only a larger one is
    // refused.
    EXPECT_EQ(signed_outcome(doc, 7), "accepted");
    EXPECT_EQ(signed_outcome(doc, 6), "accepted");
    EXPECT_EQ(signed_outcome(doc, 8), "the index is older (7) than the last one accepted (8)");
    doc["sequence"] = 0;
    // With no last sequence given, sequence 0 is accepted.
    EXPECT_EQ(signed_outcome(doc), "accepted");

    auto wrong_format = sample_index();
    wrong_format["format"] = 2;
    EXPECT_EQ(signed_outcome(wrong_format), "the index's format is 2; this vantry reads 1");

    // This index is both invalid and older than 100; the invalid product id is what gets reported,
    // so validity is checked before the sequence.
    auto invalid_and_older = sample_index();
    invalid_and_older["products"][0]["id"] = "zz.qel.";
    EXPECT_EQ(signed_outcome(invalid_and_older, 100),
              "the index is invalid: product id \"zz.qel.\"");
}

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Ed25519, Rfc8032Vectors) {
    struct Vector {
        const char* secret;
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
         "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
         "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760"
         "984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        // Each vector gives its key, message and signature in hex; the message is turned into raw
        // bytes and read as if it were the index text.
        auto pk = array_from_hex<32>(v.public_key);
        auto sig = array_from_hex<64>(v.signature);
        std::string message = as_text(from_hex(v.message));

        // The vector's key pair comes from its secret seed, as our signers make theirs.
        std::array<unsigned char, 32> derived{};
        std::array<unsigned char, 64> sk{};
        crypto_sign_seed_keypair(derived.data(), sk.data(), from_hex(v.secret).data());
        EXPECT_EQ(derived, pk) << v.public_key;

        // The signature holds, so reading goes on to the (non-JSON) message itself.
        std::string sig_file = signature_json(base64(pk), base64(sig));
        std::string result = outcome(message, sig_file, {base64(pk)});
        // None of the three messages is JSON, so reaching the parser shows that the signature was
        // accepted.
        EXPECT_TRUE(result.starts_with("the index can't be read: ")) << result;

        // Flipping the low bit of R's first byte must turn acceptance into a mismatch.
        sig[0] ^= 1;
        EXPECT_EQ(outcome(message, signature_json(base64(pk), base64(sig)), {base64(pk)}),
                  "the index does not match its signature");
    }
}

// Signatures that a lax verifier accepts and the strict form must refuse.
class StrictEd25519 : public ReadIndex {
  protected:
    // The compact dump that challenge hashes and that every forged signature is checked against.
    std::string bytes = sample_index().dump();
    const std::string mismatch = "the index does not match its signature";

    // SHA-512(R || A || M) reduced modulo the group order.
    std::array<unsigned char, 32> challenge(const std::array<unsigned char, 32>& r,
                                            const std::array<unsigned char, 32>& a) const {
        crypto_hash_sha512_state state;
        crypto_hash_sha512_init(&state);
        crypto_hash_sha512_update(&state, r.data(), r.size());
        crypto_hash_sha512_update(&state, a.data(), a.size());
        crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
        std::array<unsigned char, 64> wide{};
        crypto_hash_sha512_final(&state, wide.data());
        std::array<unsigned char, 32> k{};
        crypto_core_ed25519_scalar_reduce(k.data(), wide.data());
        return k;
    }

    // Trusts pk itself, so trust never decides the verdict and only the signature check can
    // refuse.
    std::string verdict(const std::array<unsigned char, 32>& pk,
                        const std::array<unsigned char, 64>& sig) const {
        return outcome(bytes, signature_json(base64(pk), base64(sig)), {base64(pk)});
    }
};

TEST_F(StrictEd25519, SmallOrderPublicKey) {
    // With A the neutral point, [S]B = R + [k]A holds for R = [S]B, whatever the message.
    std::array<unsigned char, 32> identity{1};
    // identity, with first byte 1 and the rest zero, encodes the neutral point; with scalar 7, R
    // becomes [7]B, so the equation holds for any message.
    std::array<unsigned char, 32> s{7};
    std::array<unsigned char, 32> r{};
    // noclamp uses s exactly as given, so R is exactly [S]B.
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(r.data(), s.data()), 0);
    std::array<unsigned char, 64> sig{};
    std::copy(r.begin(), r.end(), sig.begin());
    std::copy(s.begin(), s.end(), sig.begin() + 32);
    EXPECT_EQ(verdict(identity, sig), mismatch);
}

TEST_F(StrictEd25519, SmallOrderR) {
    // R the neutral point and S = k·a make [S]B = R + [k]A hold exactly.
    std::array<unsigned char, 32> a{};
    // A random scalar a gives the public key A = [a]B, without the clamping a seed-derived key
    // would get.
    crypto_core_ed25519_scalar_random(a.data());
    std::array<unsigned char, 32> pk{};
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(pk.data(), a.data()), 0);
    // Encodes the neutral point in the same way as identity above.
    std::array<unsigned char, 32> r{1};
    // k is hashed from this R, this A and the index bytes, in the same order the verifier uses.
    auto k = challenge(r, pk);
    std::array<unsigned char, 32> s{};
    // [k·a]B equals [k]A and the neutral R adds nothing, so S = k·a satisfies the equation.
    crypto_core_ed25519_scalar_mul(s.data(), k.data(), a.data());
    // The equation holds, so only the small-order check can refuse it.
    std::array<unsigned char, 32> sb{}, ka{};
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb.data(), s.data()), 0);
    ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), pk.data()), 0);
    ASSERT_EQ(sb, ka);
    std::array<unsigned char, 64> sig{};
    std::copy(r.begin(), r.end(), sig.begin());
    std::copy(s.begin(), s.end(), sig.begin() + 32);
    EXPECT_EQ(verdict(pk, sig), mismatch);
}

TEST_F(StrictEd25519, NonCanonicalS) {
    auto sig = key.sign(bytes);
    // The unchanged signature passes first, so the later refusal comes only from the change to S.
    ASSERT_EQ(verdict(key.public_key, sig), "accepted");
    // S + L: the same scalar modulo L, not in canonical form.
    static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                            0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    // Adds the table to S one byte at a time in little-endian order; if sig[32] were 0x20, the sum
    // would be 0x10d, so 0x0d is stored and a carry of 1 goes to the next byte.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned sum = sig[32 + i] + order[i] + carry;
        sig[32 + i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
    }
    // No carry out of the top byte means the sum still fits in the 32 bytes of S.
    ASSERT_EQ(carry, 0u);
    EXPECT_EQ(verdict(key.public_key, sig), mismatch);
}

}  // namespace
}  // namespace vantry
