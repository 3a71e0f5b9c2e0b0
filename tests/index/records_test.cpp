/*
 * Checks that parse_index_json turns index JSON text into product, version and build records,
 * filling defaults for absent fields and failing with fixed descriptions on wrong types,
 * out-of-range numbers, missing fields and wrong shapes. Each case copies sample_index, changes
 * one spot, dumps it and parses the text again. An error's description carries no position, while
 * text() adds line and column, which the text-level cases check. parse_signature_json is tested
 * the same way: it ignores unknown keys and requires a signature.
 */
#include "index/records.hpp"

#include <gtest/gtest.h>

#include "index/fixture.hpp"

namespace vantry {
namespace {

using testing::sample_index;

// Reduces any outcome to one comparable string: "(read)" on success, otherwise the bare
// description without a position.
std::string read_error(const nlohmann::ordered_json& doc) {
    auto index = parse_index_json(doc.dump());
    return index ? std::string("(read)") : index.error().description;
}

// Both helpers return references into the document, so a case's lambda edits the copy it was given
// in place.
nlohmann::ordered_json& first_product(nlohmann::ordered_json& doc) {
    return doc["products"][0];
}
nlohmann::ordered_json& first_build(nlohmann::ordered_json& doc) {
    return doc["products"][0]["versions"][0]["builds"][0];
}

// Fields the fixture leaves out read as empty or zero: serves is empty, folder, category and
// summary are unset, and installed is 0. The second version is beta, and its build carries two
// formats and one clap part.
TEST(IndexRecords, ReadsFieldsAndDefaults) {
    auto index = parse_index_json(sample_index().dump(2));
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->format, 1u);
    EXPECT_EQ(index->sequence, 7u);
    ASSERT_EQ(index->products.size(), 1u);
    const Product& p = index->products[0];
    EXPECT_EQ(p.kind, Kind::plugin);
    EXPECT_TRUE(p.serves.empty());
    EXPECT_FALSE(p.folder || p.category || p.summary);
    ASSERT_EQ(p.versions.size(), 2u);
    EXPECT_EQ(p.versions[0].released, 1700000000);
    EXPECT_EQ(p.versions[1].released, 0);
    EXPECT_EQ(p.versions[1].channel, Channel::beta);
    const Build& first = p.versions[0].builds[0];
    EXPECT_TRUE(first.formats.empty() && first.parts.empty());
    EXPECT_EQ(first.installed, 0u);
    const Build& second = p.versions[1].builds[0];
    EXPECT_EQ(second.formats, (std::vector<std::string>{"clap", "vst3"}));
    ASSERT_EQ(second.parts.size(), 1u);
    EXPECT_EQ(second.parts[0].format, "clap");
    EXPECT_EQ(second.parts[0].size, 5u);
}

// Each word goes into both kind and channel of the same document, so one parse checks both
// mappings. Matching is exact and case-sensitive, so "Plugin" and "Beta" fall to other. A word
// known to one enum is other for the other, as "release" gives Kind::other but Channel::release.
// No word makes parsing fail.
TEST(IndexRecords, KindAndChannelWords) {
    struct Case {
        const char* word;
        Kind kind;
        Channel channel;
    };
    const Case cases[] = {
        {"plugin", Kind::plugin, Channel::other},   {"app", Kind::app, Channel::other},
        {"tool", Kind::tool, Channel::other},       {"content", Kind::content, Channel::other},
        {"vantry", Kind::vantry, Channel::other},   {"other", Kind::other, Channel::other},
        {"Plugin", Kind::other, Channel::other},    {"sampler", Kind::other, Channel::other},
        {"release", Kind::other, Channel::release}, {"beta", Kind::other, Channel::beta},
        {"Beta", Kind::other, Channel::other},
    };
    for (const Case& c : cases) {
        auto doc = sample_index();
        first_product(doc)["kind"] = c.word;
        first_product(doc)["versions"][0]["channel"] = c.word;
        auto index = parse_index_json(doc.dump());
        ASSERT_TRUE(index) << c.word;
        EXPECT_EQ(index->products[0].kind, c.kind) << c.word;
        EXPECT_EQ(index->products[0].versions[0].channel, c.channel) << c.word;
    }
}

// Null is accepted for folder and unknown keys are accepted at any depth, but null for serves or
// installed is a type error, not a default. A float 10.0 is refused even though it is whole.
// UINT64_MAX fits the size, and a negative released reads. Format 4294967296 overflows u32 while
// format 2 reads, so the format value is left to validation. With name and kind both gone, only
// name is reported.
TEST(IndexRecords, ReaderErrors) {
    using Doc = nlohmann::ordered_json;
    struct Case {
        const char* what;
        void (*change)(Doc&);
        const char* description;
    };
    const Case cases[] = {
        {"folder null reads", [](Doc& d) { first_product(d)["folder"] = nullptr; }, "(read)"},
        {"unknown nested key",
         [](Doc& d) {
             // An unknown key whose value nests an array, an object and a null.
             first_product(d)["extra"] = {{"a", {1, {{"b", nullptr}}}}};
         },
         "(read)"},
        {"serves null", [](Doc& d) { first_product(d)["serves"] = nullptr; },
         "invalid type: null, expected a sequence"},
        {"installed null", [](Doc& d) { first_build(d)["installed"] = nullptr; },
         "invalid type: null, expected u64"},
        {"kind number", [](Doc& d) { first_product(d)["kind"] = 3; },
         "invalid type: integer `3`, expected a string"},
        {"size 10.0", [](Doc& d) { first_build(d)["size"] = 10.0; },
         "invalid type: floating point `10.0`, expected u64"},
        {"size negative", [](Doc& d) { first_build(d)["size"] = -1; },
         "invalid value: integer `-1`, expected u64"},
        {"size u64 max", [](Doc& d) { first_build(d)["size"] = UINT64_MAX; }, "(read)"},
        {"released negative", [](Doc& d) { first_product(d)["versions"][0]["released"] = -86400; },
         "(read)"},
        {"format 2^32", [](Doc& d) { d["format"] = 4294967296ull; },
         "invalid value: integer `4294967296`, expected u32"},
        {"format 2 reads", [](Doc& d) { d["format"] = 2; }, "(read)"},
        {"sequence missing", [](Doc& d) { d.erase("sequence"); }, "missing field `sequence`"},
        {"name and kind missing",
         [](Doc& d) {
             first_product(d).erase("name");
             first_product(d).erase("kind");
         },
         "missing field `name`"},
        {"part without sha256",
         [](Doc& d) { d["products"][0]["versions"][1]["builds"][0]["parts"][0].erase("sha256"); },
         "missing field `sha256`"},
        {"product not an object", [](Doc& d) { d["products"][0] = "x"; },
         "invalid type: string \"x\", expected struct Product"},
        {"build not an object", [](Doc& d) { d["products"][0]["versions"][0]["builds"][0] = {1}; },
         "invalid type: sequence, expected struct Build"},
    };
    // A fresh sample for each case keeps one case's change out of the next.
    for (const Case& c : cases) {
        auto doc = sample_index();
        c.change(doc);
        EXPECT_EQ(read_error(doc), c.description) << c.what;
    }
}

// These faults come from the text itself, so text() reports where they sit.
TEST(IndexRecords, TextLevelFaultsWithPositions) {
    std::string text = sample_index().dump();
    // A repeated id, which a JSON object builder cannot express.
    std::string twice = text;
    // Replaces the first four-byte "\"id\"" with an extra id pair followed by the original key,
    // giving the object two ids.
    twice.replace(twice.find("\"id\""), 4, "\"id\":\"zz.qel.x\",\"id\"");
    auto dup = parse_index_json(twice);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().text(), "duplicate field `id` at line 1 column 58");

    EXPECT_TRUE(parse_index_json(text + "\n"));
    auto trailing = parse_index_json(text + "\n{}");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().text(), "trailing characters at line 2 column 1");
}

TEST(IndexRecords, Signature) {
    auto sig = parse_signature_json(R"({"key": "k", "extra": [1], "signature": "s"})");
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->key, "k");
    EXPECT_EQ(sig->signature, "s");
    auto missing = parse_signature_json("{\n  \"key\": \"k\"\n}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing field `signature` at line 3 column 1");
}

}  // namespace
}  // namespace vantry
