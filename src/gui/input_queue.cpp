#include "gui/input_queue.hpp"

#include <set>

namespace vantry::gui {

FrameInput InputQueue::take_frame(bool text_wanted) {
    FrameInput frame;
    std::set<int> keys_changed;
    bool pressed = false;  // a key went down in this frame
    bool text_typed = false;
    while (!queued_.empty()) {
        const InputEvent& event = queued_.front();
        switch (event.kind) {
            case InputEvent::Kind::key:
                // A repeat changes no key's state: the toolkit repeats a held key itself, but
                // only in frames, so a repeat still draws one.
                // A press is the frame's last key change: it is seen with the keys held at its
                // time (Ctrl let go right after Z still makes Ctrl+Z).
                if (event.action != InputEvent::repeat) {
                    if (pressed || keys_changed.contains(event.code) || (text_wanted && text_typed))
                        return frame;
                    keys_changed.insert(event.code);
                    pressed = event.action == InputEvent::press;
                }
                frame.changed = true;
                break;
            case InputEvent::Kind::text:
                if (text_wanted && !keys_changed.empty()) return frame;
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
