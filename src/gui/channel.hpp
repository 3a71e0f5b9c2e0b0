#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantry::gui {

// An unbounded first-in-first-out channel between threads. Each side learns when the other is
// gone: a receiver once every sender is dropped and nothing is left to read, a sender as soon as
// the receiver is dropped. The window's two workers and the window talk only through these.
template <typename T>
class Channel {
  public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
        std::size_t senders = 0;
        bool receiver_alive = true;
    };

    class Sender {
      public:
        Sender() = default;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { attach(); }
        Sender(const Sender& other) : shared_(other.shared_) { attach(); }
        Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
        Sender& operator=(Sender other) noexcept {
            std::swap(shared_, other.shared_);
            return *this;
        }
        ~Sender() { detach(); }

        // False when the receiver is gone (or this end is empty); the value is then dropped.
        bool send(T value) const {
            if (!shared_) return false;
            {
                std::lock_guard lock(shared_->mutex);
                if (!shared_->receiver_alive) return false;
                shared_->queue.push_back(std::move(value));
            }
            shared_->ready.notify_one();
            return true;
        }

      private:
        void attach() {
            if (!shared_) return;
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
        void detach() {
            if (!shared_) return;
            {
                std::lock_guard lock(shared_->mutex);
                --shared_->senders;
            }
            shared_->ready.notify_all();
            shared_.reset();
        }
        std::shared_ptr<Shared> shared_;
    };

    enum class Status { value, empty, disconnected };

    class Receiver {
      public:
        Receiver() = default;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            close();
            shared_ = std::move(other.shared_);
            return *this;
        }
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() { close(); }

        // Waits for the next value; none once every sender is gone and the queue is empty.
        std::optional<T> receive() {
            if (!shared_) return std::nullopt;
            std::unique_lock lock(shared_->mutex);
            shared_->ready.wait(lock,
                                [&] { return !shared_->queue.empty() || shared_->senders == 0; });
            return pop(lock);
        }

        // Never waits: the next value, or whether the channel is merely empty or disconnected.
        Status try_receive(std::optional<T>& out) {
            out.reset();
            if (!shared_) return Status::disconnected;
            std::unique_lock lock(shared_->mutex);
            out = pop(lock);
            if (out) return Status::value;
            return shared_->senders == 0 ? Status::disconnected : Status::empty;
        }

      private:
        std::optional<T> pop(std::unique_lock<std::mutex>&) {
            if (shared_->queue.empty()) return std::nullopt;
            std::optional<T> value(std::move(shared_->queue.front()));
            shared_->queue.pop_front();
            return value;
        }
        void close() {
            if (!shared_) return;
            std::deque<T> dropped;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->receiver_alive = false;
                dropped.swap(shared_->queue);  // values are destroyed outside the lock
            }
            shared_.reset();
        }
        std::shared_ptr<Shared> shared_;
    };

    // A new channel: one sender (copy it for more) and its receiver.
    static std::pair<Sender, Receiver> open() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

template <typename T>
using Sender = typename Channel<T>::Sender;
template <typename T>
using Receiver = typename Channel<T>::Receiver;

}  // namespace vantry::gui
