/*
 * Maps Kind and Channel to the words the index writes and back, and reads each record of
 * index.json and index.sig from a json::Value. Each record reader starts from a default-built
 * record and hands json::Fields every member under its key, as required or optional. It then runs
 * f.read(v) once and lets finish return the filled record or the read's error. parse_index_json
 * and parse_signature_json read a whole document into an Index or a Signature and check nothing
 * beyond these reading rules.
 */
#include "index/records.hpp"

namespace vantry {

std::string_view kind_word(Kind kind) {
    switch (kind) {
        case Kind::plugin:
            return "plugin";
        case Kind::app:
            return "app";
        case Kind::tool:
            return "tool";
        case Kind::content:
            return "content";
        case Kind::vantry:
            return "vantry";
        case Kind::other:
            // other has no word of its own here; it falls out of the switch and returns "other".
            break;
    }
    return "other";
}

std::string_view channel_word(Channel channel) {
    switch (channel) {
        case Channel::beta:
            return "beta";
        case Channel::release:
            return "release";
        case Channel::other:
            break;
    }
    return "other";
}

// Only a non-string is an error. Matching is exact and case-sensitive, and any other word, "other"
// and "Plugin" included, reads as Kind::other, so an index with unknown kinds still reads.
json::Read<Kind> json::Reader<Kind>::read(const json::Value& v) {
    const std::string* word = v.string();
    if (!word) return std::unexpected(json::invalid_type(v, "a string"));
    for (Kind k : {Kind::plugin, Kind::app, Kind::tool, Kind::content, Kind::vantry})
        if (*word == kind_word(k)) return k;
    return Kind::other;
}

// Same rule as for Kind: only "beta" and "release" match, and any other word is Channel::other.
json::Read<Channel> json::Reader<Channel>::read(const json::Value& v) {
    const std::string* word = v.string();
    if (!word) return std::unexpected(json::invalid_type(v, "a string"));
    for (Channel c : {Channel::beta, Channel::release})
        if (*word == channel_word(c)) return c;
    return Channel::other;
}

namespace {

// Moves the record out only when ok holds; on failure the partly filled record is dropped and the
// error is moved on.
template <class T>
json::Read<T> finish(json::Read<void> ok, T&& record) {
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::move(record);
}

}  // namespace

json::Read<Part> json::Reader<Part>::read(const json::Value& v) {
    Part p;
    json::Fields f("struct Part");
    f.optional("format", p.format);
    f.required("file", p.file);
    f.required("size", p.size);
    f.required("sha256", p.sha256);
    f.optional("installed", p.installed);
    return finish(f.read(v), std::move(p));
}

json::Read<Build> json::Reader<Build>::read(const json::Value& v) {
    Build b;
    json::Fields f("struct Build");
    f.required("platform", b.platform);
    f.required("file", b.file);
    f.required("size", b.size);
    f.required("sha256", b.sha256);
    f.required("commit", b.commit);
    f.optional("formats", b.formats);
    f.optional("parts", b.parts);
    f.optional("installed", b.installed);
    return finish(f.read(v), std::move(b));
}

json::Read<Version> json::Reader<Version>::read(const json::Value& v) {
    Version r;
    json::Fields f("struct Version");
    f.required("version", r.version);
    f.required("channel", r.channel);
    f.optional("released", r.released);
    f.required("builds", r.builds);
    return finish(f.read(v), std::move(r));
}

json::Read<Product> json::Reader<Product>::read(const json::Value& v) {
    Product p;
    json::Fields f("struct Product");
    f.required("id", p.id);
    f.required("name", p.name);
    f.required("kind", p.kind);
    f.required("versions", p.versions);
    f.optional("folder", p.folder);
    f.optional("serves", p.serves);
    f.optional("category", p.category);
    f.optional("summary", p.summary);
    return finish(f.read(v), std::move(p));
}

// Format and sequence are taken as they stand; format 1 is checked later by validate_index, and
// sequence order by read_index.
json::Read<Index> json::Reader<Index>::read(const json::Value& v) {
    Index i;
    json::Fields f("struct Index");
    f.required("format", i.format);
    f.required("sequence", i.sequence);
    f.required("products", i.products);
    return finish(f.read(v), std::move(i));
}

json::Read<Signature> json::Reader<Signature>::read(const json::Value& v) {
    Signature s;
    json::Fields f("struct Signature");
    f.required("key", s.key);
    f.required("signature", s.signature);
    return finish(f.read(v), std::move(s));
}

json::Read<Index> parse_index_json(std::string_view bytes) {
    return json::read_document<Index>(bytes);
}

json::Read<Signature> parse_signature_json(std::string_view bytes) {
    return json::read_document<Signature>(bytes);
}

}  // namespace vantry
