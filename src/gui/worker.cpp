#include "gui/worker.hpp"

namespace vantry::gui {

void run_worker(Receiver<Job> jobs, Sender<WorkerMessage> messages, std::string, Repaint) {
    while (jobs.receive()) {
        messages.send(message::Idle{});
    }
}

}  // namespace vantry::gui
