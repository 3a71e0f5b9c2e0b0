/*
 * Turns the test index records into the publisher's JSON, signs it with libsodium's Ed25519 keys
 * and hashes archive bytes with OpenSSL's SHA-256. The *_value helpers nest from Part up to
 * Product, and each builds an ordered_json object whose keys come out in the order they are
 * assigned. Catalogue keeps the index and a map from archive path to bytes. add_version and
 * add_part work out each record's size and digest from the bytes when they are added, and publish
 * puts every stored archive, index.json and index.sig on a LoopbackService.
 */
#include "support/catalogue.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <stdexcept>

#include "hex.hpp"
#include "json/write.hpp"
#include "platform/platform_word.hpp"
#include "support/loopback_service.hpp"

namespace vantry::testing {
namespace {

using Ordered = nlohmann::ordered_json;

// sodium_init returns 0 on the first start and 1 when libsodium is already started, so only a
// negative result counts as a failure. Each function here that uses libsodium calls this first.
void need_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// sodium_base64_encoded_len counts the terminating NUL, so a 32-byte key gets a 45-byte buffer and
// comes out as 44 characters after the resize.
std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

template <class T>
Ordered or_null(const std::optional<T>& value) {
    // An empty optional becomes JSON null rather than leaving the key out, so these records always
    // carry the same keys.
    return value ? Ordered(*value) : Ordered(nullptr);
}

Ordered part_value(const Part& p) {
    Ordered o;
    o["format"] = or_null(p.format);
    o["file"] = p.file;
    o["size"] = p.size;
    o["sha256"] = p.sha256;
    o["installed"] = p.installed;
    return o;
}

Ordered build_value(const Build& b) {
    Ordered parts = Ordered::array();
    for (const Part& p : b.parts) parts.push_back(part_value(p));
    Ordered o;
    o["platform"] = b.platform;
    o["file"] = b.file;
    o["size"] = b.size;
    o["sha256"] = b.sha256;
    o["commit"] = b.commit;
    o["formats"] = b.formats;
    o["parts"] = std::move(parts);
    o["installed"] = b.installed;
    return o;
}

Ordered version_value(const Version& v) {
    Ordered builds = Ordered::array();
    for (const Build& b : v.builds) builds.push_back(build_value(b));
    Ordered o;
    o["version"] = v.version;
    // Enums are written as their words from channel_word and kind_word, turned into std::string
    // for the JSON value.
    o["channel"] = std::string(channel_word(v.channel));
    o["released"] = v.released;
    o["builds"] = std::move(builds);
    return o;
}

Ordered product_value(const Product& p) {
    Ordered versions = Ordered::array();
    for (const Version& v : p.versions) versions.push_back(version_value(v));
    Ordered o;
    o["id"] = p.id;
    o["name"] = p.name;
    o["kind"] = std::string(kind_word(p.kind));
    o["versions"] = std::move(versions);
    o["folder"] = or_null(p.folder);
    o["serves"] = p.serves;
    o["category"] = or_null(p.category);
    o["summary"] = or_null(p.summary);
    return o;
}

}  // namespace

SigningKey SigningKey::from_seed(std::string_view seed) {
    need_sodium();
    // The seed must be exactly crypto_sign_SEEDBYTES (32) bytes. The same seed always gives the
    // same key pair.
    if (seed.size() != crypto_sign_SEEDBYTES) throw std::invalid_argument("a seed has 32 bytes");
    SigningKey key;
    crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(),
                             reinterpret_cast<const unsigned char*>(seed.data()));
    return key;
}

SigningKey SigningKey::generate() {
    need_sodium();
    SigningKey key;
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
}

std::string SigningKey::public_base64() const {
    return base64(public_key.data(), public_key.size());
}

const SigningKey& test_signing_key() {
    // Built once, on first use, and shared by every caller.
    static const SigningKey key = SigningKey::from_seed("qel-vantry test index key seed!!");
    return key;
}

std::string index_json(const Index& index) {
    Ordered products = Ordered::array();
    for (const Product& p : index.products) products.push_back(product_value(p));
    Ordered o;
    o["format"] = index.format;
    o["sequence"] = index.sequence;
    o["products"] = std::move(products);
    return json::pretty(o);
}

