// How the window's queued input is cut into frames, and which events draw one.
#include "gui/input_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantry::gui {
namespace {

using Kind = InputEvent::Kind;

// Events written as words: "K+" a key's press, "K-" its release, "K=" a repeat (K a letter but
// B); "'c" a typed character; "@x,y" the pointer at (x, y); "B+" a button press; "wheel", "focus",
// "resize", "refresh".
InputEvent parse(const std::string& word) {
    if (word[0] == '\'') return {.kind = Kind::text, .codepoint = static_cast<unsigned>(word[1])};
    if (word[0] == '@') {
        const auto comma = word.find(',');
        return {.kind = Kind::pointer,
                .x = std::stod(word.substr(1, comma - 1)),
                .y = std::stod(word.substr(comma + 1))};
    }
    if (word == "wheel") return {.kind = Kind::wheel, .y = 1};
    if (word == "focus") return {.kind = Kind::focus, .code = 1};
    if (word == "resize") return {.kind = Kind::resize};
    if (word == "refresh") return {.kind = Kind::refresh};
    if (word == "B+") return {.kind = Kind::button, .code = 0, .action = InputEvent::press};
    const int action = word[1] == '+'   ? InputEvent::press
                       : word[1] == '-' ? InputEvent::release
                                        : InputEvent::repeat;
    return {.kind = Kind::key, .code = word[0], .action = action};
}

std::string word_of(const InputEvent& event) {
    switch (event.kind) {
        case Kind::text:
            return std::string("'") + static_cast<char>(event.codepoint);
        case Kind::pointer:
            return "@" + std::to_string(static_cast<int>(event.x)) + "," +
                   std::to_string(static_cast<int>(event.y));
        case Kind::wheel:
            return "wheel";
        case Kind::focus:
            return "focus";
        case Kind::resize:
            return "resize";
        case Kind::refresh:
            return "refresh";
        case Kind::button:
            return "B+";
        case Kind::key:
            return std::string(1, static_cast<char>(event.code)) +
                   (event.action == InputEvent::press     ? "+"
                    : event.action == InputEvent::release ? "-"
                                                          : "=");
        default:
            return "?";
    }
}

// The frames the queue makes of the events, each written "words|changed" ('*' when it draws).
std::vector<std::string> frames_of(const std::vector<std::string>& words, bool text_wanted) {
    InputQueue queue;
    for (const std::string& word : words) queue.push(parse(word));
    std::vector<std::string> frames;
    do {
        const FrameInput frame = queue.take_frame(text_wanted);
        std::string text;
        for (const InputEvent& event : frame.events)
            text += (text.empty() ? "" : " ") + word_of(event);
        frames.push_back(text + (frame.changed ? " *" : ""));
    } while (!queue.empty());
    return frames;
}

struct Case {
    const char* what;
    std::vector<std::string> events;
    bool text_wanted;
    std::vector<std::string> frames;
};

TEST(InputQueue, CutsFramesSoThatEveryKeyPressIsSeenInOrder) {
    const Case cases[] = {
        {"a press and its release: a frame each",
         {"C+", "Z+", "Z-", "C-"},
         false,
         {"C+ *", "Z+ *", "Z- C- *"}},
        {"a modifier let go before the key: the press is seen with it",
         {"C+", "Z+", "C-", "Z-"},
         false,
         {"C+ *", "Z+ *", "C- Z- *"}},
        {"quick presses: a frame for each change",
         {"Z+", "Z-", "Z+", "Z-", "Z+", "Z-"},
         false,
         {"Z+ *", "Z- *", "Z+ *", "Z- *", "Z+ *", "Z- *"}},
        {"a repeat changes no key", {"D+", "D=", "D=", "D-"}, false, {"D+ D= D= *", "D- *"}},
        {"releases share a frame, and a press may follow them",
         {"A-", "X-", "C+", "V+"},
         false,
         {"A- X- C+ *", "V+ *"}},
        {"a press that types goes with its text, many in a frame",
         {"A+", "'a", "A-", "A+", "'a", "A-", "D+", "'d"},
         true,
         {"A+ 'a A- A+ 'a A- D+ 'd *"}},
        {"with a field holding the keyboard, text after a press that typed nothing waits",
         {"K+", "K-", "'x", "A+", "'a"},
         true,
         {"K+ *", "K- 'x A+ 'a *"}},
        {"and such a press after text",
         {"'a", "'b", "Z+", "Z-"},
         true,
         {"'a 'b *", "Z+ *", "Z- *"}},
        {"but not a release", {"A+", "'a", "C-"}, true, {"A+ 'a C- *"}},
        {"a typing press waits for the frame after another press",
         {"C+", "A+", "'a"},
         true,
         {"C+ *", "A+ 'a *"}},
        {"without a field, text and keys go together",
         {"'a", "Z+", "Z-"},
         false,
         {"'a Z+ *", "Z- *"}},
        {"a key let go waits to go down again", {"Z-", "Z+"}, false, {"Z- *", "Z+ *"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_of(c.events, c.text_wanted), c.frames);
    }
}

// A frame is drawn for an event that may change what it shows, not for a pointer "moved" to
// where the last frame saw it (a system that answers each cursor set with such a move would
// otherwise draw without end).
TEST(InputQueue, APointerThatStaysDrawsNoFrame) {
    const Case cases[] = {
        {"nothing came", {}, false, {""}},
        {"the pointer's first place", {"@10,20"}, false, {"@10,20 *"}},
        {"a move", {"@10,20", "@11,20"}, false, {"@10,20 @11,20 *"}},
        {"a button", {"B+"}, false, {"B+ *"}},
        {"the wheel", {"wheel"}, false, {"wheel *"}},
        {"the keyboard's focus", {"focus"}, false, {"focus *"}},
        {"a new size", {"resize"}, false, {"resize *"}},
        {"the system asks to draw", {"refresh"}, false, {"refresh *"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_of(c.events, c.text_wanted), c.frames);
    }
    // Across frames: the pointer where the last frame saw it draws nothing.
    InputQueue queue;
    queue.push(parse("@10,20"));
    EXPECT_TRUE(queue.take_frame(false).changed);
    for (int i = 0; i < 3; ++i) {
        queue.push(parse("@10,20"));
        EXPECT_FALSE(queue.take_frame(false).changed);
    }
    queue.push(parse("@10,21"));
    EXPECT_TRUE(queue.take_frame(false).changed);
}

}  // namespace
}  // namespace vantry::gui
