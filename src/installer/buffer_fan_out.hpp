#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace vantry {

// A few fixed buffers that the caller fills and hands to several workers, each on a thread of its
// own, which see every buffer in the order handed over; a buffer is free again once every worker
// is done with it. A download uses it to write the body to its file and digest it while the next
// piece arrives: memory stays flat whatever the length, and a caller faster than its workers
// waits for a free buffer.
class BufferFanOut {
  public:
    // A worker's step for one buffer; false when it failed, after which it sees no more.
    using Worker = std::function<bool(std::span<const char>)>;

    explicit BufferFanOut(std::vector<Worker> workers,
                          std::size_t buffer_bytes = std::size_t{1} << 20, std::size_t buffers = 4);
    ~BufferFanOut();
    BufferFanOut(const BufferFanOut&) = delete;
    BufferFanOut& operator=(const BufferFanOut&) = delete;

    // A free buffer to fill; waits while every buffer is with the workers.
    std::span<char> buffer();
    // Hands the first `filled` bytes of the buffer last given by buffer() to every worker.
    void hand_over(std::size_t filled);
    // Whether a worker has failed so far.
    bool failed();
    // Waits until every worker has seen everything handed over, and ends the threads.
    void finish();

  private:
    struct Piece {
        std::size_t buffer;
        std::size_t filled;
    };
    void run(std::size_t worker);

    std::vector<Worker> workers_;
    std::vector<std::vector<char>> buffers_;
    std::vector<std::size_t> users_;  // per buffer: workers still to see it
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;
    std::vector<std::deque<Piece>> queues_;  // per worker
    std::size_t current_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantry
