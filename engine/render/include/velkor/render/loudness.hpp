#pragma once
// Loudness measurement of the render: the one-shot integrated loudness of a
// finished buffer (export normalisation) and the meter thread that follows
// the live master output and publishes integrated and short-term loudness to
// the meter bank.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include <readerwriterqueue/readerwriterqueue.h>

#include "velkor/render/final_frames.hpp"
#include "velkor/render/frame.hpp"
#include "velkor/render/meters.hpp"

namespace velkor::render {

// Integrated loudness (EBU R128 gating) of stereo frames in LUFS; minus
// infinity for silence, a failed measurement or a value that is not finite.
float integrated_lufs(std::span<const Frame2> frames, std::uint32_t sample_rate);

// integrated_lufs of frames that a render is still writing, measured on a
// thread of its own ("velkor-lufs") as they become final, so that an export
// has its loudness soon after its last block instead of one more pass over
// the whole buffer. The meter takes the frames in the order and with the
// values integrated_lufs would, in stretches, which its result does not
// depend on: `result` is integrated_lufs of the whole span, to the bit.
class LoudnessFollower {
  public:
    // Follows `frames` (which must outlive the follower); none is final yet.
    LoudnessFollower(std::span<const Frame2> frames, std::uint32_t sample_rate);
    // Stops the thread, measured or not, and waits for it.
    ~LoudnessFollower();
    LoudnessFollower(const LoudnessFollower&) = delete;
    LoudnessFollower& operator=(const LoudnessFollower&) = delete;

    // The first `frames` frames are final (a count that only grows; the
    // writer's stores to them come before the call). Never blocks.
    void advance(std::uint64_t frames) noexcept;
    // Waits until every frame is final and measured. Once only.
    [[nodiscard]] float result();

  private:
    std::span<const Frame2> frames_;
    float lufs_ = 0.0f;
    FrameFollower follower_;
};

// The bounded channel of master frames from the render core (which only
// offers frames, never waiting) to the meter thread. Held by shared pointer:
// once the meter thread holds the last reference, every sender is gone and
// the channel counts as closed. The same type as the render core's.
using LoudnessQueue = moodycamel::BlockingReaderWriterQueue<Frame2>;

// The meter thread "velkor-loudness". Dropping it stops the thread (within
// about 100 ms) and waits for it.
class LoudnessMeter {
  public:
    static LoudnessMeter spawn(std::uint32_t sample_rate, std::shared_ptr<LoudnessQueue> receiver,
                               std::shared_ptr<MeterBank> meters);
    LoudnessMeter(LoudnessMeter&&) noexcept = default;
    LoudnessMeter& operator=(LoudnessMeter&&) noexcept;
    ~LoudnessMeter();

    // Sets the stop flag and waits for the thread (what dropping does).
    void stop() noexcept;
    // Publications so far (one per 100 ms of audio fed).
    std::uint64_t publications() const noexcept;

  private:
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> publications{0};
    };
    LoudnessMeter() = default;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace velkor::render
