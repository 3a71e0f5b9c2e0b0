/*
 * Builds the messages and positions of typed-read errors and reads scalars and records out of
 * parsed JSON values. unexpected_text names the found value, spelling doubles through float_text
 * in plain decimals, and stop_position chooses where the error points; invalid_type, invalid_value
 * and error_at pair the two. The scalar readers test the value's kind first and its range second,
 * so a wrong kind is "invalid type" and an out-of-range integer "invalid value". Fields::read
 * matches members to registered fields, then checks required ones.
 */
#include "json/record.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/quote.hpp"

namespace vantry::json {

namespace {

// A double as plain decimal digits, never in exponent form, with ".0" when it has no fraction:
// 1e3 reads "1000.0", 1.5 "1.5", 1.8446744073709552e19 "18446744073709552000.0".
std::string float_text(double d) {
    // Infinities and NaN have no digit form and keep their formatted text.
    if (!std::isfinite(d)) return fmt::format("{}", d);
    std::string shortest = fmt::format("{}", d);  // shortest text that reads back the same
    std::string sign;
    if (!shortest.empty() && shortest[0] == '-') {
        sign = "-";
        shortest.erase(0, 1);
    }
    std::string digits;
    int point = 0;  // position of the decimal point within `digits`
    // Splits a text such as 1.5e-05 into mantissa "1.5" and exponent -5; digits become "15" with
    // the point after one digit, and adding the exponent moves it to -4.
    auto e = shortest.find('e');
    std::string mantissa = shortest.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::atoi(shortest.c_str() + e + 1);
    auto dot = mantissa.find('.');
    if (dot == std::string::npos) {
        digits = mantissa;
        point = static_cast<int>(digits.size());
    } else {
        digits = mantissa.substr(0, dot) + mantissa.substr(dot + 1);
        point = static_cast<int>(dot);
    }
    point += exponent;
    // A point left of every digit is padded with leading zeros: "15" at -4 becomes "000015" with
    // the point at 0, giving "0.000015".
    if (point <= 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    // A point past the digits pads trailing zeros: "18446744073709552" with point 20 gains three
    // zeros and an empty fraction.
    if (point >= static_cast<int>(digits.size()))
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    std::string fraction = digits.substr(static_cast<std::size_t>(point));
    while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
    if (whole.empty()) whole = "0";
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty()) fraction = "0";
    return sign + whole + "." + fraction;
}

}  // namespace

std::string unexpected_text(const Value& found) {
    // Each kind is tried in turn; a value matching none of these checks is named "map".
    if (found.is_null()) return "null";
    if (auto b = found.boolean()) return fmt::format("boolean `{}`", *b);
    if (auto n = found.integer()) return fmt::format("integer `{}`", n->text());
    if (auto d = found.floating()) return fmt::format("floating point `{}`", float_text(*d));
    if (auto s = found.string()) return "string " + quoted_form(*s);
    if (found.array()) return "sequence";
    return "map";
}

Position stop_position(const Value& v) {
    return v.array() || v.object() ? v.start() : v.end();
}

ReadError invalid_type(const Value& found, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", unexpected_text(found), expected),
            stop_position(found)};
}

ReadError invalid_value(const Value& found, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", unexpected_text(found), expected),
            stop_position(found)};
}

ReadError error_at(const Value& v, std::string description) {
    return {std::move(description), stop_position(v)};
}

Read<std::string> Reader<std::string>::read(const Value& v) {
    if (auto s = v.string()) return *s;
    return std::unexpected(invalid_type(v, "a string"));
}

Read<std::filesystem::path> Reader<std::filesystem::path>::read(const Value& v) {
    auto s = v.string();
    if (!s) return std::unexpected(invalid_type(v, "a string"));
    // From UTF-8 explicitly: a narrow string would be taken in the ANSI code page on Windows.
    return std::filesystem::path(std::u8string(s->begin(), s->end()));
}

Read<bool> Reader<bool>::read(const Value& v) {
    if (auto b = v.boolean()) return *b;
    return std::unexpected(invalid_type(v, "a boolean"));
}

Read<std::uint32_t> Reader<std::uint32_t>::read(const Value& v) {
    auto n = v.integer();
    if (!n) return std::unexpected(invalid_type(v, "u32"));
    // fits_u64 is checked before as_u64, so a negative integer or one above 4294967295 gives
    // "invalid value" instead of a wrapped number.
    if (!n->fits_u64() || n->as_u64() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(invalid_value(v, "u32"));
    return static_cast<std::uint32_t>(n->as_u64());
}

Read<std::uint64_t> Reader<std::uint64_t>::read(const Value& v) {
    auto n = v.integer();
    if (!n) return std::unexpected(invalid_type(v, "u64"));
    if (!n->fits_u64()) return std::unexpected(invalid_value(v, "u64"));
    return n->as_u64();
}

Read<std::int64_t> Reader<std::int64_t>::read(const Value& v) {
    auto n = v.integer();
    if (!n) return std::unexpected(invalid_type(v, "i64"));
    if (!n->fits_i64()) return std::unexpected(invalid_value(v, "i64"));
    return n->as_i64();
}

Fields& Fields::add(std::string_view key, bool required, ReadInto read, void* out) {
    // fields_ holds 16 entries; registering a seventeenth ends the program instead of silently
    // dropping the field.
    if (count_ == fields_.size()) std::abort();  // a record type with too many fields: a bug
    fields_[count_++] = Field{key, required, false, read, out};
    return *this;
}

Read<void> Fields::read(const Value& object) {
    const Value::Object* members = object.object();
    if (!members) return std::unexpected(invalid_type(object, record_));
    // Each member's key is searched linearly through the registered fields, at most 16 comparisons
    // per member.
    for (const Member& m : *members) {
        Field* field = nullptr;
        for (std::size_t k = 0; k < count_; ++k) {
            if (fields_[k].key == m.key) {
                field = &fields_[k];
                break;
            }
        }
        if (!field) continue;  // unknown keys are skipped
        // seen flags are never cleared, so one Fields reads one object; reading again would report
        // any field already seen as a duplicate.
        if (field->seen)
            return std::unexpected(
                ReadError{fmt::format("duplicate field `{}`", m.key), m.key_end});
        field->seen = true;
        // The target is written as soon as its member is read, which is why an error leaves
        // earlier targets filled.
        if (auto ok = field->read(m.value, field->out); !ok) return ok;
    }
    // Runs only after every member, in declared order, so the first required field not seen is the
    // one reported, at the object's closing brace.
    for (std::size_t k = 0; k < count_; ++k) {
        if (fields_[k].required && !fields_[k].seen)
            return std::unexpected(
                ReadError{fmt::format("missing field `{}`", fields_[k].key), object.end()});
    }
    return {};
}

}  // namespace vantry::json
