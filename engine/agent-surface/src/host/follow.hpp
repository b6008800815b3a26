#pragma once
// Work that follows a decoder's frames on a named thread of its own, for import steps that can
// take the frames as they come (the asset's file, its loudness). The frames are copied into
// pieces of a fixed size and handed over through a queue of at most a few pieces, so the decoder
// waits rather than the queue grows; where no thread can be had the decoder's thread takes each
// piece itself.
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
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
    FrameFollower(const char* name, Take take) : take_(std::move(take)) {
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

    // Called by one thread at a time, in frame order.
    void push(std::span<const render::Frame2> frames) {
        while (!frames.empty()) {
            const std::size_t n = std::min(frames.size(), kPieceFrames - filling_.size());
            filling_.insert(filling_.end(), frames.begin(), frames.begin() + n);
            frames = frames.subspan(n);
            if (filling_.size() == kPieceFrames) hand_over();
        }
    }

    // Hands on what is left and waits until every frame is taken; rethrows what the work threw.
    void finish() {
        if (!filling_.empty()) hand_over();
        stop();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

  private:
    using Piece = std::vector<render::Frame2>;

    void take(const Piece& piece) noexcept {
        if (error_) return;  // the rest is only drained
        try {
            take_(piece);
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    void hand_over() {
        if (!thread_.joinable()) {
            take(filling_);
            filling_.clear();
            return;
        }
        Piece next;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
            queue_.push_back(std::move(filling_));
            if (!spare_.empty()) {
                next = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        ready_.notify_one();
        filling_ = std::move(next);
        filling_.clear();
        filling_.reserve(kPieceFrames);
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
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (queue_.empty()) return;
                piece = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            take(piece);
            // The piece's buffer goes back to the decoder's side for a later piece.
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(piece));
        }
    }

    Take take_;
    Piece filling_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Piece> queue_;
    std::vector<Piece> spare_;
    bool done_ = false;
    std::exception_ptr error_;  // written by the taking thread, read after it is joined
    std::thread thread_;
};

}  // namespace velkor::agent_surface
