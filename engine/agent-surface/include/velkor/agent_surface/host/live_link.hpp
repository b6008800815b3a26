#pragma once
// The live audio link: one thread that owns the render engine, opens the
// audio output and forwards the render commands the host sends it, plus the
// host's side of it (starting, the live push, the metronome, the device
// report). The host never touches the engine itself: commands travel over an
// unbounded channel, the mix goes straight into the shared parameter block.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/render/engine.hpp"
#include "velkor/render/lanes.hpp"
#include "velkor/render/session.hpp"
#include "velkor/render/warp.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::agent_surface {

// Linux keeps 15 characters of a thread name.
inline constexpr const char* kLiveAudioThreadName = "velkor-live-aud";
// How long `start_live` waits for the audio thread to open the output.
inline constexpr std::chrono::milliseconds kLiveStartTimeout{10000};
// The fewest track slots a live engine is made with.
inline constexpr std::uint64_t kMinLiveTracks = 64;

struct LiveShutdown {};
using LiveMsg = std::variant<render::RenderCommand, LiveShutdown>;

// Unbounded, many senders, one receiver (the audio thread). Counts what it
// has carried so a caller can wait until everything sent so far was handed
// to the engine.
class LiveChannel {
  public:
    // False when the channel is closed (the message is dropped).
    bool send(LiveMsg msg);
    // The next message; none once closed and empty.
    std::optional<LiveMsg> receive();
    // The receiver is done with the message it took last.
    void done();
    void close();
    // Blocks until every message sent so far was received and done, or the
    // channel closed.
    void wait_drained();

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<LiveMsg> queue_;
    std::uint64_t sent_ = 0;
    std::uint64_t done_ = 0;
    bool closed_ = false;
};

// What the audio thread hands back once its output runs.
struct Bootstrap {
    render::OutputInfo output;
    std::shared_ptr<render::EngineParams> params;
    std::shared_ptr<render::MeterBank> meters;
    std::shared_ptr<render::EngineStats> stats;
};

struct LiveStartOptions {
    std::shared_ptr<render::AudioHost> audio_host;  // the platform's when empty
    std::chrono::milliseconds start_timeout = kLiveStartTimeout;
    // The stretcher of the link's warp cache (the default one when empty).
    render::WarpCache::StretcherFactory stretcher;
};

class LiveAudio {
  public:
    // Starts the audio thread and waits (at most `options.start_timeout`) for
    // it to open the output. Errors are Audio: "spawn audio thread: {}",
    // "audio thread exited before start", "open output stream: {}", and
    // "audio output did not start within {} ms" when the device layer hangs
    // (the thread is then told to end as soon as it can and is joined later).
    static std::expected<std::unique_ptr<LiveAudio>, StudioError> start(
        const render::EngineConfig& config, const LiveStartOptions& options = {});

    // Sends Shutdown and joins the audio thread.
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Never blocks; dropped once the audio thread has ended.
    void command(render::RenderCommand cmd);
    // Waits until the audio thread has handed every command sent so far to
    // the engine.
    void wait_delivered();

    const render::OutputInfo& output_info() const noexcept { return boot_.output; }
    const std::shared_ptr<render::EngineParams>& params() const noexcept { return boot_.params; }
    const std::shared_ptr<render::MeterBank>& meters() const noexcept { return boot_.meters; }
    const std::shared_ptr<render::EngineStats>& stats() const noexcept { return boot_.stats; }
    std::uint64_t track_slots() const noexcept { return track_slots_; }

  private:
    LiveAudio(std::shared_ptr<LiveChannel> channel, Bootstrap boot, std::thread thread,
              std::uint64_t track_slots);

    std::shared_ptr<LiveChannel> channel_;
    Bootstrap boot_;
    std::thread thread_;
    std::uint64_t track_slots_;
};

// The engine settings of a live link with `max_tracks` slots.
render::EngineConfig live_engine_config(const StudioHost& host, std::uint64_t max_tracks);

// The running live link in the host's `live` seam.
//
// Stretching a warped clip takes about a second per ten seconds of audio, far
// too long to hold the host lock for. So when a push needs a rendering the
// link does not have yet, it copies what the compile needs and leaves the
// stretch and the compile to the link's warp thread; the engine keeps playing
// its current session meanwhile. The thread installs its result only if no
// later push has come since (each push counts one generation), and never
// touches the host. A compile refusal found there is written to the standard
// error, since the command that caused the push has already answered.
class LiveAudioLink final : public LiveLink {
  public:
    LiveAudioLink(std::unique_ptr<LiveAudio> audio, LiveStartOptions options);
    ~LiveAudioLink() override;
    LiveAudioLink(const LiveAudioLink&) = delete;
    LiveAudioLink& operator=(const LiveAudioLink&) = delete;

