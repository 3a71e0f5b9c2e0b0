/*
 * Parses a byte text into a tree of Values, each carrying the positions where it starts and ends,
 * and formats read errors. Parser keeps one cursor i_ over the input plus the current line number
 * and the offset where that line begins, and every position is derived from those three. document
 * drives a recursive descent: parse_value dispatches on the first byte to the word, string,
 * number, array and object readers, each leaving the cursor just after what it consumed. An error
 * returns at once as a ReadError placed at the byte under the cursor or at the last byte consumed.
 */
#include "json/value.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "utf8.hpp"

namespace vantry::json {

std::string ReadError::text() const {
    if (at.line == 0) return description;
    return fmt::format("{} at line {} column {}", description, at.line, at.column);
}

bool Integer::fits_i64() const {
    // A negative value may reach a magnitude one past the i64 maximum, because the i64 minimum is
    // -9223372036854775808.
    if (!negative) return magnitude <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    return magnitude <= std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1;
}

std::int64_t Integer::as_i64() const {
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // Two's complement negation of the magnitude; exact for the minimum too.
    return static_cast<std::int64_t>(~magnitude + 1);
}

std::string Integer::text() const {
    return negative ? fmt::format("-{}", magnitude) : fmt::format("{}", magnitude);
}

namespace {

// Deep nesting is refused rather than risking the stack on outside input.
constexpr int max_depth = 128;

class Parser {
  public:
    explicit Parser(std::string_view bytes) : s_(bytes) {}

    Read<Value> document() {
        skip_white();
        auto value = parse_value(0);
        if (!value) return value;
        skip_white();
        // Only whitespace may follow the single top-level value.
        if (i_ < s_.size()) return fail_here("trailing characters");
        return value;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::uint32_t line_ = 1;
    // Columns count bytes from this offset, so a multi-byte character advances the column by its
    // byte length.
    std::size_t line_start_ = 0;  // offset of the first byte of the current line

    // Position of the byte at offset `at` (which lies on the current line).
    Position pos_of(std::size_t at) const {
        // The byte at offset line_start_ is column 1.
        return {line_, static_cast<std::uint32_t>(at - line_start_ + 1)};
    }
    // The last byte consumed (column 0 when none on this line).
    Position last() const { return {line_, static_cast<std::uint32_t>(i_ - line_start_)}; }

    std::unexpected<ReadError> fail_at(std::string description, Position at) const {
        return std::unexpected(ReadError{std::move(description), at});
    }
    // At the byte under the cursor.
    std::unexpected<ReadError> fail_here(std::string description) const {
        return fail_at(std::move(description), pos_of(i_));
    }
    // The input ended: at the last byte read.
    std::unexpected<ReadError> fail_eof(std::string description) const {
        return fail_at(std::move(description), last());
    }

    bool at_end() const { return i_ >= s_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(s_[i_]); }

    // Newlines are counted only here: a raw control byte inside a string is an error, so
    // whitespace is the only place a newline can be consumed and line_ stays accurate.
    void skip_white() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (c == '\n') {
                ++i_;
                ++line_;
                line_start_ = i_;
            } else {
                break;
            }
        }
    }

    Read<Value> parse_value(int depth) {
        // Dispatch looks at the first byte alone; a bad word such as "nulx" is caught inside
        // parse_word.
        if (at_end()) return fail_eof("EOF while parsing a value");
        switch (peek()) {
            case 'n':
                return parse_word("null", Value::Null{});
            case 't':
                return parse_word("true", true);
            case 'f':
                return parse_word("false", false);
            case '"': {
                // The string's Value spans from its opening quote to its closing quote.
                Position start = pos_of(i_);
                auto text = parse_string();
                if (!text) return std::unexpected(std::move(text.error()));
                return Value(std::move(*text), start, last());
            }
            case '[':
                return parse_array(depth + 1);
            case '{':
                return parse_object(depth + 1);
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number();
                return fail_here("expected value");
        }
    }

    Read<Value> parse_word(std::string_view word, Value::Data data) {
        Position start = pos_of(i_);
        for (char c : word) {
            if (at_end()) return fail_eof("EOF while parsing a value");
            // A mismatch is reported at the differing byte: for "nul!" at the '!'.
            if (s_[i_] != c) return fail_here("expected ident");
            ++i_;
        }
        return Value(std::move(data), start, last());
    }

    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

