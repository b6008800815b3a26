// The host's side of the live link: starting and stopping it, the live push
// with its compile inputs, the parameter sync, the metronome tool and the
// device report.
#include <pthread.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/render/render_pool.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Ratios beyond these bounds are clamped, not rejected: 0.1 is rendered as 0.25 and 5.0 as 4.0.
constexpr double kMinWarpRatio = 0.25;
constexpr double kMaxWarpRatio = 4.0;
// A ratio this close to 1 gets no rendering and no overlay entry: 1.00005 counts as unwarped,
// 1.001 does not.
constexpr double kUnwarpedWithin = 0.0001;
constexpr std::uint32_t kMaxCountInBeats = 16;
constexpr double kMinMetronomeDb = -40.0;
constexpr double kMaxMetronomeDb = 6.0;

// Frames are counted at the project's sample rate, which live_engine_config also gives the engine,
// so the result can go straight into a transport command.
std::uint64_t frame_of(const tc::Project& project, std::uint64_t tick) {
    return project.tempo.tick_to_frame(tick, project.sample_rate);
}

// Loop, position and playing state of the host, sent to a fresh engine.
void restore_transport(LiveAudio& audio, const StudioHost& host, std::uint64_t position_frame,
                       bool playing) {
    const auto& project = host.session.project();
    // The loop region is held in ticks and needs converting, while position_frame is already a
    // frame count.
    if (host.loop_region) {
        audio.command(render::cmd::SetLoop{frame_of(project, host.loop_region->first),
                                           frame_of(project, host.loop_region->second)});
    }
    audio.command(render::cmd::Seek{position_frame});
    // The channel hands commands over in the order they were sent, so Play has to follow Seek or
    // the engine would start from its old position.
    if (playing) audio.command(render::cmd::Play{});
}

// The stand-in once a live engine has been stopped: no engine, but a push
// still records what the renderer could not read.
class StoppedLiveLink final : public LiveLink {
  public:
    bool running() const noexcept override { return false; }
    std::optional<std::string> push(const StudioHost& host) override {
        // The project is still checked here, so a push reports unreadable automation even though
        // nothing plays.
        return unreadable_lanes(host.session.project());
    }
    void transport(const LiveTransportMsg&) override {}
    void set_metronome(const MetronomeSettings&) override {}
    bool playing() const noexcept override { return false; }
    std::uint64_t position_frame() const noexcept override { return 0; }
};

}  // namespace

// Used both for the first start and by grow(), so a replacement engine gets the same capacities
// and differs in its track slots and whatever the host has changed since.
render::EngineConfig live_engine_config(const StudioHost& host, std::uint64_t max_tracks) {
    render::EngineConfig config;
    config.max_tracks = max_tracks;
    config.command_capacity = 2048;
    config.retire_capacity = 64;
    config.max_block_frames = 8192;
    config.loudness_capacity = 48000;
    config.sample_rate = host.session.project().sample_rate;
    config.buffer_frames = 128;
    config.audible = host.audible;
    // The max keeps the unsigned subtraction from wrapping: settings 0 and 1 both pass 0, and 4
    // passes 3.
    config.render_helpers =
        render::RenderPool::helpers_for(std::max<std::size_t>(host.live_render_threads, 1) - 1);
    return config;
}

// ---------------------------------------------------------------------------
// Compile inputs shared by the host's and the link's overlays

