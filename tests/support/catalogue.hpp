#pragma once

// Builds a product index for tests, signs it and publishes it on a loopback service.
//
//   Catalogue cat;                                       // format 1, sequence 1
//   cat.index.sequence = 7;
//   cat.add_product("zz.qel.synth", "qel-synth");        // Kind::plugin
//   cat.add_version("zz.qel.synth", "1.2.0", archive_bytes, {"clap", "vst3"});
//   cat.publish(service);                                // index.json, index.sig, archives
//
// The archive of a version is published under "archives/<id>/<version>/<platform>.zip" unless a
// file name is given; its size and SHA-256 in the index are computed from the bytes. The records
// in `index` can be edited freely before publishing (wrong sizes, digests, extra products...).
// Signing uses the test key (the key pair of the seed "qel-vantry test index key seed!!", which
// the test build trusts) unless another key is given.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/records.hpp"

namespace vantry::testing {

class LoopbackService;

struct SigningKey {
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> secret_key{};

    static SigningKey from_seed(std::string_view seed);  // exactly 32 bytes
    static SigningKey generate();
    // Standard padded base64, as trusted keys and index.sig write it.
    std::string public_base64() const;
};

// The key the test build trusts.
const SigningKey& test_signing_key();

// index.json in the publisher's layout: keys in declared order, two-space indent.
std::string index_json(const Index& index);
// index.sig for these exact bytes.
std::string signature_json(std::string_view index_bytes, const SigningKey& key);
// Publishes index.json (the bytes as given) and its index.sig.
void publish_index(LoopbackService& service, std::string_view index_bytes,
                   const SigningKey& key = test_signing_key());

// Lowercase hex SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);

class Catalogue {
  public:
    Index index{1, 1, {}};
    // Archive file path -> bytes, served by publish().
    std::map<std::string, std::string> archives;

    Product& add_product(std::string id, std::string name, Kind kind = Kind::plugin);
    Product& product(std::string_view id);

    // Adds a version (channel release) with one build for `platform` whose archive is `archive`.
    Version& add_version(std::string_view id, std::string version, std::string archive,
                         std::vector<std::string> formats = {}, std::string platform = {},
                         std::string file = {});
    // Adds a part to the last build of the product's last version.
    Part& add_part(std::string_view id, std::optional<std::string> format, std::string archive,
                   std::string file = {});

    std::string json() const { return index_json(index); }
    // Puts every archive, index.json and index.sig on the service.
    void publish(LoopbackService& service, const SigningKey& key = test_signing_key()) const;
};

}  // namespace vantry::testing
