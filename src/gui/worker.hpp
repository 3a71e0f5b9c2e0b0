#pragma once

// The service worker: the one thread that touches the disk, the network and the system for the
// window. It runs the window's jobs one at a time with the command line's own operations.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gui/channel.hpp"
#include "gui/jobs.hpp"
#include "gui/repaint.hpp"
#include "installation.hpp"
#include "installer/releases.hpp"
#include "platform/platform.hpp"
#include "setup/system_platform.hpp"

namespace vantry::gui {

using SystemTime = std::chrono::system_clock::time_point;

class ServiceWorker {
  public:
    ServiceWorker(Installation installation, Sender<WorkerMessage> messages, Repaint repaint,
                  Platform& platform);

    // Registers the program for the user when the machine is set up and this is not the
    // installed copy; its result is not reported.
    void register_quietly();
    // Runs one job to its end: its messages, then the snapshot and Idle.
    void run(const Job& job);

    const Installation& installation() const { return installation_; }

  private:
    struct Outcome;  // the problem or notice a job ends with
    Outcome refresh_job();
    Outcome set_up_job();
    Outcome formats_job(const std::vector<Format>& formats);
    Outcome update_all_job();
    Outcome install_job(const std::string& id);
    Outcome remove_job(const std::string& id);
    Outcome remove_everything_job(HomeLock& lock);
    void send(WorkerMessage message);
    void busy(std::string text,
              std::optional<std::pair<std::uint32_t, std::uint32_t>> progress = {});
    Status reread_state(const HomeLock& lock);
    static Outcome left_in_place_problem(const std::vector<Change>& changes);
    void finish(Outcome outcome);

    Installation installation_;
    Sender<WorkerMessage> messages_;
    Repaint repaint_;
    Platform& platform_;
    std::optional<SystemTime> last_check_;
    bool removed_ = false;
    std::optional<std::string> remembered_update_;
};

// The thread body: opens the local context, then runs jobs until the window's sender is gone.
void run_worker(Receiver<Job> jobs, Sender<WorkerMessage> messages, std::string base,
                Repaint repaint);

StatusSnapshot build_snapshot(const Installation& installation,
                              std::optional<SystemTime> last_check, bool removed,
                              Platform& platform = system_platform());
std::vector<ProductEntry> collect_entries(const std::vector<StatusRow>& rows,
                                          const Installation& installation);
ProductEntry product_entry(const StatusRow& row, const Installation& installation);

}  // namespace vantry::gui
