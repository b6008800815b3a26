#pragma once
// Audio input for recording and listening: a lock-free single-producer
// single-consumer ring of interleaved frames with per-channel level meters,
// the input callback that fills it, and the opening and listing of input
// devices.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkor/render/audio_host.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::render {

// Input samples converted to 32-bit float: unsigned 16-bit x / 32768 - 1,
// signed 16-bit x / 32768, float as it is.
constexpr float input_sample_u16(std::uint16_t x) noexcept {
    return float(x) / 32768.0f - 1.0f;
}
constexpr float input_sample_i16(std::int16_t x) noexcept {
    return float(x) / 32768.0f;
}

// Device channels converted per frame; further channels read as 0.
inline constexpr std::size_t kMaxInputChannels = 64;

struct InputChannelMeter {
    float peak = 0.0f;
    float mean_square = 0.0f;
    bool clip = false;
};

class MultiChannelRing {
  public:
    // capacity = the smallest power of two not below `frames` (1 for 0 or 1);
    // channels = max(1, channels).
    MultiChannelRing(std::size_t frames, std::size_t channels);
    MultiChannelRing(const MultiChannelRing&) = delete;
    MultiChannelRing& operator=(const MultiChannelRing&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t channels() const noexcept { return channels_; }

    // Producer (the input callback): one frame of `n` device channels, already
    // floats. Updates the meters, then stores the frame, or drops and counts
    // it when the ring is full. Never waits or allocates.
    void write_frame(const float* device_frame, std::size_t n) noexcept;

    // Consumer: appends every buffered frame (interleaved) and returns how many.
    std::size_t drain_interleaved(std::vector<float>& out);

    // One channel of interleaved samples as stereo frames (x, x); the index is
    // limited to the last channel, a short last group lacking it gives (0, 0).
    static std::vector<Frame2> demux_channel_stereo(std::span<const float> interleaved,
                                                    std::size_t channels, std::size_t channel);

    void decay_all_peaks(float factor) noexcept;
    void clear_all_clips() noexcept;
    std::uint64_t dropped_frames() const noexcept;
    InputChannelMeter channel_meter(std::size_t channel) const noexcept;

  private:
    struct Meter {
        std::atomic<std::uint32_t> peak_bits{0};
        std::atomic<float> mean_square{0.0f};
        std::atomic<bool> clip{false};
    };
    std::size_t capacity_;
    std::size_t channels_;
    std::unique_ptr<float[]> samples_;
    std::unique_ptr<Meter[]> meters_;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

// The input callback's work on one device buffer: `frames` frames of
// `channels` samples in `format` (only i16, u16 and f32 are opened).
void capture_input(MultiChannelRing& ring, const void* interleaved, std::size_t frames,
                   std::uint16_t channels, SampleFormat format) noexcept;

struct InputDeviceInfo {
    std::string name;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool operator==(const InputDeviceInfo&) const = default;
};

struct InputStream {
    std::shared_ptr<AudioStream> stream;
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// Input devices of the host with their default input configuration; devices
// whose name or configuration cannot be read are left out; an enumeration
// failure gives an empty list. Enumerations are serialised process-wide.
std::vector<InputDeviceInfo> list_input_device_info(AudioHost& host);
std::vector<InputDeviceInfo> list_input_device_info();

// Opens the named input device (the default one when none is named or none
// matches) with all its channels at its default rate and starts a stream
// that writes into the ring. Errors: "enumerate input devices: {}", "no input
// device available", "input config: {}", "unsupported input sample format:
// {}", "build input stream: {}", "start input stream: {}".
std::expected<InputStream, std::string> open_input_stream_multi(
    std::shared_ptr<MultiChannelRing> ring, const std::optional<std::string>& device_name,
    AudioHost& host);
std::expected<InputStream, std::string> open_input_stream_multi(
    std::shared_ptr<MultiChannelRing> ring, const std::optional<std::string>& device_name);

}  // namespace velkor::render
