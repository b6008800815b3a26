#pragma once
// Work that follows a decoder's frames on a named thread of its own, for import steps that can
// take the frames as they come (the asset's file, its loudness). The frames are copied into
// pieces of a fixed size and handed over through a queue of at most a few pieces, so the decoder
// waits rather than the queue grows; where no thread can be had the decoder's thread takes each
// piece itself. Followers of the same frames can share one copy of them (FrameFanOut): what is
// handed over is only read from then on, so each of them reads the same buffer.
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "velkor/render/frame.hpp"

namespace velkor::agent_surface {

class FrameFollower {
  public:
    using Take = std::function<void(std::span<const render::Frame2>)>;

    // Frames in one piece, and the most pieces waiting: at most (kMaxQueued + 2) pieces are held
    // (those waiting, the one filling, the one being taken), 4.5 MiB. The decoder fills a piece in
    // about half a millisecond; sixteen waiting let a follower lose its core for a scheduler's
    // slice without the decoder waiting for it.
    static constexpr std::size_t kPieceFrames = 1 << 15;
    static constexpr std::size_t kMaxQueued = 16;

    // `name` is a literal of at most 15 characters (what Linux keeps of a thread name).
    // `most_queued`: the handed-over runs that may wait for this follower before the decoder waits.
    FrameFollower(const char* name, Take take, std::size_t most_queued = kMaxQueued)
        : take_(std::move(take)), most_queued_(std::max<std::size_t>(most_queued, 1)) {
        filling_.reserve(kPieceFrames);
        try {
            thread_ = std::thread([this, name] {
                pthread_setname_np(pthread_self(), name);
                run();
            });
        } catch (const std::system_error&) {
        }
    }
    ~FrameFollower() { stop(); }
    FrameFollower(const FrameFollower&) = delete;
    FrameFollower& operator=(const FrameFollower&) = delete;

    using Piece = std::vector<render::Frame2>;
    using Shared = std::shared_ptr<const Piece>;

    // Called by one thread at a time, in frame order.
    void push(std::span<const render::Frame2> frames) {
        while (!frames.empty()) {
            const std::size_t n = std::min(frames.size(), kPieceFrames - filling_.size());
            filling_.insert(filling_.end(), frames.begin(), frames.begin() + n);
            frames = frames.subspan(n);
            if (filling_.size() == kPieceFrames) hand_over_filling();
        }
    }

    // Frames that are read, never written, from here on, after what push() has handed on. By
    // the same thread as push().
    void push_shared(Shared frames) {
        if (!filling_.empty()) hand_over_filling();
        hand_over(std::move(frames));
    }

    // Hands on what is left and waits until every frame is taken; rethrows what the work threw.
    void finish() {
        if (!filling_.empty()) hand_over_filling();
        stop();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

  private:
    void take(const Piece& piece) noexcept {
        if (error_) return;  // the rest is only drained
        try {
            take_(piece);
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    void hand_over_filling() {
        if (!thread_.joinable()) {
            take(filling_);
            filling_.clear();
            return;
        }
        hand_over(std::make_shared<const Piece>(std::exchange(filling_, {})));
        filling_.reserve(kPieceFrames);
    }

    void hand_over(Shared frames) {
        if (!thread_.joinable()) {
            take(*frames);
            return;
        }
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return queue_.size() < most_queued_; });
            queue_.push_back(std::move(frames));
        }
        ready_.notify_one();
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    void run() {
        for (;;) {
            Shared next;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (queue_.empty()) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            take(*next);
        }
    }

    Take take_;
    std::size_t most_queued_;
    Piece filling_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Shared> queue_;
    bool done_ = false;
    std::exception_ptr error_;  // written by the taking thread, read after it is joined
    std::thread thread_;
};

// Hands the same frames to several followers through one copy: the frames are gathered in runs
// of FrameFollower::kPieceFrames, and each run, once full, goes to every follower as one shared
// buffer.
class FrameFanOut {
  public:
    FrameFanOut() { filling_.reserve(FrameFollower::kPieceFrames); }

    // Called by one thread at a time, in frame order; `to` is the same followers each time.
    void push(std::span<const render::Frame2> frames, std::span<FrameFollower* const> to) {
        while (!frames.empty()) {
            const std::size_t n =
                std::min(frames.size(), FrameFollower::kPieceFrames - filling_.size());
            filling_.insert(filling_.end(), frames.begin(), frames.begin() + n);
            frames = frames.subspan(n);
            if (filling_.size() == FrameFollower::kPieceFrames) hand_over(to);
        }
    }

    // Hands on the frames gathered since the last full run; before the followers finish.
    void flush(std::span<FrameFollower* const> to) {
        if (!filling_.empty()) hand_over(to);
    }

  private:
    void hand_over(std::span<FrameFollower* const> to) {
        auto run = std::make_shared<const FrameFollower::Piece>(std::exchange(filling_, {}));
        for (FrameFollower* f : to)
            f->push_shared(run);
        filling_.reserve(FrameFollower::kPieceFrames);
    }

    FrameFollower::Piece filling_;
};

}  // namespace velkor::agent_surface
