// Text wrapped at blanks only, and the field text that shows such breaks in place of blanks.
#include "gui/widgets/blank_wrap.hpp"

#include <gtest/gtest.h>

#include "gui/widgets/wrapped_field.hpp"

namespace vantry::gui {
namespace {

// One unit per character (not per byte), so that widths are easy to read.
float characters(std::string_view text) {
    float n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

TEST(BlankWrap, BreaksOnlyAtBlanks) {
    struct Case {
        std::string text;
        float width;
        std::string wrapped;
    };
    const Case cases[] = {
        // A version or a number near a line's end moves whole to the next line.
        {"Drum Forge 1.2.0, Tape Echo 2.0.0", 30, "Drum Forge 1.2.0, Tape Echo\n2.0.0"},
        {"Installed: Tape Echo 2.0.0", 22, "Installed: Tape Echo\n2.0.0"},
        {"costs 12.50 each", 10, "costs\n12.50 each"},
        // A run of blanks: the next line starts at the word, the line ends without them.
        {"one   two", 5, "one\ntwo"},
        // The user's own line breaks stay; an empty line is kept.
        {"first\n\nsecond line here", 11, "first\n\nsecond line\nhere"},
        // A word wider than the whole line is split between characters (not bytes).
        {"ab \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 cd", 4,
         "ab\n\u00e9\u00e9\u00e9\u00e9\n\u00e9\u00e9\ncd"},
        {"fits", 4, "fits"},
        {"", 4, ""},
        // A line the wrapping does not break is drawn exactly as given, its blanks included.
        {"QEL ", 10, "QEL "},
        {"ends  \nwith blanks ", 7, "ends  \nwith\nblanks "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapped_text(c.text, c.width, characters), c.wrapped);
    }
}

TEST(BlankWrap, AFieldShowsItsBreaksInPlaceOfBlanksAndGivesBackWhatWasTyped) {
    const std::string typed =
        "Gr\u00fc\u00dfe aus K\u00f6ln: version 1.2.0 crashes\nwhen I load it";
    const FieldText field = wrap_field_text(typed, 13, characters);
    EXPECT_EQ(field.shown.size(), typed.size());  // one byte for one: offsets stay
    EXPECT_EQ(field.shown,
              "Gr\u00fc\u00dfe aus\nK\u00f6ln: version\n1.2.0 crashes\nwhen I load\nit");
    EXPECT_EQ(typed_text(field), typed);
    // A word longer than the line is left whole (no blank to break at): the field scrolls.
    EXPECT_EQ(wrap_field_text("abcdefghijklmnop q", 5, characters).shown, "abcdefghijklmnop\nq");
}

TEST(BlankWrap, AnEditKeepsTheSoftBreaksItLeftAlone) {
    const FieldText before = wrap_field_text("aaa bbb ccc", 4, characters);  // "aaa\nbbb\nccc"
    ASSERT_EQ(before.soft.size(), 2u);
    struct Case {
        const char* what;
        std::string after;
        std::optional<std::size_t> cursor;
        std::string typed;
    };
    const Case cases[] = {
        {"a letter typed at the start", "xaaa\nbbb\nccc", 1, "xaaa bbb ccc"},
        {"Enter typed before a soft break", "aaa\n\nbbb\nccc", 4, "aaa\n bbb ccc"},
        {"Enter typed after it", "aaa\n\nbbb\nccc", 5, "aaa \nbbb ccc"},
        {"the soft break deleted", "aaabbb\nccc", 3, "aaabbb ccc"},
        {"a selection over a break replaced", "aaXb\nccc", 3, "aaXb ccc"},
        {"no cursor to go by", "aaa\nbbb\ncccd", std::nullopt, "aaa bbb cccd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(typed_text(carry_soft_breaks(before, c.after, c.cursor)), c.typed);
    }
}

TEST(EditHistory, GivesBackWholeTextsOfAnyLengthWithinItsBudget) {
    EditHistory history(12);
    const std::string draft(1200, 'x');
    {
        EditHistory roomy;
        roomy.edited(draft);  // all of it deleted
        EXPECT_EQ(roomy.undo(""), draft);
        EXPECT_EQ(roomy.redo(draft), "");
        EXPECT_EQ(roomy.undo(""), draft);
        EXPECT_FALSE(roomy.undo(draft));
    }
    history.edited("aaaa");
    history.edited("bbbb");
    history.edited("cccc");
    history.edited("dddd");  // over the budget: "aaaa" is let go
    EXPECT_EQ(history.undo("eeee"), "dddd");
    EXPECT_EQ(history.undo("dddd"), "cccc");
    EXPECT_EQ(history.undo("cccc"), "bbbb");
    EXPECT_FALSE(history.undo("bbbb"));
    EXPECT_EQ(history.redo("bbbb"), "cccc");
    // A new edit ends the redo steps.
    history.edited("cccc");
    EXPECT_FALSE(history.redo("ffff"));
    EXPECT_EQ(history.undo("ffff"), "cccc");
    // One step is kept whatever its size.
    EditHistory tiny(1);
    tiny.edited(draft);
    EXPECT_EQ(tiny.undo(""), draft);
}

TEST(BlankWrap, UpFromTheEndOfATextGoesToTheLineAbove) {
    struct Case {
        std::string shown;
        float goal;
        std::optional<std::size_t> at;
    };
    const Case cases[] = {
        {"aaaaaaaaaa\naaaaa", 5, 5},
        {"abc\ndefgh", 5, 3},  // a shorter line above: its end
        {"a\nb\ncd", 2, 3},
        {"\u00e9\u00e9\u00e9\nxy", 2, 4},  // characters, not bytes
        {"\nxy", 2, 0},
        {"one line", 8, 8},         // nothing above: it stays
        {"ab\n", 0, std::nullopt},  // on the empty last line the toolkit's move is right
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(up_from_end(c.shown, c.goal, characters), c.at);
    }
}

}  // namespace
}  // namespace vantry::gui
