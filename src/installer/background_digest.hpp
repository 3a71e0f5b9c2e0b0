#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"

namespace vantry {

// SHA-256 computed on a thread of its own over bytes handed to it in order, so that a download
// is digested while it arrives instead of read again afterwards. A few fixed buffers go round
// between the caller, who fills them, and the thread, which digests them: memory stays flat
// whatever the length, and a caller faster than the digest waits for a free buffer.
class BackgroundDigest {
  public:
    explicit BackgroundDigest(std::size_t buffer_bytes = std::size_t{1} << 20,
                              std::size_t buffers = 4);
    ~BackgroundDigest();
    BackgroundDigest(const BackgroundDigest&) = delete;
    BackgroundDigest& operator=(const BackgroundDigest&) = delete;

    // A free buffer to fill; waits while every buffer is with the thread.
    std::span<char> buffer();
    // Hands the first `filled` bytes of the buffer last given by buffer() to the thread.
    void hand_over(std::size_t filled);
    // Waits until everything handed over is digested; the digest as 64 lowercase hexadecimal
    // digits. Only once.
    IoResult<std::string> finish();

  private:
    void run();
    void stop();

    std::vector<std::vector<char>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;
    std::deque<std::pair<std::size_t, std::size_t>> full_;  // buffer, bytes filled
    std::size_t current_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::string digest_;
    std::thread thread_;
};

}  // namespace vantry
