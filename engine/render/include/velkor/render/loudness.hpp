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

#include "velkor/render/frame.hpp"
#include "velkor/render/meters.hpp"

namespace velkor::render {

// Integrated loudness (EBU R128 gating) of stereo frames in LUFS; minus
// infinity for silence, a failed measurement or a value that is not finite.
float integrated_lufs(std::span<const Frame2> frames, std::uint32_t sample_rate);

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
