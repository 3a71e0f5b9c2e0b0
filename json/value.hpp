#pragma once

// The strict JSON reader: bytes in, one positioned value tree out.
//
//   auto doc = json::parse(bytes);           // json::Read<json::Value>
//   if (!doc) return doc.error().text();     // "expected `:` at line 3 column 9"
//   if (auto* n = doc->integer()) ...        // exact integers, told apart from fractions
//
// Rules: RFC 8259 text in UTF-8; only space, tab, LF and CR around the value; no byte-order mark;
// strings must be valid UTF-8 (escapes resolved, lone surrogates refused); anything after the
// value is "trailing characters". Integers (no fraction, no exponent) inside the u64 or i64 range
// keep their exact value; every other number is floating point. Objects keep their members in
// document order, duplicates included: the record layer (json/record.hpp) decides about them.
//
// Positions: lines count from 1, columns count bytes within the line from 1. An error is
// reported where a streaming reader stops: at the byte that broke the syntax, or at the last byte
// read when the input ended early (column 0 for an empty input).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantry::json {

struct Position {
    std::uint32_t line = 0;  // 0: no position
    std::uint32_t column = 0;
};

// A reader error: the description and where reading stopped.
struct ReadError {
    std::string description;
    Position at;

    // The description, then " at line {} column {}" when the error has a position.
    std::string text() const;
};

template <class T>
using Read = std::expected<T, ReadError>;

// An integer written without fraction or exponent, in the range of u64 or i64.
struct Integer {
    bool negative = false;        // true only for values below zero
    std::uint64_t magnitude = 0;  // the absolute value

    bool fits_u64() const { return !negative; }
    bool fits_i64() const;
    std::uint64_t as_u64() const { return magnitude; }  // valid when fits_u64()
    std::int64_t as_i64() const;                        // valid when fits_i64()
    std::string text() const;                           // decimal, with '-' when negative
};

class Value;
struct Member;

class Value {
  public:
    struct Null {};
    using Array = std::vector<Value>;
    using Object = std::vector<Member>;  // in document order
    using Data = std::variant<Null, bool, Integer, double, std::string, Array, Object>;

    Value() = default;
    Value(Data data, Position start, Position end)
        : data_(std::move(data)), start_(start), end_(end) {}

    bool is_null() const { return std::holds_alternative<Null>(data_); }
    const bool* boolean() const { return std::get_if<bool>(&data_); }
    const Integer* integer() const { return std::get_if<Integer>(&data_); }
    const double* floating() const { return std::get_if<double>(&data_); }
    const std::string* string() const { return std::get_if<std::string>(&data_); }
    const Array* array() const { return std::get_if<Array>(&data_); }
    const Object* object() const { return std::get_if<Object>(&data_); }
    std::string* string() { return std::get_if<std::string>(&data_); }
    Array* array() { return std::get_if<Array>(&data_); }
    Object* object() { return std::get_if<Object>(&data_); }

    // First byte of the value; last byte of the value (closing bracket of a container).
    Position start() const { return start_; }
    Position end() const { return end_; }

    const Data& data() const { return data_; }

  private:
    Data data_;
    Position start_;
    Position end_;
};

// One member of an object.
struct Member {
    std::string key;
    Position key_end;  // the key's closing quote
    Value value;
};

// Reads exactly one JSON value from the bytes, by the rules above.
Read<Value> parse(std::string_view bytes);

}  // namespace vantry::json