namespace {

// One warped clip: the rendering it needs and the slice it is made from.
struct WarpNeed {
    std::string clip_id;
    render::WarpKey key;
    // Sharing ownership keeps the samples alive while a rendering is made, even if the host drops
    // the asset meanwhile.
    std::shared_ptr<const render::AudioBuf> asset;
    double ratio = 1.0;
};

// A template because the host's cache and a job's copy may be different map types; it needs
// find(), end() and a pointer as the mapped value. A clip that fails a check is skipped silently
// and gets no overlay entry.
template <class Assets>
std::vector<WarpNeed> warp_needs(const tc::Project& project, const Assets& assets) {
    std::vector<WarpNeed> needs;
    for (const tc::Track& track : project.tracks) {
        for (const tc::Clip& clip : track.clips) {
            if (clip.kind != tc::ClipKind::Audio) continue;
            double ratio = clip.warp.stretch_ratio.as_f64();
            // Zero, negative and non-finite ratios have to go before the clamp, which would turn 0
            // into 0.25 and let NaN through.
            if (!std::isfinite(ratio) || ratio <= 0.0) continue;
            ratio = std::clamp(ratio, kMinWarpRatio, kMaxWarpRatio);
            if (std::fabs(ratio - 1.0) <= kUnwarpedWithin) continue;
            const auto asset = assets.find(clip.source_id);
            if (asset == assets.end() || !asset->second) continue;
            const std::size_t frames = asset->second->frames.size();
            // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids
            // an overflow in offset plus length. With 1000 frames, offset 900 and length 200, only
            // 100 frames are left, so the clip is skipped.
            if (clip.len_frames == 0 || clip.offset_frames > frames ||
                frames - clip.offset_frames < clip.len_frames) {
                continue;
            }
            // The key holds the clamped ratio, so clips asking for 5.0 and 6.0 of the same slice
            // both end up with the key for 4.0.
            needs.push_back(WarpNeed{
                clip.id,
                render::WarpKey::make(clip.source_id, clip.offset_frames, clip.len_frames, ratio),
                asset->second, ratio});
        }
    }
    return needs;
}

std::shared_ptr<const render::AudioBuf> resolve_need(render::WarpCache& cache, const WarpNeed& need,
                                                     std::uint32_t sample_rate) {
    // subspan does no range check of its own; warp_needs has already established that offset and
    // length lie inside the asset.
    const auto source =
        std::span(need.asset->frames)
            .subspan(need.key.source_offset, static_cast<std::size_t>(need.key.length));
    return cache.resolve(need.key, source, sample_rate, need.ratio);
}

// Writes to the parameter block directly instead of through the command channel, so the values are
// not ordered against commands still queued.
void write_params(const tc::Project& project, const MetronomeSettings& m,
                  render::EngineParams& params) {
    params.set_metronome_grid(m.tempo_num, m.tempo_den, m.phase_anchor_ticks, m.beats_per_bar);
    params.set_metronome_enabled(m.enabled);
    params.set_metronome_level(m.level);
    render::write_mix_params(project, params);
}

}  // namespace

// ---------------------------------------------------------------------------
// LiveAudioLink

LiveAudioLink::LiveAudioLink(std::unique_ptr<LiveAudio> audio, LiveStartOptions options)
    : audio_(std::move(audio)),
      options_(std::move(options)),
      warp_cache_(options_.stretcher ? std::make_shared<render::WarpCache>(options_.stretcher)
                                     : std::make_shared<render::WarpCache>()) {
    // Started in the body, once every member is constructed, because the worker uses the mutex,
    // the cache and audio_ straight away.
    worker_ = std::thread([this] { warp_thread(); });
}

// The worker is joined before any member is destroyed. It looks at stop_ between clips, so this
// can block until the rendering or compile in progress ends; a job still waiting in pending_ is
// dropped.
LiveAudioLink::~LiveAudioLink() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Counts sessions queued for installation. Pushes that change mix values alone do not raise it.
std::uint64_t LiveAudioLink::sessions_sent() const {
    std::lock_guard lock(mu_);
    return sessions_sent_;
}

void LiveAudioLink::wait_warped() {
    std::unique_lock lock(mu_);
    // Both flags are needed: the worker empties pending_ and sets busy_ under one lock, so there
    // is no moment between taking a job and working on it that looks idle.
    cv_.wait(lock, [&] { return !pending_ && !busy_; });
}