    bool running() const noexcept override { return audio_ != nullptr; }
    // A structural change compiles the whole project and installs it; a
    // parameter-only change writes the parameter block and sends nothing.
    // A project with more tracks than the engine has slots moves to a new
    // engine with room for them first.
    std::optional<std::string> push(const StudioHost& host) override;
    void transport(const LiveTransportMsg& msg) override;
    void set_metronome(const MetronomeSettings& settings) override;
    void note(const LiveNoteMsg& msg) override;
    bool playing() const noexcept override;
    std::uint64_t position_frame() const noexcept override;
    const render::EngineStats* stats() const noexcept override;
    const render::MeterBank* meters() const noexcept override;

    void start_count_in(std::uint32_t beats, std::uint64_t frames_per_beat);
    void cancel_count_in();

    const render::OutputInfo& output_info() const noexcept { return audio_->output_info(); }
    const std::shared_ptr<render::EngineParams>& params() const noexcept {
        return audio_->params();
    }
    std::uint64_t track_slots() const noexcept { return audio_->track_slots(); }
    // Compiled sessions sent so far (over every engine of this link).
    std::uint64_t sessions_sent() const;
    // Waits until the warp thread has nothing left to do.
    void wait_warped();
    // See LiveAudio::wait_delivered.
    void wait_delivered() { audio_->wait_delivered(); }

  private:
    // Everything a full compile reads, copied from the host.
    struct CompileJob {
        std::uint64_t generation = 0;
        timeline_core::Project project;
        render::AssetCache assets;
        MetronomeSettings metronome;
        bool flag = true;
    };

    std::optional<std::string> grow(const StudioHost& host, std::uint64_t tracks);
    // The overlay from the link's cache; false when some rendering is missing.
    bool cached_overlay(const CompileJob& job, render::WarpOverlay& overlay);
    // Compiles and, when still current, installs; the refusal text otherwise.
    std::optional<std::string> compile_and_install(const CompileJob& job,
                                                   const render::WarpOverlay& overlay);
    void warp_thread();

    std::unique_ptr<LiveAudio> audio_;
    LiveStartOptions options_;
    std::shared_ptr<render::WarpCache> warp_cache_;

    mutable std::mutex mu_;  // everything below, and the engine swap
    std::condition_variable cv_;
    // The project of the session installed last, to tell parameter-only
    // changes from structural ones; none forces a compile.
    std::optional<timeline_core::Project> installed_;
    bool installed_flag_ = true;
    std::uint64_t generation_ = 0;
    std::uint64_t sessions_sent_ = 0;
    render::WarpKeySet ready_;  // renderings the link's cache holds
    std::optional<CompileJob> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

// The running live link of the host, or null.
LiveAudioLink* live_audio(StudioHost& host);
const LiveAudioLink* live_audio(const StudioHost& host);

// Starts the live engine (or reports the running one), pushes the project
// and brings the engine to the host's transport state.
std::expected<nlohmann::json, StudioError> start_live(StudioHost& host,
                                                      const LiveStartOptions& options = {});
// Ends the live engine; transport commands then change only the host's state.
void stop_live(StudioHost& host);
// {"ok", "live"} and, with a live engine, "audible", "channels",
// "configuredRate", "deviceName", "deviceSampleRate", "generation".
nlohmann::json live_info_json(const StudioHost& host);
// The metronome tool: {"beatFrames", "enabled", "levelDb", "live", "ok"}.
nlohmann::json set_metronome(StudioHost& host, std::optional<bool> enabled,
                             std::optional<double> level_db,
                             std::optional<std::uint32_t> count_in_beats);

// Inputs of every full compile.
render::AutomationStore build_automation(const std::vector<timeline_core::Track>& tracks);
render::WarpOverlay warp_overlay(const StudioHost& host);
// The host's mix and metronome into a parameter block.
void sync_params(const StudioHost& host, render::EngineParams& params);
// The refusal text for automation lanes the renderer cannot read, if any.
std::optional<std::string> unreadable_lanes(const timeline_core::Project& project);
// Frames of one beat (tick 0 to tick 960) at the project rate, at least 1.
std::uint64_t beat_frames(const timeline_core::Project& project);

}  // namespace velkor::agent_surface
