/*
 * Checks the text that json::pretty and json::compact make from nlohmann values. pretty indents by
 * two spaces and keeps ordered_json keys in insertion order, while plain json objects come out
 * with keys in ascending byte order. compact writes no whitespace between tokens.
 */
#include "json/write.hpp"

#include <gtest/gtest.h>

namespace vantry {
namespace {

TEST(JsonWrite, PrettyKeepsDeclaredOrder) {
    nlohmann::ordered_json state = {{"install_id", "ab"},
                                    {"last_sequence", nullptr},
                                    {"installed", nlohmann::ordered_json::object()}};
    // An empty object or array stays on one line as {} or [].
    EXPECT_EQ(json::pretty(state),
              "{\n  \"install_id\": \"ab\",\n  \"last_sequence\": null,\n  \"installed\": {}\n}");

    nlohmann::ordered_json nested = {
        {"z", {{"version", "1.0"}, {"kept", false}, {"paths", {"C:\\a", "b"}}}},
        {"a", nlohmann::ordered_json::array()}};
    EXPECT_EQ(json::pretty(nested),
              "{\n"
              "  \"z\": {\n"
              "    \"version\": \"1.0\",\n"
              "    \"kept\": false,\n"
              "    \"paths\": [\n"
              "      \"C:\\\\a\",\n"
              "      \"b\"\n"
              "    ]\n"
              "  },\n"
              "  \"a\": []\n"
              "}");
}

TEST(JsonWrite, SortedAndCompact) {
    // Ascending byte order: capitals and digits before lower case, bytes above 0x7f last.
    nlohmann::json answer = {{"b", 1}, {"\xc3\xa9", 2}, {"B", 3}, {"a", {{"y", -1}, {"x", 1.5}}}};
    EXPECT_EQ(json::pretty(answer),
              "{\n  \"B\": 3,\n  \"a\": {\n    \"x\": 1.5,\n    \"y\": -1\n  },\n  \"b\": 1,\n"
              "  \"\xc3\xa9\": 2\n}");
    EXPECT_EQ(json::compact(nlohmann::json{{"error", "usage:\n  qel-vantry"}}),
              "{\"error\":\"usage:\\n  qel-vantry\"}");
}

TEST(JsonWrite, StringEscapes) {
    std::string all_controls;
    // Every control byte from 1 to 31 in turn; the expected text below shows which ones get short
    // escapes.
    for (char c = 1; c < 0x20; ++c) all_controls += c;
    // The forward slash and the 0x7f byte are copied unescaped, and multibyte UTF-8 passes through
    // as bytes.
    nlohmann::json value = std::string("\"\\/\x7f\xe2\x86\x92") + all_controls;
    EXPECT_EQ(json::compact(value),
              "\"\\\"\\\\/\x7f\xe2\x86\x92"
              "\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
              "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
              "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");
    // Bytes that are not UTF-8 never make writing fail.
    EXPECT_EQ(json::compact(nlohmann::json("a\xff")), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace vantry