std::optional<std::string> LiveAudioLink::grow(const StudioHost& host, std::uint64_t tracks) {
    // Doubling keeps a project that gains tracks one by one from reopening the output each time:
    // 16 slots and 17 tracks give 32, while 16 slots and 40 tracks give 40.
    const std::uint64_t slots = std::max(tracks, audio_->track_slots() * 2);
    // The new engine is opened before the old one is let go, so a refusal
    // leaves the old one playing what it has.
    auto next = LiveAudio::start(live_engine_config(host, slots), options_);
    if (!next) {
        return StudioError::audio(fmt::format("live engine cannot grow to {} track slots: {}",
                                              slots, next.error().message()))
            .text();
    }
    // Read from the old engine before the swap, and after the new one has opened, so playback
    // resumes close to where it had got to.
    const auto& stats = *audio_->stats();
    const std::uint64_t position = stats.position_frame.load(std::memory_order_relaxed);
    const bool was_playing = stats.playing.load(std::memory_order_relaxed);
    std::unique_ptr<LiveAudio> old;
    {
        // The worker reads audio_ under this lock. Clearing installed_ makes the push that called
        // grow() take the structural path, since the new engine has no session yet.
        std::lock_guard lock(mu_);
        old = std::exchange(audio_, std::move(*next));
        installed_.reset();
    }
    // Destroying the old engine sends it a shutdown and joins its thread, so this happens outside
    // the lock to keep the worker from waiting on it.
    old.reset();
    restore_transport(*audio_, host, position, was_playing);
    return std::nullopt;
}

// All or nothing: one missing rendering returns false with the overlay untouched, and the push
// goes to the worker. A project without warped clips passes with an empty overlay, so it is
// compiled on the caller's thread.
bool LiveAudioLink::cached_overlay(const CompileJob& job, render::WarpOverlay& overlay) {
    const auto needs = warp_needs(job.project, job.assets);
    {
        std::lock_guard lock(mu_);
        for (const auto& need : needs)
            if (!ready_.contains(need.key)) return false;
    }
    for (const auto& need : needs)
        overlay[need.clip_id] = {resolve_need(*warp_cache_, need, job.project.sample_rate),
                                 need.ratio};
    return true;
}

// Runs on the pushing thread or on the worker. Compiling happens without the lock; the generation
// is compared afterwards under it. An empty return means installed or superseded, and text means
// the compile was refused.
std::optional<std::string> LiveAudioLink::compile_and_install(const CompileJob& job,
                                                              const render::WarpOverlay& overlay) {
    std::uint64_t slots;
    {
        std::lock_guard lock(mu_);
        slots = audio_->track_slots();
    }
    const auto automation = build_automation(job.project.tracks);
    auto compiled =
        render::compile_session_full(job.project, job.assets, overlay, automation, slots, job.flag);
    // Held from the generation check to the end, so no newer push can raise generation_ between
    // the check and the install.
    std::lock_guard lock(mu_);
    // A later push owns the engine's state now.
    if (job.generation != generation_) return std::nullopt;
    if (!compiled) {
        // The engine keeps playing the session it has.
        installed_.reset();
        return StudioError::audio(compiled.error()).text();
    }
    // The parameters are written before the session is queued, so the engine finds the new mix
    // values in place when it receives the session. Queuing does not wait for the session to be
    // installed.
    write_params(job.project, job.metronome, *audio_->params());
    audio_->command(render::cmd::InstallSession{std::move(*compiled)});
    ++sessions_sent_;
    installed_ = job.project;
    installed_flag_ = job.flag;
    return std::nullopt;
}

// Takes one of three ways: mix values go straight to the parameter block, a change whose
// renderings are all ready is compiled here, and anything else is left to the worker.
std::optional<std::string> LiveAudioLink::push(const StudioHost& host) {
    const tc::Project& project = host.session.project();
    // A refused grow returns before the generation is raised, so a job the worker already holds
    // stays current and can still be installed.
    if (project.tracks.size() > audio_->track_slots()) {
        if (auto refused = grow(host, project.tracks.size())) return refused;
    }

    CompileJob job;
    {
        std::lock_guard lock(mu_);
        // Raised for mix-only pushes too. If a clip is added and then removed while the worker is
        // still rendering, the second push may match the installed project, and the higher number
        // stops the worker from installing the added clip.
        job.generation = ++generation_;
        // The order matters: installed_ is tested first because classify_change dereferences it. A
        // different compile flag forces a compile even when the project is the same.
        const bool structural =
            !installed_ || installed_flag_ != host.compile_flag ||
            render::classify_change(*installed_, project) == render::ChangeKind::Structure;
        if (!structural) {
            // Mix values reach the playing session through the parameter block.
            write_params(project, host.metronome_settings(), *audio_->params());
            // Later pushes are compared with this copy, so it has to follow mix changes as well.
            installed_ = project;
            return std::nullopt;
        }
    }
    // The job gets its own copies, because the worker reads them after this call has returned and
    // the host may have changed by then.
    job.project = project;
    job.assets = render::AssetCache(host.asset_cache.begin(), host.asset_cache.end());
    job.metronome = host.metronome_settings();
    job.flag = host.compile_flag;

    render::WarpOverlay overlay;
    if (cached_overlay(job, overlay)) {
        render::WarpKeySet in_use;
        for (const auto& need : warp_needs(job.project, job.assets))
            in_use.insert(need.key);
        {
            std::lock_guard lock(mu_);
            pending_.reset();  // older than this push
            // ready_ and the cache are cut to the same keys under one lock, so ready_ does not go
            // on listing a rendering that was just evicted.
            ready_ = in_use;
            // Renderings no clip uses any more go.
            warp_cache_->retain_keys(in_use);
        }
        // On this path a compile error goes back to the caller; on the worker's path it is printed
        // to stderr.
        return compile_and_install(job, overlay);
    }
    {
        std::lock_guard lock(mu_);
        // One slot, not a queue: if pushes A, B and C arrive during a long rendering, C alone is
        // left for the worker.
        pending_ = std::move(job);  // an older job waiting is superseded
    }
    cv_.notify_all();
    return std::nullopt;
}

