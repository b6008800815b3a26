#pragma once
// The engine's own view of an audio device layer: a default output and input
// device, their default configurations, device lists, and streams whose
// real-time callbacks the engine supplies. RtAudio serves real devices
// (JACK, PulseAudio, ALSA); the scripted host runs the callbacks
// synchronously for deterministic tests.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::render {

enum class SampleFormat : std::uint8_t { I8, I16, U16, I24, I32, F32, F64 };

// "i8", "i16", "u16", "i24", "i32", "f32", "f64".
std::string_view sample_format_name(SampleFormat f);

struct BufferRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};

// A device's default configuration for one direction.
struct DeviceConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    SampleFormat format = SampleFormat::F32;
    std::optional<BufferRange> buffer_range;  // none when the device reports no range
    std::uint32_t default_buffer_frames = 0;  // 0: the device layer chooses
};

// What a stream is opened with.
struct StreamConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::uint32_t buffer_frames = 0;  // 0: the device's default
};

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual std::expected<std::string, std::string> name() const = 0;
    virtual bool supports_input() const = 0;
    virtual bool supports_output() const = 0;
    virtual std::expected<DeviceConfig, std::string> default_output_config() const = 0;
    virtual std::expected<DeviceConfig, std::string> default_input_config() const = 0;
};

// Runs on the device's real-time thread: fill `frames` frames of `channels`
// interleaved floats. Must not lock, allocate or block.
class OutputHandler {
  public:
    virtual ~OutputHandler() = default;
    virtual void on_output(float* interleaved, std::size_t frames,
                           std::uint16_t channels) noexcept = 0;
    // A stream error (also a device that went away); outside the real-time path.
    virtual void on_error(std::string_view text) noexcept = 0;
};

// Runs on the device's real-time input thread with `frames` frames of
// `channels` interleaved samples in `format`.
class InputHandler {
  public:
    virtual ~InputHandler() = default;
    virtual void on_input(const void* interleaved, std::size_t frames, std::uint16_t channels,
                          SampleFormat format) noexcept = 0;
    virtual void on_error(std::string_view text) noexcept = 0;
};

// A built stream; dropping it stops it and releases its handler.
class AudioStream {
  public:
    virtual ~AudioStream() = default;
    virtual std::expected<void, std::string> start() = 0;
};

class AudioHost {
  public:
    virtual ~AudioHost() = default;
    virtual std::shared_ptr<AudioDevice> default_output_device() = 0;
    virtual std::shared_ptr<AudioDevice> default_input_device() = 0;
    virtual std::expected<std::vector<std::shared_ptr<AudioDevice>>, std::string> devices() = 0;
    virtual std::expected<std::unique_ptr<AudioStream>, std::string> build_output_stream(
        const AudioDevice& device, const StreamConfig& config,
        std::unique_ptr<OutputHandler> handler) = 0;
    // `format` is the device's sample format that the handler receives.
    virtual std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
        const AudioDevice& device, const StreamConfig& config, SampleFormat format,
        std::unique_ptr<InputHandler> handler) = 0;
};

// The platform's host over RtAudio, shared by the whole process.
std::shared_ptr<AudioHost> default_audio_host();

}  // namespace velkor::render
