/*
 * Checks validate_index on sample indexes that each case first changes and parses, and
 * is_relative_file on its own. verdict returns "valid", the validation message, or the reader
 * error under an "unreadable:" prefix, so a document broken at parse time can't pass as a
 * validation failure. The cases cover the format number, product id shape, repeated ids, content
 * folders, the vantry id, served ids, category and summary, version text, repeated versions and
 * platforms, and file, size and hash of builds and parts. Cases with two faults pin down which one
 * is reported first.
 */
#include "index/validate.hpp"

#include <gtest/gtest.h>

#include "index/fixture.hpp"

namespace vantry {
namespace {

using Doc = nlohmann::ordered_json;
using testing::sample_index;

Doc& product(Doc& d) {
    return d["products"][0];
}
Doc& build(Doc& d) {
    return d["products"][0]["versions"][0]["builds"][0];
}

// A content product with a folder and one served id. It has no versions, so only product rules
// apply to it.
Doc content_product() {
    return {{"id", "zz.qel.pads"},      {"name", "Pads"},     {"kind", "content"},
            {"versions", Doc::array()}, {"folder", "pads_1"}, {"serves", {"zz.qel.reverb"}}};
}

std::string verdict(const Doc& doc) {
    auto index = parse_index_json(doc.dump());
    if (!index) return "unreadable: " + index.error().text();
    auto ok = validate_index(*index);
    return ok ? std::string("valid") : ok.error().message();
}

TEST(IndexValidation, RulesAndMessages) {
    struct Case {
        const char* what;
        void (*change)(Doc&);
        std::string message;  // after "the index is invalid: " unless it is "valid" or the format
    };
    // Messages name a build by id, version and platform; these are the sample's two builds.
    const std::string label = "zz.qel.reverb 1.0.0 windows-x64";
    const std::string part_label = "zz.qel.reverb 1.1.0-beta.1 any";
    // An id needs something after "zz.qel.", and a digit is enough, while capitals, underscores
    // and tabs are refused; the tab shows escaped in the message. "1.0" beside "1.0.0" is valid
    // even though compare_versions ranks them equal, so the repeated-version check is on the text.
    const Case cases[] = {
        {"sample", [](Doc&) {}, "valid"},
        {"no products", [](Doc& d) { d["products"] = Doc::array(); }, "valid"},
        {"no versions", [](Doc& d) { product(d)["versions"] = Doc::array(); }, "valid"},
        {"format 2", [](Doc& d) { d["format"] = 2; },
         "the index's format is 2; this vantry reads 1"},
        {"prefix alone", [](Doc& d) { product(d)["id"] = "zz.qel."; }, "product id \"zz.qel.\""},
        {"prefix and digit", [](Doc& d) { product(d)["id"] = "zz.qel.7"; }, "valid"},
        {"capital", [](Doc& d) { product(d)["id"] = "zz.qel.Reverb"; },
         "product id \"zz.qel.Reverb\""},
        {"underscore", [](Doc& d) { product(d)["id"] = "zz.qel.a_b"; },
         "product id \"zz.qel.a_b\""},
        {"tab in id", [](Doc& d) { product(d)["id"] = "zz.qel.a\tb"; },
         "product id \"zz.qel.a\\tb\""},
        {"id twice before its own faults",
         [](Doc& d) {
             // The copy keeps the same id, and its kind vantry and version "x" are faults of their
             // own. The repeated id is what gets reported.
             Doc second = product(d);
             second["kind"] = "vantry";
             second["versions"] = {
                 {{"version", "x"}, {"channel", "beta"}, {"builds", Doc::array()}}};
             d["products"].push_back(second);
         },
         "zz.qel.reverb listed twice"},
        {"content with folder", [](Doc& d) { d["products"].push_back(content_product()); },
         "valid"},
        {"content without folder",
         [](Doc& d) {
             Doc c = content_product();
             c.erase("folder");
             d["products"].push_back(c);
         },
         "zz.qel.pads: its folder None"},
        {"content folder with dot",
         [](Doc& d) {
             Doc c = content_product();
             c["folder"] = "pads.1";
             d["products"].push_back(c);
         },
         "zz.qel.pads: its folder Some(\"pads.1\")"},
        {"content folder of 65 bytes",
         [](Doc& d) {
             Doc c = content_product();
             // The expected message shows an absent folder as None and a present one as
             // Some("..."). A folder with a dot or of 65 bytes is refused for content, while a
             // plug-in's folder is not checked.
             c["folder"] = std::string(65, 'a');
             d["products"].push_back(c);
         },
         "zz.qel.pads: its folder Some(\"" + std::string(65, 'a') + "\")"},
        {"plug-in with odd folder", [](Doc& d) { product(d)["folder"] = "a.b"; }, "valid"},
        {"vantry id as app",
         [](Doc& d) {
             // The reserved id and the vantry kind must come together: that id as an app fails,
             // and so does kind vantry under another id.
             product(d)["id"] = "zz.qel.qel-vantry";
             product(d)["kind"] = "app";
         },
         "zz.qel.qel-vantry: only zz.qel.qel-vantry is the vantry"},
        {"other id as vantry", [](Doc& d) { product(d)["kind"] = "vantry"; },
         "zz.qel.reverb: only zz.qel.qel-vantry is the vantry"},
        {"serves a non-id",
         [](Doc& d) {
             // Each served entry must itself be a valid id. "zz.qel.ok" passes, and the message
             // quotes the bad one.
             product(d)["serves"] = {"zz.qel.ok", "Bad"};
         },
         "zz.qel.reverb serves \"Bad\""},
        {"category too long", [](Doc& d) { product(d)["category"] = std::string(65, 'a'); },
         "zz.qel.reverb: its category"},
        {"category empty", [](Doc& d) { product(d)["category"] = ""; },
         "zz.qel.reverb: its category"},
        {"summary 300 bytes", [](Doc& d) { product(d)["summary"] = std::string(300, 'a'); },
         "valid"},
        {"summary 301 bytes", [](Doc& d) { product(d)["summary"] = std::string(301, 'a'); },
         "zz.qel.reverb: its summary"},
        {"summary of 150 two-byte characters",
         [](Doc& d) {
             std::string s;
             // 300 bytes in 150 characters. Passing shows multi-byte text is accepted up to the
             // same limit that refuses 301 one-byte characters.
             for (int i = 0; i < 150; ++i) s += "\xc3\xa9";
             product(d)["summary"] = s;
         },
         "valid"},
        {"summary with line feed", [](Doc& d) { product(d)["summary"] = "a\nb"; },
         "zz.qel.reverb: its summary"},
        {"summary with C1 control", [](Doc& d) { product(d)["summary"] = "a\xc2\x85"; },
         "zz.qel.reverb: its summary"},
        {"summary before versions",
         [](Doc& d) {
             // With a bad summary and a bad version together, the summary is reported, so product
             // fields are checked before versions.
             product(d)["summary"] = "a\tb";
             product(d)["versions"][0]["version"] = "1.0-";
         },
         "zz.qel.reverb: its summary"},
        {"version ending in dash", [](Doc& d) { product(d)["versions"][0]["version"] = "1.0-"; },
         "zz.qel.reverb version \"1.0-\""},
        {"1.0 and 1.0.0", [](Doc& d) { product(d)["versions"][1]["version"] = "1.0"; }, "valid"},
        {"version twice", [](Doc& d) { product(d)["versions"][1]["version"] = "1.0.0"; },
         "zz.qel.reverb 1.0.0 listed twice"},
        {"platform twice", [](Doc& d) { product(d)["versions"][0]["builds"].push_back(build(d)); },
         label + " listed twice"},
        {"upper-case digest", [](Doc& d) { build(d)["sha256"] = std::string(64, 'A'); },
         label + ": its file, size or hash"},
        {"size 0", [](Doc& d) { build(d)["size"] = 0; }, label + ": its file, size or hash"},
        {"part with 63-digit digest",
         [](Doc& d) {
             // Copying the valid part leaves the second copy's 63-digit digest, one short of 64,
             // as the only fault. It is reported under the build's label.
             Doc& b = d["products"][0]["versions"][1]["builds"][0];
             b["parts"].push_back(b["parts"][0]);
             b["parts"][1]["sha256"] = std::string(63, 'a');
         },
         part_label + ": a part's file, size or hash"},
        {"part with zero size",
         [](Doc& d) { d["products"][0]["versions"][1]["builds"][0]["parts"][0]["size"] = 0; },
         part_label + ": a part's file, size or hash"},
    };
    // The common prefix is added here for every message but "valid" and the format message, which
    // stands alone.
    for (const Case& c : cases) {
        auto doc = sample_index();
        c.change(doc);
        std::string expected = c.message;
        if (expected != "valid" && !expected.starts_with("the index's format"))
            expected = "the index is invalid: " + expected;
        EXPECT_EQ(verdict(doc), expected) << c.what;
    }
}

// Accepted paths are slash-separated names made of letters, digits and "-", "_", "+" and ".".
// "..." counts as a plain name. Refused are: empty text, a leading slash, empty segments, "." and
// ".." segments, backslash, colon, space, non-ASCII bytes and "%".
TEST(IndexValidation, RelativeFiles) {
    struct Case {
        const char* file;
        bool accepted;
    };
    const Case cases[] = {
        {"a.zip", true},   {"dir/sub/A-b_c+1.tar.gz", true},
        {"a/.../b", true}, {"", false},
        {"/a.zip", false}, {"a//b", false},
        {"a/", false},     {"./a", false},
        {"a/../b", false}, {"..", false},
        {"a\\b", false},   {"c:a", false},
        {"a b", false},    {"caf\xc3\xa9", false},
        {"a%2e", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_relative_file(c.file), c.accepted) << c.file;
}

}  // namespace
}  // namespace vantry
