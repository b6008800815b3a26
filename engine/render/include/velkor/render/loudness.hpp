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

#include "velkor/render/frame.hpp"
#include "velkor/render/meters.hpp"

namespace velkor::render {

// Integrated loudness (EBU R128 gating) of stereo frames in LUFS; minus
// infinity for silence, a failed measurement or a value that is not finite.
float integrated_lufs(std::span<const Frame2> frames, std::uint32_t sample_rate);

class LoudnessChannelState;

// Sending end of the bounded channel of master frames. The render core only
// offers frames (try_send never waits or allocates); copies share the channel,
// and the receiver sees the channel closed once every copy is gone.
class LoudnessSender {
  public:
    LoudnessSender() = default;
    LoudnessSender(const LoudnessSender& other) noexcept;
    LoudnessSender& operator=(const LoudnessSender& other) noexcept;
    LoudnessSender(LoudnessSender&& other) noexcept = default;
    LoudnessSender& operator=(LoudnessSender&& other) noexcept;
    ~LoudnessSender();

    // False when the channel is full (the frame is lost) or there is none.
    bool try_send(const Frame2& frame) noexcept;
    explicit operator bool() const noexcept { return state_ != nullptr; }

  private:
    friend std::pair<LoudnessSender, class LoudnessReceiver> loudness_channel(std::size_t);
    explicit LoudnessSender(std::shared_ptr<LoudnessChannelState> s) noexcept;
    void release() noexcept;
    std::shared_ptr<LoudnessChannelState> state_;
};

enum class RecvStatus : std::uint8_t { Frame, Timeout, Closed };

class LoudnessReceiver {
  public:
    LoudnessReceiver() = default;
    // Waits up to `timeout_us` for a frame; Closed once the channel is empty
    // and every sender is gone.
    RecvStatus recv_timeout(Frame2& out, std::int64_t timeout_us);
    bool try_recv(Frame2& out);
    bool disconnected() const noexcept;

  private:
    friend std::pair<LoudnessSender, LoudnessReceiver> loudness_channel(std::size_t);
    explicit LoudnessReceiver(std::shared_ptr<LoudnessChannelState> s) noexcept
        : state_(std::move(s)) {}
    std::shared_ptr<LoudnessChannelState> state_;
};

// A channel that holds at least `capacity` frames without allocating.
std::pair<LoudnessSender, LoudnessReceiver> loudness_channel(std::size_t capacity);

// The meter thread "velkor-loudness". Dropping it stops the thread (within
// about 100 ms) and waits for it.
class LoudnessMeter {
  public:
    static LoudnessMeter spawn(std::uint32_t sample_rate, LoudnessReceiver receiver,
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
