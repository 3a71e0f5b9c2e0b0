/*
 * Computes SHA-256 on a thread that the constructor starts, over buffers that go round in a loop.
 * buffer() takes an index from free_, hand_over() queues that index with its byte count in full_,
 * and run() digests it and puts the index back in free_. One mutex guards both queues and
 * closing_, and one condition variable wakes whichever side is waiting. stop() sets closing_ and
 * joins the thread, but run() first empties full_, so finish() returns the digest of every byte
 * handed over.
 */
#include "installer/background_digest.hpp"

#include "index/digest.hpp"

namespace vantry {

BackgroundDigest::BackgroundDigest(std::size_t buffer_bytes, std::size_t buffers)
    : buffers_(buffers, std::vector<char>(buffer_bytes)) {
    for (std::size_t i = 0; i < buffers; ++i) free_.push_back(i);
    thread_ = std::thread([this] { run(); });
}

BackgroundDigest::~BackgroundDigest() {
    stop();
}

std::span<char> BackgroundDigest::buffer() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.front();
    free_.pop_front();
    return buffers_[current_];
}

void BackgroundDigest::hand_over(std::size_t filled) {
    {
        std::lock_guard lock(mutex_);
        full_.emplace_back(current_, filled);
    }
    changed_.notify_all();
}

IoResult<std::string> BackgroundDigest::finish() {
    stop();
    if (failed_) return std::unexpected(IoError::other("SHA-256 failed"));
    return digest_;
}

void BackgroundDigest::stop() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundDigest::run() {
    Sha256 sha;
    for (;;) {
        std::pair<std::size_t, std::size_t> next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            if (full_.empty()) break;  // closing, and everything handed over is digested
            next = full_.front();
            full_.pop_front();
        }
        // The bytes are digested outside the lock, so the caller can fill another buffer
        // meanwhile. This buffer is in neither queue, so nobody else touches it.
        const auto& bytes = buffers_[next.first];
        sha.update(std::as_bytes(std::span(bytes.data(), next.second)));
        {
            std::lock_guard lock(mutex_);
            free_.push_back(next.first);
        }
        changed_.notify_all();
    }
    // digest_ and failed_ are set under the lock, and finish() reads them only after the join.
    auto digest = sha.finish();
    std::lock_guard lock(mutex_);
    if (digest)
        digest_ = std::move(*digest);
    else
        failed_ = true;
}

}  // namespace vantry