void LiveAudioLink::warp_thread() {
    // Linux limits thread names to 16 bytes including the terminator. This one has 15 characters,
    // and a longer one would be refused.
    pthread_setname_np(pthread_self(), "velkor-live-wrp");
    for (;;) {
        CompileJob job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return stop_ || pending_; });
            // Tested before pending_, so shutdown does not begin another job.
            if (stop_) return;
            job = std::move(*pending_);
            pending_.reset();
            // Set under the same lock that empties pending_, which wait_warped() relies on.
            busy_ = true;
        }
        const auto needs = warp_needs(job.project, job.assets);
        render::WarpOverlay overlay;
        render::WarpKeySet in_use;
        bool stopped = false;
        for (const auto& need : needs) {
            {
                std::lock_guard lock(mu_);
                // Checked before each clip, so shutdown waits for one rendering at most and not
                // for the whole project.
                stopped = stop_;
            }
            if (stopped) break;
            overlay[need.clip_id] = {resolve_need(*warp_cache_, need, job.project.sample_rate),
                                     need.ratio};
            in_use.insert(need.key);
            // A later push may evict what a superseded job made; only a
            // current job may say a rendering is there.
            std::lock_guard lock(mu_);
            // Keys are added one by one, so a new push that needs just the clips finished so far
            // can compile at once on its own thread.
            if (job.generation == generation_) ready_.insert(need.key);
        }
        if (!stopped) {
            // The command that caused this push has answered long ago: the
            // refusal can only be a diagnostic line.
            if (auto refused = compile_and_install(job, overlay))
                fmt::print(stderr, "live push: {}\n", *refused);
            bool current;
            {
                std::lock_guard lock(mu_);
                // Once a newer push exists, cutting the cache to this job's keys could evict
                // renderings that push depends on, so the trimming is left to it.
                current = job.generation == generation_ && !pending_;
                if (current) {
                    // Renderings no clip of the latest project uses any more go.
                    ready_ = in_use;
                    warp_cache_->retain_keys(in_use);
                }
            }
        }
        {
            std::lock_guard lock(mu_);
            // Cleared after the install and the trimming, and also when stopping, so wait_warped()
            // returns with the job fully settled and is not left waiting at shutdown.
            busy_ = false;
        }
        cv_.notify_all();
        if (stopped) return;
    }
}

// Each operation becomes one queued command and returns without waiting for the engine. Seek reads
// frame, SetLoop reads frame and end_frame, and the others ignore both.
void LiveAudioLink::transport(const LiveTransportMsg& msg) {
    using Op = LiveTransportMsg::Op;
    switch (msg.op) {
        case Op::Play:
            audio_->command(render::cmd::Play{});
            break;
        case Op::Stop:
            audio_->command(render::cmd::Stop{});
            break;
        case Op::Seek:
            audio_->command(render::cmd::Seek{msg.frame});
            break;
        case Op::SetLoop:
            audio_->command(render::cmd::SetLoop{msg.frame, msg.end_frame});
            break;
        case Op::ClearLoop:
            audio_->command(render::cmd::ClearLoop{});
            break;
    }
}