    Read<Value> parse_number() {
        std::size_t begin = i_;
        Position start = pos_of(i_);
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++i_;
        }
        if (at_end()) return fail_eof("EOF while parsing a value");
        // A digit must follow the minus sign: "-x" fails at the 'x'.
        if (!is_digit(peek())) return fail_here("invalid number");
        bool overflow = false;
        std::uint64_t magnitude = 0;
        if (peek() == '0') {
            ++i_;
            // A leading zero may not be followed by more digits: "01" fails at the '1'.
            if (!at_end() && is_digit(peek())) return fail_here("invalid number");
        } else {
            while (!at_end() && is_digit(peek())) {
                unsigned digit = peek() - '0';
                // Guards magnitude * 10 + digit against wrapping: for 18446744073709551616 the
                // last step has magnitude 1844674407370955161 above (max - 6) / 10 =
                // 1844674407370955160, so overflow is set, while a last digit 5 still fits. Digits
                // keep being consumed after overflow so the whole number is read.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
                ++i_;
            }
        }
        bool fraction_or_exponent = false;
        if (!at_end() && peek() == '.') {
            fraction_or_exponent = true;
            ++i_;
            if (at_end()) return fail_eof("EOF while parsing a value");
            if (!is_digit(peek())) return fail_here("invalid number");
            while (!at_end() && is_digit(peek())) ++i_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            fraction_or_exponent = true;
            ++i_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            if (at_end()) return fail_eof("EOF while parsing a value");
            if (!is_digit(peek())) return fail_here("invalid number");
            while (!at_end() && is_digit(peek())) ++i_;
        }
        Position end = last();
        if (!fraction_or_exponent && !overflow) {
            // "-0" is stored as a non-negative zero.
            Integer n{negative && magnitude != 0, magnitude};
            // An integer that fits neither 64-bit range, or that overflowed, continues below as a
            // double.
            if (n.fits_u64() || n.fits_i64()) return Value(n, start, end);
        }
        // Everything else is floating point, integers beyond every 64-bit range included.
        std::string text(s_.substr(begin, i_ - begin));
        // errno is reset because strtod sets it only on a range error; only overflow to infinity
        // is refused, so an underflow such as 1e-400 keeps the tiny or zero result.
        errno = 0;
        double d = std::strtod(text.c_str(), nullptr);
        if (errno == ERANGE && (d == HUGE_VAL || d == -HUGE_VAL))
            return fail_at("number out of range", end);
        return Value(d, start, end);
    }

