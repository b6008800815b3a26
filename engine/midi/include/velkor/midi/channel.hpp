#pragma once
// The pump's event channel: bounded, many senders (the MIDI library's
// delivery threads), one receiver (the pump thread). Sending never waits: a
// full or closed channel drops the event.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "velkor/midi/event.hpp"

namespace velkor::midi {

inline constexpr std::size_t kEventChannelCapacity = 1024;

using PortEvent = std::pair<std::string, MidiEvent>;

class EventChannel {
  public:
    explicit EventChannel(std::size_t capacity = kEventChannelCapacity) : capacity_(capacity) {}

    // False when the event was dropped.
    bool try_send(PortEvent item) {
        {
            std::lock_guard lock(mu_);
            if (closed_ || items_.size() >= capacity_) return false;
            items_.push_back(std::move(item));
        }
        cv_.notify_one();
        return true;
    }
    // Waits up to `limit` for one item.
    std::optional<PortEvent> recv_for(std::chrono::nanoseconds limit) {
        std::unique_lock lock(mu_);
        if (limit.count() > 0)
            cv_.wait_for(lock, limit, [&] { return !items_.empty() || closed_ || poked_; });
        poked_ = false;
        return pop_locked();
    }
    std::optional<PortEvent> try_recv() {
        std::lock_guard lock(mu_);
        return pop_locked();
    }
    void close() {
        {
            std::lock_guard lock(mu_);
            closed_ = true;
        }
        cv_.notify_all();
    }
    // Wakes a receiver that waits, without sending anything.
    void wake() {
        {
            std::lock_guard lock(mu_);
            poked_ = true;
        }
        cv_.notify_all();
    }
    std::size_t size() const {
        std::lock_guard lock(mu_);
        return items_.size();
    }

  private:
    std::optional<PortEvent> pop_locked() {
        if (items_.empty()) return std::nullopt;
        PortEvent item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    const std::size_t capacity_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<PortEvent> items_;
    bool closed_ = false;
    bool poked_ = false;
};

}  // namespace velkor::midi
