/*
 * Checks how a format choice typed on the command line becomes a list of formats, and how each
 * format maps to its word and label.
 */
#include "format.hpp"

#include <gtest/gtest.h>

namespace vantry {
namespace {

using F = std::vector<Format>;

TEST(ParseFormats, ReadsTheCommandLineChoice) {
    // Whole words match in any case, commas or plus signs separate, and spaces around them are
    // dropped. Duplicates collapse and the list comes out as clap then vst3. An empty choice, an
    // unknown word, a space or tab inside, or non-ASCII bytes give nullopt.
    const std::pair<const char*, std::optional<F>> cases[] = {
        {"clap", F{Format::clap}},
        {"VST", F{Format::vst3}},
        {"vst3", F{Format::vst3}},
        {"clap+vst3", F{Format::clap, Format::vst3}},
        {"vst3, clap", F{Format::clap, Format::vst3}},
        {"BOTH", F{Format::clap, Format::vst3}},
        {"all", F{Format::clap, Format::vst3}},
        {"clap,clap", F{Format::clap}},
        {" ,clap+ ", F{Format::clap}},
        {"", std::nullopt},
        {" ,+", std::nullopt},
        {"clap au", std::nullopt},
        {"clap\tvst3", std::nullopt},
        {"cl\xc3\xa0p", std::nullopt},
    };
    // Streaming the text names the failing case.
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_formats(text), expected) << text;
}

TEST(Format, WordsAndLabels) {
    // Labels keep the input's order and duplicates.
    EXPECT_EQ(format_labels({Format::vst3, Format::clap, Format::vst3}),
              (std::vector<std::string>{"VST3", "CLAP", "VST3"}));
    EXPECT_EQ(format_from_word("clap"), Format::clap);
    // Unlike parse_formats, this lookup is case-sensitive.
    EXPECT_EQ(format_from_word("Clap"), std::nullopt);
    EXPECT_EQ(format_word(Format::vst3), "vst3");
}

}  // namespace
}  // namespace vantry
