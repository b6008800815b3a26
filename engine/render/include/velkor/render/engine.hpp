#pragma once
// The live half of the render engine: one render core, the channels that feed
// it, the shared parameter, meter and statistics blocks, and the audio
// device's output stream whose real-time callback runs the core. Everything
// the audio thread needs is handed over when the stream starts; afterwards
// the owner talks to it only through bounded queues and atomics.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velkor/render/audio_host.hpp"
#include "velkor/render/core.hpp"
#include "velkor/render/loudness.hpp"

namespace velkor::render {

struct EngineConfig {
    std::uint64_t max_tracks = 64;
    std::uint64_t command_capacity = kCommandCapacity;
    std::uint64_t retire_capacity = kDropCapacity;
    std::uint64_t max_block_frames = kMaxDeviceBlock;
    std::uint64_t loudness_capacity = 48000;  // 0: no loudness meter
    std::uint32_t sample_rate = 48000;
    std::uint32_t buffer_frames = 128;
    bool audible = false;
    // Helper threads beside the audio callback (RenderCoreConfig::render_helpers): a block's
    // tracks and buses are shared with them only while rendering them alone takes more than a
    // quarter of each frame's time, the same samples either way.
    std::size_t render_helpers = 0;
    // Every block shared with the helpers, however light (the tests' way to make them work).
    bool always_share = false;
    // The tests' hold on a helper that has claimed a step (RenderCoreConfig::on_helper_claim).
    void (*on_helper_claim)(void* context, std::size_t helper) noexcept = nullptr;
    void* on_helper_claim_context = nullptr;
};

struct OutputInfo {
    std::string device_name;
    std::uint32_t device_sample_rate = 0;
    std::uint32_t configured_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint32_t generation = 0;
    std::uint16_t channels = 2;
    bool fixed_buffer = false;
    bool audible = false;
    bool operator==(const OutputInfo&) const = default;
};

// Thread names hold 15 characters on Linux.
inline constexpr const char* kEngineDropThreadName = "velkor-eng-drop";

// True when the live output should be heard although the engine was set up
// silent: the variable VELKORS_TEST_AUDIBLE is exactly "1".
bool test_audible_from_env();

class Engine {
  public:
    // `host` is the audio device layer (the platform's when empty).
    explicit Engine(const EngineConfig& config, std::shared_ptr<AudioHost> host = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the default output device and starts the stream running the core.
    // Errors: "stream running without info", "no default output device",
    // "default output config: {}", "P0-B supports f32 output only, device
    // offers {}", "engine core already consumed (stream running?)", "build
    // output stream: {}", "start stream: {}".
    std::expected<OutputInfo, std::string> start_output();
    // Drops a running stream (with its core) and installs a fresh core.
    void stop_output();
    // A new core with new channels; queued commands of the old one go with it.
    void install_fresh_core();
    // Offers a command without waiting; false (and a counted overrun) when the
    // queue is full or no core takes it. A refused command is freed here.
    bool command(RenderCommand cmd);

    const std::shared_ptr<EngineParams>& params() const noexcept { return params_; }
    const std::shared_ptr<MeterBank>& meters() const noexcept { return meters_; }
    const std::shared_ptr<EngineStats>& stats() const noexcept { return stats_; }
    const std::optional<OutputInfo>& output_info() const noexcept { return output_info_; }
    const EngineConfig& config() const noexcept { return config_; }
    bool has_core() const noexcept { return core_ != nullptr; }
    bool running() const noexcept { return stream_ != nullptr; }
    // Set by the output stream's error callback; cleared at each start.
    bool output_failed() const noexcept { return output_failed_->load(std::memory_order_acquire); }

    // A render core with the drop thread that frees what it retires; what the
    // output callback owns while the stream runs.
    struct LiveCore {
        std::unique_ptr<RenderCore> core;
        std::unique_ptr<DropThread> drop;
        void render(Frame2* out, std::size_t frames) noexcept {
            core->render(out[0].data(), frames);
        }
        ~LiveCore();
    };

  private:
    std::shared_ptr<CommandQueue> commands_;
    std::unique_ptr<LiveCore> core_;
    std::shared_ptr<LoudnessQueue> loudness_;
    std::shared_ptr<CaptureQueue> capture_;
    std::optional<OutputInfo> output_info_;
    EngineConfig config_;
    std::shared_ptr<EngineParams> params_;
    std::shared_ptr<MeterBank> meters_;
    std::shared_ptr<EngineStats> stats_;
    std::shared_ptr<std::atomic<bool>> output_failed_;
    std::shared_ptr<AudioHost> host_;
    std::unique_ptr<AudioStream> stream_;
    std::optional<LoudnessMeter> loudness_meter_;
};

}  // namespace velkor::render