    // Reads four hex digits after "\u".
    Read<std::uint32_t> parse_hex4() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return fail_eof("EOF while parsing a string");
            unsigned char c = peek();
            std::uint32_t d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return fail_here("invalid escape");
            // The digits "00e9" accumulate to 0xE9; a non-hex byte fails at that byte.
            v = v * 16 + d;
            ++i_;
        }
        return v;
    }

    // Length of the valid UTF-8 sequence at i_ (lead byte >= 0x80), or 0 when it is invalid.
    std::size_t utf8_length() const {
        unsigned char c = peek();
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds for the second byte
        // Lead bytes 0x80 to 0xC1 and those above 0xF4 reach the else branch and give 0.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            // Narrowing the second byte's range is enough: E0 with a second byte below 0xA0 would
            // be overlong, ED with one above 0x9F would encode a surrogate.
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return 0;
        }
        // A sequence cut off by the end of input is invalid; nothing is read past the end.
        if (i_ + n > s_.size()) return 0;
        for (std::size_t k = 1; k < n; ++k) {
            auto b = static_cast<unsigned char>(s_[i_ + k]);
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
        }
        return n;
    }

    // The cursor is on the opening quote; leaves it after the closing quote.
    Read<std::string> parse_string() {
        ++i_;
        std::string out;
        for (;;) {
            // Copy the plain run in one go.
            std::size_t run = i_;
            while (i_ < s_.size()) {
                unsigned char c = peek();
                // Quote, backslash, control and non-ASCII bytes end the run; everything else is
                // copied with one append.
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++i_;
            }
            out.append(s_.data() + run, i_ - run);
            if (at_end()) return fail_eof("EOF while parsing a string");
            unsigned char c = peek();
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c < 0x20)
                return fail_here(
                    "control character (\\u0000-\\u001F) found while parsing a string");
            // A valid sequence is copied as is; an invalid one is an error at its lead byte.
            if (c >= 0x80) {
                std::size_t n = utf8_length();
                if (n == 0) return fail_here("invalid unicode code point");
                out.append(s_.data() + i_, n);
                i_ += n;
                continue;
            }
            // A backslash.
            ++i_;
            if (at_end()) return fail_eof("EOF while parsing a string");
            char e = s_[i_];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    ++i_;
                    auto cp = parse_hex4();
                    if (!cp) return std::unexpected(std::move(cp.error()));
                    std::uint32_t code = *cp;
                    // A trailing surrogate stands only after a leading one, which reads it below.
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return fail_at("lone trailing surrogate in hex escape", last());
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        // A leading surrogate needs the escape of a trailing one right after it.
                        if (at_end() || (peek() == '\\' && i_ + 1 == s_.size())) {
                            i_ = s_.size();
                            return fail_eof("EOF while parsing a string");
                        }
                        if (s_.substr(i_, 2) != "\\u")
                            return fail_here("lone leading surrogate in hex escape");
                        i_ += 2;
                        auto low = parse_hex4();
                        if (!low) return std::unexpected(std::move(low.error()));
                        if (*low < 0xDC00 || *low > 0xDFFF)
                            return fail_at("lone leading surrogate in hex escape", last());
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append_utf8(out, code);
                    // parse_hex4 has already moved past the digits, so this skips the ++i_ below
                    // that the one-character escapes need.
                    continue;
                }
                default:
                    return fail_here("invalid escape");
            }
            ++i_;
        }
    }

    Read<Value> parse_array(int depth) {
        // Checked before the bracket is consumed, so the error points at the bracket.
        if (depth > max_depth) return fail_here("recursion limit exceeded");
        Position start = pos_of(i_);
        ++i_;
        Value::Array items;
        skip_white();
        if (at_end()) return fail_eof("EOF while parsing a list");
        if (peek() == ']') {
            ++i_;
            return Value(std::move(items), start, last());
        }
        for (;;) {
            auto item = parse_value(depth);
            if (!item) return item;
            items.push_back(std::move(*item));
            skip_white();
            if (at_end()) return fail_eof("EOF while parsing a list");
            if (peek() == ']') {
                ++i_;
                return Value(std::move(items), start, last());
            }
            if (peek() != ',') return fail_here("expected `,` or `]`");
            ++i_;
            skip_white();
            if (at_end()) return fail_eof("EOF while parsing a value");
            // A comma must be followed by a value: "[1,]" is refused at the ']'.
            if (peek() == ']') return fail_here("trailing comma");
        }
    }

    Read<Value> parse_object(int depth) {
        if (depth > max_depth) return fail_here("recursion limit exceeded");
        Position start = pos_of(i_);
        ++i_;
        Value::Object members;
        skip_white();
        if (at_end()) return fail_eof("EOF while parsing an object");
        if (peek() == '}') {
            ++i_;
            return Value(std::move(members), start, last());
        }
        for (;;) {
            // Both ways into this point have ruled out end of input, so peek is valid here.
            if (peek() != '"') return fail_here("key must be a string");
            auto key = parse_string();
            if (!key) return std::unexpected(std::move(key.error()));
            // Taken right after parse_string, so it is the key's closing quote; Fields::read
            // reports duplicate fields there.
            Position key_end = last();
            skip_white();
            if (at_end()) return fail_eof("EOF while parsing an object");
            if (peek() != ':') return fail_here("expected `:`");
            ++i_;
            skip_white();
            auto value = parse_value(depth);
            if (!value) return value;
            // Members keep document order and repeated keys are not merged here; each reader
            // decides what a repeated key means.
            members.push_back(Member{std::move(*key), key_end, std::move(*value)});
            skip_white();
            if (at_end()) return fail_eof("EOF while parsing an object");
            if (peek() == '}') {
                ++i_;
                return Value(std::move(members), start, last());
            }
            if (peek() != ',') return fail_here("expected `,` or `}`");
            ++i_;
            skip_white();
            if (at_end()) return fail_eof("EOF while parsing a value");
            // As in arrays, "{\"a\":1,}" is refused at the '}'.
            if (peek() == '}') return fail_here("trailing comma");
        }
    }
};

}  // namespace

Read<Value> parse(std::string_view bytes) {
    return Parser(bytes).document();
}

}  // namespace vantry::json
