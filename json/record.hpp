#pragma once

// Typed reading of JSON records, shared by the index, the state file, feedback.json and the
// service's answers.
//
//   struct Build { std::string platform; std::uint64_t size = 0; std::vector<Part> parts; };
//
//   template <> struct json::Reader<Build> {       // in namespace vantry
//       static json::Read<Build> read(const json::Value& v) {
//           Build b;
//           json::Fields f("struct Build");          // the record's name in type errors
//           f.required("platform", b.platform);
//           f.required("size", b.size);
//           f.optional("parts", b.parts);           // absent: keeps its default
//           if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
//           return b;
//       }
//   };
//
//   json::Read<Build> b = json::read_document<Build>(bytes);   // parse + read, one error
//   std::string why = b.error().text();                        // "... at line 1 column 9"
//
// Fields::read walks the object's members in document order: a known key is read by its field's
// type, an unknown key is skipped, a known key seen twice is "duplicate field `k`"; at the end
// the first required field missing in declared order is "missing field `k`".
//
// Built-in Reader<T>: std::string ("a string"), bool ("a boolean"), std::uint32_t ("u32"),
// std::uint64_t ("u64"), std::int64_t ("i64"), std::filesystem::path (a UTF-8 string),
// std::optional<T> (null is none), std::vector<T> ("a sequence"; null refused),
// std::map<std::string, T> ("a map"; a repeated key keeps the later value) and Value (as is).
// Integers must be written without fraction or exponent: 1.0 and 1e3 are "invalid type:
// floating point `1.0`, expected u64"; -1 for u64 is "invalid value: integer `-1`, expected u64".
//
// Error positions: a wrong scalar is reported at its last byte, a wrong array or object at its
// opening bracket, a duplicate key at the key's closing quote, a missing field at the object's
// closing brace: each the point where a streaming reader would have stopped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace vantry::json {

// What a value is, as "invalid type" messages name it: "integer `5`", "floating point `1.0`",
// "boolean `true`", "string \"a\"", "null", "sequence" or "map".
std::string unexpected_text(const Value& found);

// Where a streaming reader stops on this value (see above).
Position stop_position(const Value& v);

// "invalid type: {found}, expected {expected}" at the value.
ReadError invalid_type(const Value& found, std::string_view expected);
// "invalid value: {found}, expected {expected}" at the value.
ReadError invalid_value(const Value& found, std::string_view expected);
// Any other description at the value, e.g. "unknown variant `x`, expected `a` or `b`".
ReadError error_at(const Value& v, std::string description);

template <class T>
struct Reader;  // static Read<T> read(const Value&)

template <>
struct Reader<Value> {
    static Read<Value> read(const Value& v) { return v; }
};
template <>
struct Reader<std::string> {
    static Read<std::string> read(const Value& v);
};
template <>
struct Reader<std::filesystem::path> {
    static Read<std::filesystem::path> read(const Value& v);
};
template <>
struct Reader<bool> {
    static Read<bool> read(const Value& v);
};
template <>
struct Reader<std::uint32_t> {
    static Read<std::uint32_t> read(const Value& v);
};
template <>
struct Reader<std::uint64_t> {
    static Read<std::uint64_t> read(const Value& v);
};
template <>
struct Reader<std::int64_t> {
    static Read<std::int64_t> read(const Value& v);
};

template <class T>
struct Reader<std::optional<T>> {
    static Read<std::optional<T>> read(const Value& v) {
        if (v.is_null()) return std::optional<T>();
        auto inner = Reader<T>::read(v);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return std::optional<T>(std::move(*inner));
    }
};

template <class T>
struct Reader<std::vector<T>> {
    static Read<std::vector<T>> read(const Value& v) {
        const Value::Array* items = v.array();
        if (!items) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(items->size());
        for (const Value& item : *items) {
            auto element = Reader<T>::read(item);
            if (!element) return std::unexpected(std::move(element.error()));
            out.push_back(std::move(*element));
        }
        return out;
    }
};

template <class T>
struct Reader<std::map<std::string, T>> {
    static Read<std::map<std::string, T>> read(const Value& v) {
        const Value::Object* members = v.object();
        if (!members) return std::unexpected(invalid_type(v, "a map"));
        std::map<std::string, T> out;
        for (const Member& m : *members) {
            auto element = Reader<T>::read(m.value);
            if (!element) return std::unexpected(std::move(element.error()));
            out.insert_or_assign(m.key, std::move(*element));
        }
        return out;
    }
};

// The fields of one record; see the top of this file.
class Fields {
  public:
    // `record` names the record in a type error ("struct Product"); it must outlive the Fields.
    explicit Fields(std::string_view record) : record_(record) {}

    // A field that must be present. Keys must outlive the Fields (literals do).
    template <class T>
    Fields& required(std::string_view key, T& out) {
        return add(key, true, &assign<T>, &out);
    }
    // A field that may be absent; it then keeps the value `out` already holds.
    template <class T>
    Fields& optional(std::string_view key, T& out) {
        return add(key, false, &assign<T>, &out);
    }

    // Reads the object into the fields' targets. On error the targets are partly filled.
    Read<void> read(const Value& object);

  private:
    using ReadInto = Read<void> (*)(const Value&, void*);
    struct Field {
        std::string_view key;
        bool required = false;
        bool seen = false;
        ReadInto read = nullptr;
        void* out = nullptr;
    };

    template <class T>
    static Read<void> assign(const Value& v, void* out) {
        auto r = Reader<T>::read(v);
        if (!r) return std::unexpected(std::move(r.error()));
        *static_cast<T*>(out) = std::move(*r);
        return {};
    }

    Fields& add(std::string_view key, bool required, ReadInto read, void* out);

    std::string_view record_;
    std::array<Field, 16> fields_{};
    std::size_t count_ = 0;
};

// Parses the bytes as one JSON value and reads it as a T.
template <class T>
Read<T> read_document(std::string_view bytes) {
    auto value = parse(bytes);
    if (!value) return std::unexpected(std::move(value.error()));
    return Reader<T>::read(*value);
}

}  // namespace vantry::json