// Goes through the parameter block, so a metronome change needs no compile and leaves the
// generation alone.
void LiveAudioLink::set_metronome(const MetronomeSettings& s) {
    auto& params = *audio_->params();
    params.set_metronome_grid(s.tempo_num, s.tempo_den, s.phase_anchor_ticks, s.beats_per_bar);
    params.set_metronome_enabled(s.enabled);
    params.set_metronome_level(s.level);
}

bool LiveAudioLink::playing() const noexcept {
    // A relaxed load gives a snapshot with no ordering against other fields, so playing and
    // position read one after the other may belong to different moments.
    return audio_->stats()->playing.load(std::memory_order_relaxed);
}

std::uint64_t LiveAudioLink::position_frame() const noexcept {
    return audio_->stats()->position_frame.load(std::memory_order_relaxed);
}

const render::EngineStats* LiveAudioLink::stats() const noexcept {
    // The pointer carries no ownership, and a push that outgrows the track slots replaces audio_.
    // Fetch it again after a push instead of keeping it.
    return audio_->stats().get();
}

const render::MeterBank* LiveAudioLink::meters() const noexcept {
    return audio_->meters().get();
}

void LiveAudioLink::start_count_in(std::uint32_t beats, std::uint64_t frames_per_beat) {
    // A beat length of 0 is raised to 1 frame, so the engine is not given an empty beat.
    audio_->command(render::cmd::CountIn{beats, std::max<std::uint64_t>(1, frames_per_beat)});
}

void LiveAudioLink::cancel_count_in() {
    audio_->command(render::cmd::CancelCountIn{});
}

// ---------------------------------------------------------------------------
// Host operations

LiveAudioLink* live_audio(StudioHost& host) {
    return dynamic_cast<LiveAudioLink*>(host.live.get());
}

void LiveAudioLink::note(const LiveNoteMsg& msg) {
    if (msg.on) {
        audio_->command(
            render::cmd::NoteOn{msg.pitch, msg.velocity, msg.id, msg.track, msg.hold_frames});
    } else {
        // A note is released by id and track, so the id has to match the one sent with its NoteOn.
        audio_->command(render::cmd::NoteOff{msg.id, msg.track});
    }
}

const LiveAudioLink* live_audio(const StudioHost& host) {
    return dynamic_cast<const LiveAudioLink*>(host.live.get());
}

std::expected<json, StudioError> start_live(StudioHost& host, const LiveStartOptions& options) {
    // Starting twice is not an error: the running link is reported and the new options are
    // ignored.
    if (host.live_running()) return live_info_json(host);
    // The minimum leaves spare slots in a small project, so its first added tracks do not force a
    // new engine.
    const std::uint64_t tracks =
        std::max<std::uint64_t>(host.session.project().tracks.size(), kMinLiveTracks);
    auto audio = LiveAudio::start(live_engine_config(host, tracks), options);
    if (!audio) return std::unexpected(std::move(audio.error()));
    // Assigned once the output is open, so a failed start leaves host.live as it was. The options
    // are kept because grow() opens its engine with them.
    host.live = std::make_unique<LiveAudioLink>(std::move(*audio), options);
    // The link has to be in place before this push. A session that needs no new renderings is
    // queued ahead of the transport commands below; otherwise the worker installs it later.
    host.push_live_session();
    if (auto* link = live_audio(host)) {
        const auto& project = host.session.project();
        LiveTransportMsg loop{LiveTransportMsg::Op::SetLoop};
        if (host.loop_region) {
            loop.frame = frame_of(project, host.loop_region->first);
            loop.end_frame = frame_of(project, host.loop_region->second);
            link->transport(loop);
        }
        // The position comes from the host's ticks because no earlier engine is consulted here,
        // unlike in grow().
        link->transport({LiveTransportMsg::Op::Seek, frame_of(project, host.position_ticks)});
        if (host.playing) link->transport({LiveTransportMsg::Op::Play});
    }
    return live_info_json(host);
}

void stop_live(StudioHost& host) {
    // Replacing the link destroys the old one, which joins its worker and then shuts down and
    // joins the audio thread, so the call can block for a while.
    host.live = std::make_unique<StoppedLiveLink>();
}

