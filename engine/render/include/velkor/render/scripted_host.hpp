#pragma once
// An audio host with scripted devices whose streams run their callbacks only
// when the test asks, synchronously on the test's thread.
#include <functional>
#include <mutex>

#include "velkor/render/audio_host.hpp"

namespace velkor::render {

struct ScriptedDevice {
    std::optional<std::string> name = "scripted";  // none: reading the name fails
    std::optional<DeviceConfig> output;            // none: no output (or its config fails)
    std::optional<DeviceConfig> input;
    std::string config_error = "device config unavailable";
};

class ScriptedHost : public AudioHost {
  public:
    // Devices in enumeration order; the defaults are indices into them.
    std::vector<ScriptedDevice> devices_script;
    std::optional<std::size_t> default_output;
    std::optional<std::size_t> default_input;
    std::optional<std::string> fail_build;  // text of a refused build
    std::optional<std::string> fail_start;  // text of a refused start
    std::optional<std::string> fail_enumerate;

    std::shared_ptr<AudioDevice> default_output_device() override;
    std::shared_ptr<AudioDevice> default_input_device() override;
    std::expected<std::vector<std::shared_ptr<AudioDevice>>, std::string> devices() override;
    std::expected<std::unique_ptr<AudioStream>, std::string> build_output_stream(
        const AudioDevice& device, const StreamConfig& config,
        std::unique_ptr<OutputHandler> handler) override;
    std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
        const AudioDevice& device, const StreamConfig& config, SampleFormat format,
        std::unique_ptr<InputHandler> handler) override;

    // The last stream built, as opened.
    struct Opened {
        std::string device;
        StreamConfig config;
        SampleFormat format = SampleFormat::F32;
        bool started = false;
        bool alive = false;
    };
    std::optional<Opened> last_output() const;
    std::optional<Opened> last_input() const;

    // Runs the live output stream's callback once over `frames` frames and
    // returns the device buffer it filled (empty with no running stream).
    std::vector<float> run_output(std::size_t frames);
    // The same into the caller's buffer (frames x the stream's channels);
    // false with no running stream.
    bool run_output_into(float* buffer, std::size_t frames);
    // Sends a stream error to the live output stream's error callback.
    void output_error(std::string_view text);
    // Runs the live input stream's callback over interleaved bytes.
    void run_input(const void* interleaved, std::size_t frames);
    void input_error(std::string_view text);

  private:
    class Stream;
    friend class Stream;
    mutable std::mutex mu_;
    struct Slot {
        Opened opened;
        std::unique_ptr<OutputHandler> out;
        std::unique_ptr<InputHandler> in;
    };
    std::shared_ptr<Slot> output_slot_, input_slot_;
};

}  // namespace velkor::render
