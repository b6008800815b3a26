/*
 * Owns the render core and lends it to an output stream. build_core makes a core with new command,
 * capture and drop queues, while parameters, meters, statistics and the loudness queue are made
 * once and shared by each core in turn. start_output moves the core into the stream's handler, so
 * core_ is empty while a stream runs; stop_output and each failure after that move must install a
 * fresh one, or the next start would find none.
 */
#include "velkor/render/engine.hpp"

#include <algorithm>

#include <cstdlib>
#include <cstring>

#include "velkor/render/device_callbacks.hpp"

namespace velkor::render {

// Only the exact text "1" counts; "true" or an empty value does not.
bool test_audible_from_env() {
    const char* v = std::getenv("VELKORS_TEST_AUDIBLE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

Engine::LiveCore::~LiveCore() {
    // The core first: what it still holds is freed here, then the drop thread
    // frees whatever it had retired and ends.
    core.reset();
    drop.reset();
}

namespace {

// The new core with the engine's ends of the two queues that are replaced along with it.
struct BuiltCore {
    std::unique_ptr<Engine::LiveCore> core;
    std::shared_ptr<CommandQueue> commands;
    std::shared_ptr<CaptureQueue> capture;
};

BuiltCore build_core(const EngineConfig& config, const std::shared_ptr<EngineParams>& params,
                     const std::shared_ptr<MeterBank>& meters,
                     const std::shared_ptr<EngineStats>& stats,
                     const std::shared_ptr<LoudnessQueue>& loudness) {
    CoreChannels ch;
    // New queues for each core, so commands left unread by an old core never reach the next one.
    ch.commands = std::make_shared<CommandQueue>(static_cast<std::size_t>(config.command_capacity));
    ch.capture = std::make_shared<CaptureQueue>(kCaptureCapacity);
    ch.drop = std::make_shared<DropQueue>(static_cast<std::size_t>(config.retire_capacity));
    ch.loudness = loudness;
    auto live = std::make_unique<Engine::LiveCore>();
    try {
        live->drop = std::make_unique<DropThread>(ch.drop, kEngineDropThreadName);
    } catch (const std::exception& e) {
        // Without it every retired session would leak: the process stops.
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
    // At 48000 Hz the sharing threshold set below is 1e9 / 192000, about 5208 ns. A rate of 0
    // counts as 1 there, which keeps the division finite.
    RenderCoreConfig cc{config.max_tracks, config.sample_rate, true};
    cc.render_helpers = config.render_helpers;
    cc.always_share = config.always_share;
    cc.on_helper_claim = config.on_helper_claim;
    cc.on_helper_claim_context = config.on_helper_claim_context;
    // A quarter of a frame's time at the rate, in nanoseconds.
    cc.share_above_ns = 1e9 / (4.0 * std::max<double>(config.sample_rate, 1.0));
    live->core = std::make_unique<RenderCore>(cc, params, meters, ch, stats);
    return {std::move(live), ch.commands, ch.capture};
}

}  // namespace

Engine::Engine(const EngineConfig& config, std::shared_ptr<AudioHost> host)
    : config_(config),
      params_(EngineParams::create(static_cast<std::size_t>(config.max_tracks))),
      meters_(std::make_shared<MeterBank>(static_cast<std::size_t>(config.max_tracks))),
      stats_(std::make_shared<EngineStats>()),
      output_failed_(std::make_shared<std::atomic<bool>>(false)),
      host_(host ? std::move(host) : default_audio_host()) {
    // With a capacity of 0, loudness_ stays null and there is no meter. Otherwise both are made
    // once here and not in install_fresh_core, so they carry on across output restarts.
    if (config_.loudness_capacity > 0) {
        loudness_ =
            std::make_shared<LoudnessQueue>(static_cast<std::size_t>(config_.loudness_capacity));
        loudness_meter_.emplace(LoudnessMeter::spawn(config_.sample_rate, loudness_, meters_));
    }
    auto built = build_core(config_, params_, meters_, stats_, loudness_);
    core_ = std::move(built.core);
    commands_ = std::move(built.commands);
    capture_ = std::move(built.capture);
}

Engine::~Engine() {
    // The stream (and the core inside it) before the channels it uses.
    stream_.reset();
    core_.reset();
    commands_.reset();
    // The engine's reference to the queue goes before the meter that was spawned on it.
    loudness_.reset();
    loudness_meter_.reset();
}

// Replaces both queues along with the core, so a pointer to the old capture queue no longer leads
// to the current one. Clearing output_info_ keeps it in step with having no stream.
void Engine::install_fresh_core() {
    auto built = build_core(config_, params_, meters_, stats_, loudness_);
    commands_ = std::move(built.commands);
    capture_ = std::move(built.capture);
    core_ = std::move(built.core);
    output_info_.reset();
}

// True means queued, not carried out. A use count of 1 means that the engine alone holds the
// queue, so nobody would read the command.
bool Engine::command(RenderCommand cmd) {
    // The queue alone means the core that reads it has gone.
    if (commands_ && commands_.use_count() > 1 && commands_->try_enqueue(std::move(cmd)))
        return true;
    // Counts a full queue and a missing core alike.
    stats_->command_overruns.fetch_add(1, std::memory_order_relaxed);
    return false;  // `cmd` (and any session in it) is freed here, on the owner's thread
}

// Calling it while a stream runs changes nothing and returns the stored info. The device checks
// come before the core is moved, so a failure there leaves the engine as it was.
std::expected<OutputInfo, std::string> Engine::start_output() {
    if (stream_) {
        if (!output_info_) return std::unexpected(std::string("stream running without info"));
        return *output_info_;
    }
    const bool audible = config_.audible || test_audible_from_env();

    auto device = host_->default_output_device();
    if (!device) return std::unexpected(std::string("no default output device"));
    const std::string name = device->name().value_or("unknown");

    auto cfg = device->default_output_config();
    if (!cfg) return std::unexpected("default output config: " + cfg.error());
    if (cfg->format != SampleFormat::F32)
        return std::unexpected("P0-B supports f32 output only, device offers " +
                               std::string(sample_format_name(cfg->format)));

    StreamConfig sc;
    sc.channels = std::max<std::uint16_t>(2, cfg->channels);
    // The stream is asked for the engine's rate, not the device's; OutputInfo carries both, since
    // they can differ.
    sc.sample_rate = config_.sample_rate;
    // The configured size is used only when the device reports a range that holds it: 256 fits 64
    // to 4096, but with 512 to 4096 the device's default size is taken.
    const bool fixed = cfg->buffer_range && config_.buffer_frames >= cfg->buffer_range->min &&
                       config_.buffer_frames <= cfg->buffer_range->max;
    sc.buffer_frames = fixed ? config_.buffer_frames : cfg->default_buffer_frames;

    stats_->note_output_start(cfg->sample_rate);
    const std::uint32_t generation = stats_->generation.load(std::memory_order_relaxed);

    if (!core_)
        return std::unexpected(std::string("engine core already consumed (stream running?)"));
    // Cleared before the handler exists, so a failure flagged by the new stream cannot be wiped
    // out here.
    output_failed_->store(false, std::memory_order_release);
    auto handler = std::make_unique<RenderOutput<LiveCore>>(
        std::move(core_),
        static_cast<std::size_t>(std::max<std::uint64_t>(1, config_.max_block_frames)), audible,
        stats_, output_failed_);

    auto stream = host_->build_output_stream(*device, sc, std::move(handler));
    if (!stream) {
        // The handler went into the failed call and the core with it, so a new core has to be
        // built.
        install_fresh_core();
        return std::unexpected("build output stream: " + stream.error());
    }
    if (auto r = (*stream)->start(); !r) {
        // The failed stream still owns the old core; it goes before the new one is built.
        stream->reset();
        install_fresh_core();
        return std::unexpected("start stream: " + r.error());
    }
    stream_ = std::move(*stream);
    output_info_ = OutputInfo{name,
                              cfg->sample_rate,
                              config_.sample_rate,
                              config_.buffer_frames,
                              generation,
                              sc.channels,
                              fixed,
                              audible};
    return *output_info_;
}

void Engine::stop_output() {
    // Without a stream the idle core stays, along with any commands already queued for it.
    if (!stream_) return;
    stream_.reset();
    install_fresh_core();
}

}  // namespace velkor::render