json live_info_json(const StudioHost& host) {
    const LiveAudioLink* link = live_audio(host);
    // Not running is a normal answer: ok stays true and the device fields are left out.
    if (!link || !link->running()) return json{{"ok", true}, {"live", false}};
    const auto& info = link->output_info();
    return json{{"ok", true},
                {"live", true},
                {"deviceName", info.device_name},
                {"deviceSampleRate", info.device_sample_rate},
                {"configuredRate", info.configured_rate},
                {"channels", info.channels},
                {"audible", info.audible},
                {"generation", info.generation}};
}

std::uint64_t beat_frames(const tc::Project& project) {
    const std::uint64_t one = frame_of(project, 960);
    const std::uint64_t zero = frame_of(project, 0);
    // Measured from the start of the timeline. If tick 960 falls on frame 24000 and tick 0 on
    // frame 0, the result is 24000; if both fall on one frame, it is 1, so the length is never
    // zero.
    return std::max<std::uint64_t>(1, one > zero ? one - zero : 0);
}

json set_metronome(StudioHost& host, std::optional<bool> enabled, std::optional<double> level_db,
                   std::optional<std::uint32_t> count_in_beats) {
    // Absent arguments leave their settings alone. The host is updated first because
    // metronome_settings() is read from it below.
    if (enabled) host.metronome = *enabled;
    // Out-of-range levels are clamped: 12 dB becomes 6 and -60 dB becomes -40.
    if (level_db) host.metronome_level_db = std::clamp(*level_db, kMinMetronomeDb, kMaxMetronomeDb);
    LiveAudioLink* link = live_audio(host);
    if (link) link->set_metronome(host.metronome_settings());
    const std::uint64_t frames = beat_frames(host.session.project());
    // A count-in is ignored without a live link. Zero cancels a running one, and 20 beats are cut
    // to 16.
    if (count_in_beats && link) {
        if (*count_in_beats == 0) {
            link->cancel_count_in();
        } else {
            link->start_count_in(std::min(*count_in_beats, kMaxCountInBeats), frames);
        }
    }
    return json{{"ok", true},
                {"enabled", host.metronome},
                {"levelDb", host.metronome_level_db.value_or(0.0)},
                {"beatFrames", frames},
                {"live", link != nullptr}};
}

render::AutomationStore build_automation(const std::vector<tc::Track>& tracks) {
    render::AutomationStore store;
    for (const tc::Track& t : tracks) {
        for (const auto& [path, lane] : t.automation.iter_lanes()) {
            for (const auto& point : *lane) {
                // Each point is stored as linear with its position still in ticks, and its value
                // is narrowed to float.
                store.add_point_path(
                    t.id, path.text(),
                    render::RawPoint{render::Interp::Linear, 1.0f, point.position_ticks,
                                     static_cast<float>(point.value.as_f64())});
            }
        }
    }
    return store;
}

// Works on the host's own cache, apart from the link's, and resolves every clip on the calling
// thread instead of leaving the work to a worker.
render::WarpOverlay warp_overlay(const StudioHost& host) {
    const tc::Project& project = host.session.project();
    render::WarpOverlay overlay;
    render::WarpKeySet in_use;
    for (const auto& need : warp_needs(project, host.asset_cache)) {
        overlay[need.clip_id] = {resolve_need(*host.warp_cache, need, project.sample_rate),
                                 need.ratio};
        in_use.insert(need.key);
    }
    // Done after the loop, when the keys of all clips are known; trimming earlier could evict a
    // rendering that a later clip still uses.
    host.warp_cache->retain_keys(in_use);
    return overlay;
}

// Writes the same set of values as a live push, so parameters synced here and there agree.
void sync_params(const StudioHost& host, render::EngineParams& params) {
    write_params(host.session.project(), host.metronome_settings(), params);
}

std::optional<std::string> unreadable_lanes(const tc::Project& project) {
    // The lanes are checked against targets taken from the same project, so the answer depends on
    // the project alone and needs no engine.
    return render::refuse_unreadable_lanes(render::project_lanes(project),
                                           render::LaneTargets::of(project));
}

}  // namespace velkor::agent_surface
