/*
 * Runs table-driven tests on three text helpers of the feedback window: the email plausibility
 * check, the one-line preview of a thread's first message, and the label of the status-line entry.
 */
#include "gui/feedback/feedback_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantry::gui {
namespace {

TEST(FeedbackEmail, TheCheckAcceptsAndRefusesAsItsRulesSay) {
    struct Case {
        std::string text;
        bool plausible;
    };
    // 249 bytes of 'a' plus the 5 bytes of "@b.cd" make 254 bytes, the longest accepted; the next
    // case adds one byte to reach 255 and is refused.
    const std::string at_254 = std::string(249, 'a') + "@b.cd";
    const std::vector<Case> cases = {
        {"ana@example.org", true},
        {"a@b", true},                         // no dot is required
        {"  ana@example.org\t", true},         // checked on the trimmed value
        {"\u00e9l\u00e8ve@\u00e9cole", true},  // letters outside ASCII pass
        {at_254, true},
        {at_254 + "x", false},  // 255 bytes
        {"@example.org", false},
        {"ana@", false},
        {"ana@@example.org", false},
        {"a@b@c", false},
        {"ana example.org", false},
        {"ana@exa mple.org", false},
        {"ana@exa\tmple.org", false},
        {"ana@exa\u00a0mple.org", false},  // no-break space
        {"ana@exa\u2028mple.org", false},  // line separator
        {"ana@exa\u3000mple.org", false},  // ideographic space
        {"ana@exa\x7fmple.org", false},
        {"ana@exa\u0085mple.org", false},  // next line: white space and control
        {"ana@exa\u0090mple.org", false},  // a C1 control
        {"ana@exa\u00a1mple.org", true},   // just above the controls
        {std::string("ana@exa\0mple.org", 16), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_plausible_email(c.text), c.plausible) << '"' << c.text << '"';
    }
}

TEST(FeedbackPreview, FirstLineTrimmedAndCutByCharacters) {
    // Ä and ß take two bytes each in UTF-8, so the cut must count characters rather than bytes.
    const std::string forty =
        "\u00c4" + std::string(38, 'b') + "\u00df";  // 40 characters, 42 bytes
    struct Case {
        std::string first_message;
        std::string preview;
    };
    // In the case led by あ (one character, three bytes), 41 characters are cut to 40: substr(size
    // - 2) drops ß's two bytes, then an ellipsis is added.
    const std::vector<Case> cases = {
        {"Hello\r\nsecond line", "Hello"},
        {"  Hello there \t\nmore", "Hello there"},
        {forty, forty},
        {forty + "x", forty + "\u2026"},
        {forty + "   \nrest", forty},  // trimmed first, so not cut
        {"\u3042" + forty, "\u3042" + forty.substr(0, forty.size() - 2) + "\u2026"},
        {"\nsecond", ""},
    };
    for (const Case& c : cases) {
        // Each thread carries a second message from QEL, so the expected preview shows only the
        // first message is read.
        TesterThread thread{1, "", 0, false, {{1, 0, false, c.first_message}, {2, 0, true, "x"}}};
        EXPECT_EQ(thread_preview(thread), c.preview) << c.first_message;
    }
    EXPECT_EQ(thread_preview(TesterThread{1, "", 0, false, {}}), "");
}

// Zero gives the bare label, one reads "a new reply", and more give the count with "new replies".
TEST(FeedbackEntry, CountsThreadsWithAnUnseenReply) {
    EXPECT_EQ(feedback_entry_text(0), "Feedback");
    EXPECT_EQ(feedback_entry_text(1), "Feedback \u00b7 a new reply");
    EXPECT_EQ(feedback_entry_text(2), "Feedback \u00b7 2 new replies");
}

}  // namespace
}  // namespace vantry::gui
