#pragma once
// The one open audio input: an input-only stream on one device whose callback
// fills a lock-free multi-channel ring, and a capture thread that drains the
// ring every few milliseconds into the take's accumulation (or throws the
// frames away while only listening). The stream lives on the capture thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velkor/agent_surface/host/readouts.hpp"
#include "velkor/render/audio_host.hpp"
#include "velkor/render/input_ring.hpp"

namespace velkor::agent_surface {

// What the capture thread answers once its stream is open.
struct InputBootstrap {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::shared_ptr<render::MultiChannelRing> ring;
};

// Interleaved samples accumulated by the capture thread.
struct InputAccumulation {
    std::mutex mu;
    std::vector<float> samples;
};

// Takes the accumulated samples out, leaving an empty buffer behind.
std::vector<float> take_accum(InputAccumulation& accum);

// One drain step: moves every buffered frame of the ring into `scratch` and,
// while capturing, appends them to the accumulation and counts them.
void drain_block(render::MultiChannelRing& ring, std::vector<float>& scratch,
                 InputAccumulation& accum, const std::atomic<bool>& capturing,
                 std::atomic<std::uint64_t>& captured_frames);

struct LiveInputOptions {
    // The device layer; none means the platform's.
    std::shared_ptr<render::AudioHost> audio_host;
    // How long `start` waits for the capture thread to open the stream.
    std::chrono::milliseconds start_limit{10000};
    // Called by the capture thread before each drain step; tests use it to
    // hold the thread still.
    std::function<void()> before_drain;
};

class LiveInput {
  public:
    struct Channel;  // host to capture thread

    // Opens the named device (the default input when none is named or none
    // matches) with a ring of max(1, channels) channels. Errors: "spawn input
    // thread: {}", "open input stream: {}", "input thread exited before
    // startup".
    static std::expected<std::unique_ptr<LiveInput>, std::string> start(
        const std::optional<std::string>& device, bool capturing, std::size_t channels,
        LiveInputOptions options = {});

    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;
    // Stops and joins the capture thread; what is still accumulated is lost.
    ~LiveInput();

    // Everything accumulated since the last rotate, capture switch-on or
    // start; the capture goes on without a gap. Empty once the thread is gone.
    std::vector<float> rotate();
    // Ends the capture thread (closing the stream) and returns the rest.
    std::vector<float> finish();
    // Sets the capturing flag once the capture thread has taken the message;
    // true also discards what was accumulated or is still in the ring and
    // resets the captured-frame count. False when the thread is gone.
    bool send_capture(bool on);
    InputMeterReading meter() const;

    const std::string& device_name() const noexcept { return device_name_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }
    std::uint16_t stream_channels() const noexcept { return stream_channels_; }
    std::size_t ring_channels() const noexcept { return ring_->channels(); }
    bool capturing() const noexcept { return capturing_->load(); }
    // The flag is shared with the capture thread.
    std::atomic<bool>& capturing_flag() noexcept { return *capturing_; }

  private:
    LiveInput() = default;

    std::shared_ptr<Channel> channel_;
    std::string device_name_;
    std::uint32_t sample_rate_ = 0;
    std::uint16_t stream_channels_ = 0;
    std::shared_ptr<InputAccumulation> accum_;
    std::shared_ptr<render::MultiChannelRing> ring_;
    std::shared_ptr<std::atomic<bool>> capturing_;
    std::shared_ptr<std::atomic<std::uint64_t>> captured_;
    std::thread thread_;
};

}  // namespace velkor::agent_surface
