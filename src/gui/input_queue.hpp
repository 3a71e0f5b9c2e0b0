#pragma once

// The window's input on its way from the system to the toolkit. The back end queues every event
// as it comes and hands the toolkit, before each frame, what that frame can take:
//   - Keys are state to this toolkit (down or up when the frame starts), so a key pressed and
//     released between two frames would never be seen down. A frame takes each key's change at
//     most once, and at most one press, after any releases: what follows waits for the next
//     frame. So every press counts (each Ctrl+Z an undo step, each Ctrl+V a paste), however
//     short, and with the keys that were held when it was made.
//   - A press that types a character is taken with it and does not count as that press: the
//     field acts on the text, so fast typing still goes many characters a frame.
//   - While a text field has the keyboard, typed text and the other keys keep their order: the
//     field applies a frame's text before its keys, so text after such a key (or such a press
//     after text) waits for the next frame.
// It also tells whether the events change anything a frame shows: a pointer "moved" to where it
// already was does not, so it draws no frame.

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace vantry::gui {

struct InputEvent {
    enum class Kind {
        pointer,  // the pointer is at (x, y)
        button,   // a pointer button `code` changed (`action`)
        wheel,    // the wheel turned by (x, y)
        key,      // key `code` changed (`action`); `scancode` and `mods` as the system gave them
        text,     // `codepoint` was typed
        focus,    // the window gained (code 1) or lost (code 0) the keyboard
        enter,    // the pointer entered (code 1) or left (code 0) the window
        resize,   // the window's size changed
        refresh,  // the system asks for the window's content again
    };
    enum Action { release = 0, press = 1, repeat = 2 };

    Kind kind = Kind::refresh;
    int code = 0;
    int action = release;
    int scancode = 0;
    int mods = 0;
    double x = 0, y = 0;
    unsigned codepoint = 0;
};

// What one frame takes of the queue.
struct FrameInput {
    std::vector<InputEvent> events;  // for the toolkit, in their order
    bool changed = false;            // something the frame shows may differ: it is drawn
};

class InputQueue {
  public:
    void push(InputEvent event) { queued_.push_back(std::move(event)); }
    bool empty() const { return queued_.empty(); }
    // The events the next frame takes, oldest first; `text_wanted`: a text field holds the
    // keyboard. What is left waits for the frame after (the loop draws it without waiting).
    FrameInput take_frame(bool text_wanted);

  private:
    std::deque<InputEvent> queued_;
    std::optional<std::pair<double, double>> pointer_;  // where the last frame saw the pointer
};

}  // namespace vantry::gui
