#pragma once

// The records of the signed product index: index.json (Index) and index.sig (Signature).
//
//   json::Read<Index> index = parse_index_json(bytes);  // reading rules only; no validation
//
// Nothing outside index/ should parse these files: read_index (index/read_index.hpp) verifies
// the signature before it lets parse_index_json near the bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace vantry {

// Words other than the known ones read as `other`.
enum class Kind { plugin, app, tool, content, vantry, other };
enum class Channel { beta, release, other };

// One further archive of a build.
struct Part {
    std::optional<std::string> format;  // "clap"/"vst3"; none: belongs to every format
    std::string file;                   // relative to the service's base address
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t installed = 0;
};

struct Build {
    std::string platform;  // "windows-x64", "any", ...
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
    std::string commit;
    std::vector<std::string> formats;
    std::vector<Part> parts;  // when not empty, installed from these instead of `file`
    std::uint64_t installed = 0;
};

struct Version {
    std::string version;
    Channel channel = Channel::other;
    std::int64_t released = 0;  // Unix seconds
    std::vector<Build> builds;
};

struct Product {
    std::string id;
    std::string name;
    Kind kind = Kind::other;
    std::vector<Version> versions;
    std::optional<std::string> folder;
    std::vector<std::string> serves;
    std::optional<std::string> category;
    std::optional<std::string> summary;
};

struct Index {
    std::uint32_t format = 0;
    std::uint64_t sequence = 0;
    std::vector<Product> products;
};

struct Signature {
    std::string key;        // base64 of the 32-byte public key
    std::string signature;  // base64 of the 64-byte signature
};

// The word of a kind or channel as the index writes it ("plugin", "release", "other").
std::string_view kind_word(Kind kind);
std::string_view channel_word(Channel channel);

json::Read<Index> parse_index_json(std::string_view bytes);
json::Read<Signature> parse_signature_json(std::string_view bytes);

// The records' JSON readers, for code that reads them inside other documents.
template <>
struct json::Reader<Kind> {
    static json::Read<Kind> read(const json::Value& v);
};
template <>
struct json::Reader<Channel> {
    static json::Read<Channel> read(const json::Value& v);
};
template <>
struct json::Reader<Part> {
    static json::Read<Part> read(const json::Value& v);
};
template <>
struct json::Reader<Build> {
    static json::Read<Build> read(const json::Value& v);
};
template <>
struct json::Reader<Version> {
    static json::Read<Version> read(const json::Value& v);
};
template <>
struct json::Reader<Product> {
    static json::Read<Product> read(const json::Value& v);
};
template <>
struct json::Reader<Index> {
    static json::Read<Index> read(const json::Value& v);
};
template <>
struct json::Reader<Signature> {
    static json::Read<Signature> read(const json::Value& v);
};

}  // namespace vantry
