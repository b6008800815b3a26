#pragma once
// The count of a render's frames that are final, for one thread that reads
// them while the render goes on (the loudness follower, a file writer): the
// render raises it after each block and never waits; the reader waits for
// the count it needs without a lock (a futex wait), woken only once that
// count is reached, or when the render gives up.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

namespace velkor::render {

class FinalFrames {
  public:
    // The first `frames` frames are final (a count that only grows); the
    // render's stores to them come before the call.
    void advance(std::uint64_t frames) noexcept {
        final_.store(frames);  // sequentially consistent, as the reader's store of wanted_
        if (frames >= wanted_.load()) final_.notify_one();
    }
    // No more frames will come: the reader's wait ends, false.
    void abandon() noexcept {
        abandoned_.store(true);
        final_.store(std::numeric_limits<std::uint64_t>::max());
        final_.notify_one();
    }
    // Waits until the first `frames` frames are final; false once abandoned.
    [[nodiscard]] bool wait_for(std::uint64_t frames) noexcept {
        wanted_.store(frames);
        for (std::uint64_t now = final_.load(); now < frames; now = final_.load())
            final_.wait(now);
        return !abandoned_.load();
    }

  private:
    std::atomic<std::uint64_t> final_{0};
    std::atomic<std::uint64_t> wanted_{0};
    std::atomic<bool> abandoned_{false};
};

// A thread of its own (named `name`) running `work` over a render's frames
// as they become final: `work` waits on the FinalFrames it is given. Dropped
// before finish(), the follower gives up (the wait answers false) and is joined.
class FrameFollower {
  public:
    FrameFollower(const char* name, std::function<void(FinalFrames&)> work);
    ~FrameFollower();
    FrameFollower(const FrameFollower&) = delete;
    FrameFollower& operator=(const FrameFollower&) = delete;

    // The first `frames` frames are final. Never blocks.
    void advance(std::uint64_t frames) noexcept { final_.advance(frames); }
    // All `total` frames are final: waits for the work to end (runs it on the
    // caller when no thread could be started). Once only.
    void finish(std::uint64_t total);

  private:
    FinalFrames final_;
    std::function<void(FinalFrames&)> work_;
    std::thread thread_;
};

}  // namespace velkor::render
