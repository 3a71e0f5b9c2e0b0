#pragma once

// The service worker: the one thread that touches the disk, the network and the system for the
// window. It runs the window's jobs one at a time with the command line's own operations.

#include <string>
#include <string_view>
#include <vector>

#include "gui/channel.hpp"
#include "gui/jobs.hpp"
#include "gui/repaint.hpp"

namespace vantry {
struct Installation;
}

namespace vantry::gui {

// The thread body: opens the local context, then runs jobs until the window's sender is gone.
void run_worker(Receiver<Job> jobs, Sender<WorkerMessage> messages, std::string base,
                Repaint repaint);

StatusSnapshot build_snapshot(const Installation& installation,
                              std::optional<std::chrono::system_clock::time_point> last_check,
                              bool removed);
std::vector<ProductEntry> collect_entries(const std::vector<StatusRow>& rows,
                                          const Installation& installation);
ProductEntry product_entry(const StatusRow& row, const Installation& installation);

}  // namespace vantry::gui
