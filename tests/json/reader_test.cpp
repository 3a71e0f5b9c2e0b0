/*
 * Tests reading JSON into a C++ record through a json::Reader specialization, and also the value
 * parser and the quoting helpers. Sample's reader binds each member to a key through json::Fields.
 * json::read_document parses the bytes and hands the value to that reader. error_of turns each
 * result into its exact error text, so cases can compare messages, including the 1-based line and
 * column that each failure reports. Further tests check map targets, the parser's depth limit and
 * integer handling, and how quoted_form and quoted_option render text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/quote.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace vantry {

namespace {

// Record under test: name and size must be present, and every other member keeps these initial
// values when its key is absent.
struct Sample {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t format = 0;
    std::int64_t released = 0;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    bool flag = false;
};

}  // namespace

template <>
struct json::Reader<Sample> {
    // Fields takes the members by reference, so a successful f.read(v) leaves them filled in s.
    // The label "struct Sample" appears in the error for input that is not an object, as in the
    // `[1, 2]` case below.
    static json::Read<Sample> read(const json::Value& v) {
        Sample s;
        json::Fields f("struct Sample");
        f.required("name", s.name);
        f.required("size", s.size);
        f.optional("format", s.format);
        f.optional("released", s.released);
        f.optional("note", s.note);
        f.optional("tags", s.tags);
        f.optional("flag", s.flag);
        // On failure the partly filled s is dropped and only the error is passed on.
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return s;
    }
};

namespace {

// A document that reads returns "(read)", which never equals an expected error text, so an
// unexpected success fails the comparison.
std::string error_of(std::string_view bytes) {
    auto r = json::read_document<Sample>(bytes);
    return r ? std::string("(read)") : r.error().text();
}

TEST(JsonRecord, ReadsFieldsAndDefaults) {
    // Covers unknown keys skipped even when nested, key order not mattering, surrounding
    // whitespace including CR LF, an escaped surrogate pair becoming one four-byte UTF-8 sequence,
    // and both integer extremes.
    auto s = json::read_document<Sample>(
        " {\"size\": 18446744073709551615, \"x\": {\"deep\": [1, {\"a\": null}]},\n"
        "  \"name\": \"a\\u00e9\\ud83c\\udfb5\\n\", \"released\": -9223372036854775808}\r\n");
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->name, "a\xc3\xa9\xf0\x9f\x8e\xb5\n");
    EXPECT_EQ(s->size, UINT64_MAX);
    EXPECT_EQ(s->released, INT64_MIN);
    EXPECT_EQ(s->format, 0u);
    EXPECT_EQ(s->note, std::nullopt);
    EXPECT_TRUE(s->tags.empty());
}

// Each column is 1-based and points at the last byte read when the error is seen. For example,
// `{"name": "a"}` is 13 bytes, so the missing `size` is reported at column 13, on the closing
// brace. An empty document gives column 0.
TEST(JsonRecord, FixedMessagesAndPositions) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    // A fraction or exponent makes a number floating even when it is whole, so `1e3` is shown as
    // `1000.0`. 18446744073709551616 is one past UINT64_MAX, so it is also read as floating and
    // shown as the nearest double. A value outside a narrower integer's range is an invalid value,
    // not an invalid type.
    const Case cases[] = {
        {R"({"name": "a"})", "missing field `size` at line 1 column 13"},
        {R"({"size": 1})", "missing field `name` at line 1 column 11"},
        {"{\"name\": \"a\",\n \"size\": 1, \"name\": \"b\"}",
         "duplicate field `name` at line 2 column 18"},
        {R"({"name": 5, "size": 1})",
         "invalid type: integer `5`, expected a string at line 1 column 10"},
        {R"({"name": "a", "size": 10.0})",
         "invalid type: floating point `10.0`, expected u64 at line 1 column 26"},
        {R"({"name": "a", "size": 1e3})",
         "invalid type: floating point `1000.0`, expected u64 at line 1 column 25"},
        {R"({"name": "a", "size": -1})",
         "invalid value: integer `-1`, expected u64 at line 1 column 24"},
        {R"({"name": "a", "size": 18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 42"},
        {R"({"name": "a", "size": 1, "format": 4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 45"},
        {R"({"name": "a", "size": 1, "released": 9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 56"},
        {R"({"name": "a", "size": 1, "tags": null})",
         "invalid type: null, expected a sequence at line 1 column 37"},
        {R"({"name": "a", "size": 1, "tags": [true]})",
         "invalid type: boolean `true`, expected a string at line 1 column 38"},
        {R"({"name": "a", "size": 1, "flag": "x\ty"})",
         "invalid type: string \"x\\ty\", expected a boolean at line 1 column 39"},
        {R"({"name": {}, "size": 1})", "invalid type: map, expected a string at line 1 column 10"},
        {R"({"name": "a", "size": 1, "note": []})",
         "invalid type: sequence, expected a string at line 1 column 34"},
        {R"([1, 2])", "invalid type: sequence, expected struct Sample at line 1 column 1"},
        {"{\"name\": \"a\", \"size\": 1}\n{}", "trailing characters at line 2 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {R"({"name": "a", "size": 1,})", "trailing comma at line 1 column 25"},
        {"{\"name\": \"a\xff\", \"size\": 1}", "invalid unicode code point at line 1 column 12"},
        {"{\"name\": \"a\xc0\xaf\", \"size\": 1}",
         "invalid unicode code point at line 1 column 12"},
        {"{\"name\": \"\xed\xa0\x80\", \"size\": 1}",
         "invalid unicode code point at line 1 column 11"},
        {"{\"name\": \"a\nb\", \"size\": 1}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        // Surrogates: a leading one stands only right before the escape of a trailing one.
        {R"({"name": "\ud800", "size": 1})",
         "lone leading surrogate in hex escape at line 1 column 17"},
        {R"({"name": "\ud800B", "size": 1})",
         "lone leading surrogate in hex escape at line 1 column 17"},
        {R"({"name": "\ud800\n", "size": 1})",
         "lone leading surrogate in hex escape at line 1 column 17"},
        {R"({"name": "\ud800\u0041", "size": 1})",
         "lone leading surrogate in hex escape at line 1 column 22"},
        {R"({"name": "\udc00", "size": 1})",
         "lone trailing surrogate in hex escape at line 1 column 16"},
        {R"({"name": "\udc00\ud800", "size": 1})",
         "lone trailing surrogate in hex escape at line 1 column 16"},
        {R"({"name": "\ud800\)", "EOF while parsing a string at line 1 column 17"},
        {R"({"name": "a", "size": 01})", "invalid number at line 1 column 24"},
        {"{\"name\":\f\"a\", \"size\": 1}", "expected value at line 1 column 9"},
        {R"({"name": "a" "size": 1})", "expected `,` or `}` at line 1 column 14"},
        {R"({"name": "a", "size": 1)", "EOF while parsing an object at line 1 column 23"},
    };
    // The streamed input names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.text) << c.bytes;
}

// null stands for an absent value only in the std::optional member. For a plain string it is a
// type error, reported at column 13, the last byte of `null`.
TEST(JsonRecord, NullOnlyWhereOptional) {
    auto s = json::read_document<Sample>(R"({"name": "a", "size": 0, "note": null})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->note, std::nullopt);
    EXPECT_EQ(error_of(R"({"name": null, "size": 0})"),
              "invalid type: null, expected a string at line 1 column 13");
}

// A repeated key in a record is an error, but a std::map target takes the repeated key again and
// keeps the last value, so "b" ends at 3.
TEST(JsonRecord, MapKeepsLaterDuplicate) {
    auto m =
        json::read_document<std::map<std::string, std::uint64_t>>(R"({"b": 1, "a": 2, "b": 3})");
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::map<std::string, std::uint64_t>{{"a", 2}, {"b", 3}}));
}

TEST(JsonValue, DeepNestingIsRefusedNotACrash) {
    // The input is 100000 open brackets with nothing after them. The expected error is the depth
    // limit, not end of input, so parsing stops before the brackets run out.
    std::string deep(100000, '[');
    auto v = json::parse(deep);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().description, "recursion limit exceeded");
}

TEST(JsonValue, IntegersKeepExactValues) {
    // -0 stays an integer. -9223372036854775809, one below INT64_MIN, is kept as floating, like
    // 1.5.
    auto v = json::parse("[-0, 0, 9223372036854775807, -9223372036854775809, 1.5]");
    ASSERT_TRUE(v);
    const auto& a = *v->array();
    EXPECT_TRUE(a[0].integer() && a[0].integer()->fits_u64());
    EXPECT_EQ(a[2].integer()->as_i64(), INT64_MAX);
    EXPECT_TRUE(a[3].floating());
    EXPECT_TRUE(a[4].floating());
}

TEST(JsonQuote, QuotedForm) {
    struct Case {
        const char* text;
        const char* form;
    };
    const Case cases[] = {
        {"zz.qel.", "\"zz.qel.\""},
        {"tab\there\r\n\\\"", "\"tab\\there\\r\\n\\\\\\\"\""},
        {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
        {"caf\xc3\xa9 \xe2\x86\x92", "\"caf\xc3\xa9 \xe2\x86\x92\""},
        {"e\xcc\x81", "\"e\\u{301}\""},
        {"\xc2\xa0\xe2\x80\x8b", "\"\\u{a0}\\u{200b}\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json::quoted_form(c.text), c.form) << c.text;
    EXPECT_EQ(json::quoted_form(std::string_view("a\0b", 3)), "\"a\\0b\"");
    // quoted_option prints an absent value as None and a present one as Some(...) around its
    // quoted form.
    EXPECT_EQ(json::quoted_option(std::nullopt), "None");
    EXPECT_EQ(json::quoted_option(std::string("a.b")), "Some(\"a.b\")");
}

}  // namespace

}  // namespace vantry
