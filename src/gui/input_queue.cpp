#include "gui/input_queue.hpp"

#include <iterator>
#include <set>

namespace vantry::gui {

FrameInput InputQueue::take_frame(bool text_wanted) {
    FrameInput frame;
    std::set<int> released;
    bool pressed = false;  // a key went down that typed nothing
    bool text_typed = false;
    while (!queued_.empty()) {
        const InputEvent& event = queued_.front();
        switch (event.kind) {
            case InputEvent::Kind::key: {
                // A press followed by its character types (the system hands over a key's
                // character right after the key): it is taken with its text, as many as came,
                // since the field acts on the text, not on the key.
                const bool typing = event.action == InputEvent::press && queued_.size() > 1 &&
                                    std::next(queued_.begin())->kind == InputEvent::Kind::text;
                // Any other press is the frame's last key change: it is seen with the keys held
                // at its time (Ctrl let go right after Z still makes Ctrl+Z), and a key let go
                // in this frame waits to go down again. A repeat changes no key's state: the
                // toolkit repeats a held key itself, but only in frames, so a repeat draws one.
                if (pressed && event.action != InputEvent::repeat) return frame;
                if (event.action == InputEvent::release) {
                    released.insert(event.code);
                } else if (event.action == InputEvent::press && !typing) {
                    if (released.contains(event.code) || (text_wanted && text_typed)) return frame;
                    pressed = true;
                }
                frame.changed = true;
                break;
            }
            case InputEvent::Kind::text:
                if (text_wanted && pressed) return frame;
                text_typed = true;
                frame.changed = true;
                break;
            case InputEvent::Kind::pointer: {
                const std::pair at(event.x, event.y);
                if (pointer_ != at) {
                    pointer_ = at;
                    frame.changed = true;
                }
                break;
            }
            default:
                frame.changed = true;
                break;
        }
        frame.events.push_back(std::move(queued_.front()));
        queued_.pop_front();
    }
    return frame;
}

}  // namespace vantry::gui
