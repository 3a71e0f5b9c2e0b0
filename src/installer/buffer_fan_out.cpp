/*
 * Copies each buffer the caller fills to several workers, each on its own thread with its own
 * queue. hand_over() pushes the same piece onto every queue and sets that buffer's users_ count to
 * the number of workers. Each worker lowers the count after its step, and the last one returns the
 * buffer to free_. For example, with two workers, buffer 0 starts at a count of 2 and is free
 * again only after both workers are done with it. finish() sets closing_, and each worker empties
 * its queue before returning, so the joins wait for everything handed over. A second call, as from
 * the destructor, finds the threads already joined.
 */
#include "installer/buffer_fan_out.hpp"

namespace vantry {

BufferFanOut::BufferFanOut(std::vector<Worker> workers, std::size_t buffer_bytes,
                           std::size_t buffers)
    : workers_(std::move(workers)),
      buffers_(buffers, std::vector<char>(buffer_bytes)),
      users_(buffers, 0),
      queues_(workers_.size()) {
    for (std::size_t i = 0; i < buffers; ++i) free_.push_back(i);
    for (std::size_t w = 0; w < workers_.size(); ++w) threads_.emplace_back([this, w] { run(w); });
}

BufferFanOut::~BufferFanOut() {
    finish();
}

std::span<char> BufferFanOut::buffer() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.front();
    free_.pop_front();
    return buffers_[current_];
}

void BufferFanOut::hand_over(std::size_t filled) {
    {
        std::lock_guard lock(mutex_);
        // The count is set under the same lock as the queue pushes, so no worker can lower it
        // before it is set.
        users_[current_] = workers_.size();
        for (auto& queue : queues_) queue.push_back({current_, filled});
    }
    changed_.notify_all();
}

bool BufferFanOut::failed() {
    std::lock_guard lock(mutex_);
    return failed_;
}

void BufferFanOut::finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void BufferFanOut::run(std::size_t worker) {
    bool working = true;
    for (;;) {
        Piece piece{};
        {
            std::unique_lock lock(mutex_);
            auto& queue = queues_[worker];
            changed_.wait(lock, [&] { return !queue.empty() || closing_; });
            if (queue.empty()) return;  // closing, and everything handed over is seen
            piece = queue.front();
            queue.pop_front();
        }
        // A worker that failed still passes its buffers on, so the caller never waits for it.
        if (working) working = workers_[worker]({buffers_[piece.buffer].data(), piece.filled});
        {
            std::lock_guard lock(mutex_);
            // failed_ is never cleared, so failed() stays true once any worker has failed.
            if (!working) failed_ = true;
            if (--users_[piece.buffer] == 0) free_.push_back(piece.buffer);
        }
        changed_.notify_all();
    }
}

}  // namespace vantry