std::string signature_json(std::string_view index_bytes, const SigningKey& key) {
    need_sodium();
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // The detached signature covers exactly these bytes, so any later change to index.json, even
    // whitespace, no longer matches. The signature length is not wanted back, hence the nullptr.
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(index_bytes.data()),
                         index_bytes.size(), key.secret_key.data());
    Ordered o;
    o["key"] = key.public_base64();
    o["signature"] = base64(signature.data(), signature.size());
    return json::pretty(o);
}

void publish_index(LoopbackService& service, std::string_view index_bytes, const SigningKey& key) {
    // The index bytes are published as given, not re-serialised, so a test can publish hand-edited
    // JSON with a signature that is valid for it.
    service.put("index.json", std::string(index_bytes));
    service.put("index.sig", signature_json(index_bytes, key));
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest sets length to the digest size, 32 for SHA-256, and only that many bytes are
    // turned into hex.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return to_hex(std::span<const unsigned char>(digest, length));
}

Product& Catalogue::add_product(std::string id, std::string name, Kind kind) {
    Product p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.kind = kind;
    index.products.push_back(std::move(p));
    // The reference points into index.products and stays valid only until that vector next grows.
    return index.products.back();
}

// A linear search that returns the first product with the id. With duplicate ids, the later
// products are never found here.
Product& Catalogue::product(std::string_view id) {
    for (Product& p : index.products) {
        if (p.id == id) return p;
    }
    throw std::invalid_argument("no product " + std::string(id) + " in the catalogue");
}

Version& Catalogue::add_version(std::string_view id, std::string version, std::string archive,
                                std::vector<std::string> formats, std::string platform,
                                std::string file) {
    Product& p = product(id);
    // Empty platform and file mean defaults. For id zz.qel.synth, version 1.2.0 and platform word
    // P, the file becomes archives/zz.qel.synth/1.2.0/P.zip.
    if (platform.empty()) platform = std::string(platform::platform_word());
    if (file.empty()) file = "archives/" + p.id + "/" + version + "/" + platform + ".zip";
    Build b;
    b.platform = std::move(platform);
    b.file = file;
    b.size = archive.size();
    b.sha256 = sha256_hex(archive);
    b.commit = "0123abc";
    b.formats = std::move(formats);
    b.installed = archive.size();
    // Giving the same file path again replaces the stored bytes, so records that share a path are
    // all served the last archive.
    archives.insert_or_assign(std::move(file), std::move(archive));
    Version v;
    v.version = std::move(version);
    v.channel = Channel::release;
    v.builds.push_back(std::move(b));
    p.versions.push_back(std::move(v));
    return p.versions.back();
}

Part& Catalogue::add_part(std::string_view id, std::optional<std::string> format,
                          std::string archive, std::string file) {
    Product& p = product(id);
    // Parts hang off the last build of the last version, so add_version must already have run for
    // this product.
    if (p.versions.empty() || p.versions.back().builds.empty()) {
        throw std::invalid_argument("add a version before its parts");
    }
    Version& v = p.versions.back();
    Build& b = v.builds.back();
    if (file.empty()) {
        // Part files are numbered from one after the parts already there. The first part of build
        // P becomes …/P-part1.zip, the next -part2.zip.
        file = "archives/" + p.id + "/" + v.version + "/" + b.platform + "-part" +
               std::to_string(b.parts.size() + 1) + ".zip";
    }
    Part part;
    part.format = std::move(format);
    part.file = file;
    part.size = archive.size();
    part.sha256 = sha256_hex(archive);
    part.installed = archive.size();
    archives.insert_or_assign(std::move(file), std::move(archive));
    b.parts.push_back(std::move(part));
    return b.parts.back();
}

void Catalogue::publish(LoopbackService& service, const SigningKey& key) const {
    for (const auto& [file, bytes] : archives) service.put(file, bytes);
    // json() serialises index at publish time. Edits made to the records after adding are
    // therefore published, while sizes and digests stay as they were worked out when the bytes
    // were added.
    publish_index(service, json(), key);
}

}  // namespace vantry::testing
