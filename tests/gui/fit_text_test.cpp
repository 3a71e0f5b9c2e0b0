// Texts cut to their room: whole words and "…", or whole parts of a line.
#include "gui/widgets/fit_text.hpp"

#include <gtest/gtest.h>

#include "gui/harness.hpp"
#include "gui/widgets/layout.hpp"

namespace vantry::gui {
namespace {

float width_of(const std::string& text) {
    return text_size(text, body_type).x;
}

TEST(FitText, CutsAfterAWholeWordAndEndsWithAnEllipsis) {
    testing::Harness h;
    const std::string text = "Installing QEL Aurora Synth Convolution Reverb";
    EXPECT_EQ(fit_text(text, body_type, width_of(text)), text);
    for (const float room : {90.0f, 150.0f, 250.0f}) {
        SCOPED_TRACE(room);
        const std::string cut = fit_text(text, body_type, room);
        ASSERT_TRUE(cut.ends_with("…")) << cut;
        EXPECT_LE(width_of(cut), room);
        const std::string kept = cut.substr(0, cut.size() - std::string("…").size());
        EXPECT_TRUE(text.starts_with(kept + " ")) << cut;  // never inside a word
    }
    // A first word longer than the room is cut between its characters; no room, no text.
    EXPECT_EQ(fit_text(text, body_type, width_of("Insta…")), "Insta…");
    const std::string word = fit_text("Überwältigend", body_type, 40);
    EXPECT_TRUE(word.ends_with("…"));
    EXPECT_LE(width_of(word), 40);
    EXPECT_EQ(fit_text(text, body_type, 2), "");
    // A cut before a separating dot leaves it out.
    EXPECT_EQ(fit_text("CHECKED JUST NOW · VANTRY.QEL.EXAMPLE", caption_type,
                       text_size("CHECKED JUST NOW · VAN…", caption_type).x),
              "CHECKED JUST NOW…");
}

TEST(FitText, PartsGoWholeFromTheEnd) {
    testing::Harness h;
    const std::vector<std::string> parts = {"Plugin", "v1.3.0", "updated 28 May 2026",
                                            "needs 0.4 MB"};
    const std::string all = "Plugin · v1.3.0 · updated 28 May 2026 · needs 0.4 MB";
    EXPECT_EQ(fit_parts(parts, " · ", note_type, text_size(all, note_type).x), all);
    EXPECT_EQ(fit_parts(parts, " · ", note_type, text_size(all, note_type).x - 1),
              "Plugin · v1.3.0 · updated 28 May 2026");
    EXPECT_EQ(fit_parts(parts, " · ", note_type, text_size("Plugin · v1.3", note_type).x),
              "Plugin");
    EXPECT_EQ(fit_parts(parts, " · ", note_type, text_size("Plu…", note_type).x), "Plu…");
}

}  // namespace
}  // namespace vantry::gui
