#pragma once
// The real-time render core: installs compiled sessions (crossfading from the
// old one and handing over the running state of every instrument, effect and
// delay line whose identity is unchanged), runs the transport, and renders
// stereo blocks. Each block is cut into runs at the frames where a transport
// or note event applies (a loop wrap, a seek at silence, the end of a stop, a
// timed live note, the end of the session crossfade); within a run every
// schedule step renders all of its frames at once, with every ramp and fade
// still advancing frame by frame, so the samples are those of a frame-by-frame
// walk. The live output callback and the offline renderer drive the same
// `render`. After construction the core never
// allocates, frees, locks or blocks: commands arrive on a bounded queue and
// whatever it lets go of leaves on the drop queue.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include <readerwriterqueue/readerwriterqueue.h>

#include "velkor/render/fx_delay.hpp"
#include "velkor/render/fx_dynamics.hpp"
#include "velkor/render/instruments.hpp"
#include "velkor/render/meters.hpp"
#include "velkor/render/params.hpp"
#include "velkor/render/render_pool.hpp"
#include "velkor/render/session.hpp"
#include "velkor/render/stats.hpp"
#include "velkor/render/track_render.hpp"

namespace velkor::render {

inline constexpr std::size_t kCommandCapacity = 2048;
inline constexpr std::size_t kDropCapacity = 64;
inline constexpr std::size_t kCaptureCapacity = 2;
inline constexpr std::size_t kLiveNotes = 16;
inline constexpr std::uint32_t kSessionCrossfade = 240;
inline constexpr std::uint32_t kLimiterSwitchFrames = 240;
inline constexpr std::size_t kMaxDeviceBlock = 8192;

struct RenderCoreConfig {
    std::uint64_t max_tracks = 64;
    std::uint32_t sample_rate = 48000;
    bool click_output = true;
    // Walks the schedule once per frame instead of once per run: the
    // reference the run renderer is checked against.
    bool frame_by_frame = false;
    // Helper threads that render a run's tracks and buses beside the calling
    // thread (0: the calling thread alone, the reference). The samples are
    // the same bits either way: every sum into a shared node is made in the
    // schedule's order.
    std::size_t render_helpers = 0;
    // With helpers, every run goes to them, however light its steps (runs
    // whose steps take under `share_above_ns` a frame otherwise stay on the calling thread).
    bool always_share = false;
    // The steps' time a frame, measured on the calling thread alone, from which
    // a run is shared: 250 ns for an offline render; a live core shares only
    // what would take the calling thread past a quarter of each frame's time.
    double share_above_ns = 250.0;
    // Off for a render whose meters no one reads (an export): the runs skip
    // the track, bus and master sums and the true peak, and the meter bank
    // keeps nothing of them. The samples are the same.
    bool metering = true;
    // Called by a helper each time it has claimed a step, before it starts it:
    // the tests' way to hold a helper there, as a busy machine may. The calling
    // thread then takes the step back and computes it itself.
    void (*on_helper_claim)(void* context, std::size_t helper) noexcept = nullptr;
    void* on_helper_claim_context = nullptr;
};

// A buffer of stereo frames being filled with the master output.
struct CaptureBuf {
    std::vector<Frame2> storage;  // capacity = storage.size()
    std::size_t length = 0;
};

namespace cmd {
struct InstallSession {
    std::unique_ptr<RtSession> session;
};
struct Play {};
struct Stop {};
struct Seek {
    std::uint64_t frame = 0;
};
struct SetLoop {
    std::uint64_t start = 0, end = 0;
};
struct ClearLoop {};
struct SetCapture {
    bool restart = false;
    CaptureBuf buffer;
};
struct NoteOn {
    std::uint8_t pitch = 60;
    float velocity = 1.0f;
    std::uint32_t id = 0;
    std::uint64_t track = 0;
    std::uint64_t duration = 0;  // 0 = held until NoteOff
};
struct NoteOff {
    std::uint32_t id = 0;
    std::uint64_t track = 0;
};
struct CountIn {
    std::uint32_t beats = 0;
    std::uint64_t frames_per_beat = 1;
};
struct CancelCountIn {};
}  // namespace cmd

using RenderCommand =
    std::variant<cmd::InstallSession, cmd::Play, cmd::Stop, cmd::Seek, cmd::SetLoop, cmd::ClearLoop,
                 cmd::SetCapture, cmd::NoteOn, cmd::NoteOff, cmd::CountIn, cmd::CancelCountIn>;

// What the audio thread retires: a compiled session or a replaced capture buffer.
using DropPayload = std::variant<std::unique_ptr<RtSession>, CaptureBuf>;

// Bounded single-producer queues; the sender's try_enqueue never allocates.
using CommandQueue = moodycamel::ReaderWriterQueue<RenderCommand>;
using DropQueue = moodycamel::BlockingReaderWriterQueue<DropPayload>;
using CaptureQueue = moodycamel::ReaderWriterQueue<CaptureBuf>;
using LoudnessQueue = moodycamel::BlockingReaderWriterQueue<Frame2>;

// The thread that frees what the audio thread retires. Stops (and frees
// whatever is still queued) when destroyed.
class DropThread {
  public:
    // `name` is cut to the 15 characters Linux keeps; a thread that cannot
    // be started throws std::runtime_error with `failure` as its text.
    DropThread(std::shared_ptr<DropQueue> queue, const char* name,
               const char* failure = "spawn drop thread");
    ~DropThread();
    DropThread(const DropThread&) = delete;
    DropThread& operator=(const DropThread&) = delete;
    [[nodiscard]] std::uint64_t dropped() const noexcept {
        return dropped_.load(std::memory_order_relaxed);
    }

  private:
    void run();

    std::shared_ptr<DropQueue> queue_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

// The channels a core is built with.
struct CoreChannels {
    std::shared_ptr<CommandQueue> commands;
    std::shared_ptr<DropQueue> drop;
    std::shared_ptr<CaptureQueue> capture;
    std::shared_ptr<LoudnessQueue> loudness;  // may be empty
    static CoreChannels make(std::size_t command_capacity = kCommandCapacity,
                             std::size_t drop_capacity = kDropCapacity,
                             std::size_t loudness_capacity = 0);
};

struct LiveNoteSlot {
    std::uint64_t track = 0;
    std::uint64_t remaining = 0;
    bool held = false;
    std::uint64_t age = 0;
    std::uint32_t id = 0;
    bool active = false;
};

enum class LimiterSwitch : std::uint8_t { Idle, FadingOut, FadingIn };

class RenderCore {
  public:
    RenderCore(const RenderCoreConfig& config, std::shared_ptr<const EngineParams> params,
               std::shared_ptr<MeterBank> meters, const CoreChannels& channels,
               std::shared_ptr<EngineStats> stats);
    ~RenderCore();
    RenderCore(const RenderCore&) = delete;
    RenderCore& operator=(const RenderCore&) = delete;

    // Renders `frames` stereo frames into `out` (interleaved L, R); returns the
    // time spent in nanoseconds.
    std::uint64_t render(float* out, std::size_t frames) noexcept;
    // The same for a caller that reads `out` only once it is told: without
    // meters, the last run's returns, master chain and master section may be
    // left for the next call, which finishes them while its first run's
    // tracks render on the helpers (on this block's parameters: the caller
    // writes none during a call). `out` keeps its last left_tail_frames()
    // frames unwritten until then, or until finish_left_tail().
    std::uint64_t render_leaving_tail(float* out, std::size_t frames) noexcept;
    void finish_left_tail() noexcept;
    [[nodiscard]] std::size_t left_tail_frames() const noexcept;

    // ---- read-outs for the host and tests ----
    [[nodiscard]] std::uint64_t playhead() const noexcept { return playhead_; }
    [[nodiscard]] bool playing() const noexcept { return playing_; }
    [[nodiscard]] float fade_gain() const noexcept { return fade_gain_; }
    [[nodiscard]] std::uint32_t crossfade_remaining() const noexcept {
        return crossfade_remaining_;
    }
    [[nodiscard]] const RtSession* current() const noexcept { return current_.get(); }
    [[nodiscard]] const RtSession* retiring() const noexcept { return retiring_.get(); }
    [[nodiscard]] const RtSession* pending() const noexcept { return pending_.get(); }
    [[nodiscard]] bool limiter_on() const noexcept { return limiter_on_; }
    [[nodiscard]] LimiterSwitch limiter_switch() const noexcept { return switch_state_; }
    [[nodiscard]] std::size_t live_note_count() const noexcept { return live_count_; }
    [[nodiscard]] const std::array<LiveNoteSlot, kLiveNotes>& live_notes() const noexcept {
        return live_;
    }
    [[nodiscard]] bool loop_enabled() const noexcept { return loop_enabled_; }
    [[nodiscard]] std::uint64_t loop_start() const noexcept { return loop_start_; }
    [[nodiscard]] std::uint64_t loop_end() const noexcept { return loop_end_; }
    [[nodiscard]] std::uint32_t count_in_beats() const noexcept { return count_in_beats_; }
    [[nodiscard]] const TrackState& track_state(std::size_t slot) const noexcept {
        return tracks_[slot];
    }
    [[nodiscard]] const RenderCoreConfig& config() const noexcept { return cfg_; }
    // The current session renders in runs rather than frame by frame.
    [[nodiscard]] bool renders_in_runs() const noexcept {
        return !cfg_.frame_by_frame && current_ && runs_ok_;
    }
    // The current session's runs may be shared with the helper threads.
    [[nodiscard]] bool renders_on_helpers() const noexcept {
        return renders_in_runs() && pool_ && steps_ok_;
    }
    // Runs rendered on the helpers so far.
    [[nodiscard]] std::uint64_t shared_runs() const noexcept { return shared_runs_; }
    // Steps a helper had claimed but not started that the calling thread took back.
    [[nodiscard]] std::uint64_t steps_taken_back() const noexcept { return taken_back_; }
    // Shared runs whose returns and master section were left for while the
    // helpers rendered the next run's tracks.
    [[nodiscard]] std::uint64_t overlapped_tails() const noexcept { return overlapped_tails_; }
    [[nodiscard]] std::size_t render_helpers() const noexcept {
        return pool_ ? pool_->helpers() : 0;
    }

  private:
    std::uint64_t render_block(float* out, std::size_t frames, bool leave_tail) noexcept;
    void load_fx_targets(RtFx& fx) noexcept;
    void apply(RenderCommand& c) noexcept;
    void install_session(std::unique_ptr<RtSession> s) noexcept;
    void prepare(RtSession& s) noexcept;
    void hand_over(RtSession& from, RtSession& to) noexcept;
    void drop_session(std::unique_ptr<RtSession> s) noexcept;
    void silence_instruments() noexcept;
    void release_live(const LiveNoteSlot& slot) noexcept;
    void start_live_note(const cmd::NoteOn& n) noexcept;
    void load_block_targets(std::size_t n) noexcept;
    void load_track_target(std::size_t slot, bool any_solo) noexcept;
    void snap_track(std::size_t slot) noexcept;
    // `in_steps`: the effects of the tracks and buses are left for their own steps to load.
    void load_session_targets(bool snap, bool in_steps = false) noexcept;
    void load_step_targets(const RtStep& step) noexcept;
    void frame_start() noexcept;
    void render_frame(float* out) noexcept;
    void send_edges(const RtStep& step, const Frame2& post, const Frame2& pre,
                    const RtTrack* lanes_of, std::size_t lane_cursor_slot, bool bus) noexcept;
    void master_section(float* out, Frame2 m) noexcept;
    Frame2 master_chain(Frame2 m) noexcept;
    void master_end(float* out, const Frame2& m) noexcept;
    // The master section of a run, each later frame's own start just before it.
    void master_run(float* out, Frame2* m, std::size_t n) noexcept;
    // Its parts: the master gain and the limiter over the run; a frame's
    // master sums, output, capture and loudness; and the transport's advance
    // at the end of a frame (true when it was playing).
    void master_gain_run(Frame2* m, std::size_t n) noexcept;
    void master_out(float* out, const Frame2& m) noexcept;
    bool advance_transport() noexcept;

    // Runs: the frames from the current one up to the next event, at most
    // kRunFrames, with their playheads, transport fades and crossfade gains.
    [[nodiscard]] bool runs_apply(const RtSession& s) const noexcept;
    std::size_t plan_run(std::size_t most) noexcept;
    std::size_t walk_run(std::size_t most) noexcept;  // plan_run's frames one by one
    // Whether the next `frames` frames' starts and the transport's advance only
    // move the playhead: no live note, seek, fade, crossfade, stop or loop end.
    [[nodiscard]] bool steady_transport(std::size_t frames) const noexcept;
    void render_run(float* out, std::size_t n) noexcept;
    Frame2* run_slot(std::size_t slot) noexcept { return nodes_base_ + slot * kRunFrames; }
    static Frame2* slot_of(Frame2* nodes, std::size_t slot) noexcept {
        return nodes + slot * kRunFrames;
    }

    // A step of a run is computed (everything that touches only its own
    // state: its track or bus, its effects, its meters) and then committed
    // (its sums into the node slots it feeds, in schedule order). The
    // scratch of the thread computing it and the outputs of the step:
    struct RunLane {
        Frame2* work = nullptr;  // 4 x kRunFrames
        NoteOut* scratch = nullptr;
    };
    struct StepOut {
        Frame2* post = nullptr;  // kRunFrames each
        Frame2* pre = nullptr;
        float* send_a = nullptr;
        float* send_b = nullptr;
        // Send a's and b's level when it is the same over the run, else NaN:
        // the commit then reads no level array (a step's arrays are in the
        // cache of the core that computed it, and the commits go one by one)
        // and adds with one multiply for the run. Null: the commit selects
        // frame by frame.
        float* levels = nullptr;
    };
    // Returns the underrun flag.
    bool step_compute(const RtStep& step, std::size_t n, const RunLane& lane,
                      const StepOut& out) noexcept;
    void step_commit(const RtStep& step, std::size_t n, const StepOut& out) noexcept;
    bool track_compute(const RtStep* step, std::size_t t, std::size_t n, const RunLane& lane,
                       const StepOut& out) noexcept;
    void track_commit(const RtStep* step, std::size_t t, std::size_t n, const StepOut& out,
                      bool to_master) noexcept;

    // The helpers' share: which committed steps each step waits for, the
    // rounds (one per run), claiming, computing and committing in order.
    void plan_steps(const RtSession& s) noexcept;
    // Orders the claims of the first `steps` steps by their recent costs.
    void order_steps(std::size_t steps) noexcept;
    [[nodiscard]] bool choose_shared() noexcept;
    // The first `steps` steps of the schedule on the helpers; the calling
    // thread finishes the run before's tail once the round is open.
    void render_steps_shared(std::size_t n, std::size_t steps) noexcept;
    // The returns and the master chain on the node slots at `nodes`.
    void returns_run(Frame2* nodes, std::size_t n, const StepOut& out) noexcept;
    void master_chain_run(const RtStep& step, Frame2* nodes, const std::uint64_t* playheads,
                          std::size_t n, const RunLane& lane) noexcept;
    // The returns, master chain and master section of the run before, left
    // for while the helpers render this run's tracks.
    void finish_tail() noexcept;
    // Zeroes the first n frames of the slots a run of this block sums into.
    void clear_slots(Frame2* nodes, std::size_t n) noexcept;
    static void round_work(void* core, std::size_t participant) noexcept;
    // `own_only`: only the participant's own steps, returning once none of
    // them can be claimed now.
    void take_steps(std::size_t participant, bool own_only = false) noexcept;
    [[nodiscard]] bool start_step(std::size_t k, std::uint32_t round) noexcept;
    void compute_step(std::size_t k, std::uint32_t round, const RunLane& lane) noexcept;
    [[nodiscard]] bool take_back(std::uint32_t round) noexcept;
    void commit_ready(std::uint32_t round) noexcept;
    StepOut step_out(std::size_t k) noexcept;
    RunLane lane_of(std::size_t participant) noexcept;
    void run_edges(const RtStep& step, const Frame2* post, const Frame2* pre,
                   const RtTrack* lanes_of, std::size_t track_slot, bool bus,
                   std::size_t n) noexcept;
    void start_click(bool accent) noexcept;
    void publish(std::size_t frames, std::uint64_t elapsed_ns) noexcept;

    RenderCoreConfig cfg_;
    std::shared_ptr<const EngineParams> params_;
    std::shared_ptr<MeterBank> meters_;
    std::shared_ptr<EngineStats> stats_;
    CoreChannels ch_;

    std::unique_ptr<RtSession> current_, retiring_, pending_;
    std::uint32_t crossfade_remaining_ = 0;

    // Transport.
    std::uint64_t playhead_ = 0;
    bool playing_ = false;
    bool seek_pending_ = false;
    std::uint64_t pending_seek_ = 0;
    bool loop_enabled_ = false;
    std::uint64_t loop_start_ = 0, loop_end_ = 0;
    float fade_gain_ = 0.0f, fade_target_ = 0.0f;

    // Per frame.
    std::vector<Frame2> nodes_;  // max_tracks + 35
    std::vector<TrackState> tracks_;
    std::vector<TrackTargets> targets_;
    std::size_t n_ = 0, n_cur_ = 0, n_old_ = 0;
    bool loop_wrap_ = false;
    float xfade_ = 1.0f;
    bool underrun_ = false;
    NoteOut scratch_;

    // Buses and edges.
    std::array<Ramp, kMaxRouteNodes> bus_ramp_{};
    std::array<float, kMaxRouteNodes> bus_target_{};
    std::array<float, kMaxRouteNodes> bus_lane_db_{};
    std::array<float, kMaxRouteNodes> bus_lane_lin_{};
    std::array<std::uint64_t, kMaxRouteNodes> bus_cursor_{};
    std::size_t buses_ = 0;
    std::array<Ramp, kMaxRouteEdges> edge_ramp_{};
    std::array<float, kMaxRouteEdges> edge_target_{};
    struct BlockMeter {
        float peak_l = 0, peak_r = 0;
        double sumsq = 0;
    };
    std::array<BlockMeter, kMeterNodeSlots> bus_meter_{};

    // Returns.
    ReverbBus reverb_;
    DelayBus delay_;
    Ramp reverb_ret_{1.0f, 1.0f / 240.0f}, delay_ret_{1.0f, 1.0f / 240.0f};
    float reverb_ret_target_ = 1, delay_ret_target_ = 1;
    float reverb_damping_ = 0.35f, reverb_size_ = 0.84f;
    std::uint32_t delay_frames_ = 18000;
    float delay_feedback_ = 0.35f, delay_tone_ = 0.4f;

    // Master.
    Ramp master_{1.0f, 1.0f / 240.0f};
    float master_target_ = 1.0f;
    Limiter limiter_;
    bool limiter_on_ = false;
    LimiterSwitch switch_state_ = LimiterSwitch::Idle;
    bool switch_target_ = false;
    std::uint32_t switch_counter_ = 0;
    float ceiling_ = 0.891251f, release_ = 0.0f;
    TruePeakDetector true_peak_;
    float m_peak_l_ = 0, m_peak_r_ = 0, m_tp_ = 0;
    double m_sumsq_ = 0, m_lr_ = 0, m_ll_ = 0, m_rr_ = 0;

    // Live notes.
    std::array<LiveNoteSlot, kLiveNotes> live_{};
    std::size_t live_count_ = 0;
    std::uint64_t age_ = 0;

    // Metronome and count-in.
    BeatClock clock_;
    struct ClockInputs {
        std::uint32_t sample_rate = 0, tempo_num = 0, tempo_den = 0;
        std::uint64_t anchor = 0, beats_per_bar = 0;
        float level = 0;
        bool operator==(const ClockInputs&) const = default;
    } seen_;
    bool metronome_on_ = false;
    float click_env_ = 0, click_dec_ = 0, click_phase_ = 0, click_inc_ = 0, click_amp_ = 0;
    float sr_f_ = 48000.0f, dec_accent_ = 0, dec_plain_ = 0;
    std::uint32_t count_in_beats_ = 0;
    std::uint64_t count_in_fpb_ = 1, count_in_counter_ = 0;

    // Capture.
    CaptureBuf capture_;
    bool has_capture_ = false;

    // Run rendering.
    // kRunFrames frames per node slot, twice: a run's tail reads one half
    // while the next run's steps fill the other.
    std::vector<Frame2> run_nodes_;
    Frame2* nodes_base_ = nullptr;  // this run's half
    Frame2* clean_half_ = nullptr;  // a half cleared already, for clean_n_ tracks and clean_buses_
    std::size_t clean_n_ = 0, clean_buses_ = 0;
    std::vector<Frame2> run_post_, run_pre_, run_work_;
    std::vector<Frame2> run_edge_;  // one edge's frames on their way through its delay
    std::vector<float> run_send_a_, run_send_b_;
    std::vector<std::uint64_t> run_ph_;
    std::vector<float> run_fade_, run_xf_;
    bool run_sounding_ = false;
    bool run_consecutive_ = false;      // every run_ph_ one after the one before
    bool run_crossfade_whole_ = false;  // every run_xf_ at 1 or above
    bool runs_ok_ = false;  // the current session's steps can render in runs

    // Rendering on helpers. Each participant's list of steps (`ClaimList`)
    // and commit_ each hold a word of the round (high 32 bits), a count (16
    // bits) and the next place to claim or step to commit (16 bits).
    std::unique_ptr<RenderPool> pool_;
    std::size_t step_cap_ = 0;
    bool steps_ok_ = false;  // the session's steps fit the tables
    // Steps committed before a step's inputs are whole (atomic: a helper reads
    // it before it holds the step, a late one while the next session is planned).
    std::unique_ptr<std::atomic<std::uint32_t>[]> step_need_;
    std::vector<std::uint32_t> slot_writer_;  // planning scratch: last writer + 1 of each slot
    // Whether an effect's key reads a node slot: a track's own slot keeps its
    // output only then (the commit's copy is a cache line's trip each 32 bytes).
    std::vector<std::uint8_t> slot_keyed_;
    // Whether the runs write a node slot (all but the tracks' are cleared for every run anyway).
    std::vector<std::uint8_t> slot_written_;
    // The steps each participant claims first, in schedule order, shared out
    // (`share_steps`) between rounds by each step's recent cost, nanoseconds a
    // frame (atomic: a helper that wakes late may read them while the next
    // round is planned). list_steps_ holds participant p's at p * step_cap_.
    struct alignas(64) ClaimList {
        std::atomic<std::uint64_t> word{0};
    };
    std::size_t participants_ = 1;
    std::unique_ptr<ClaimList[]> lists_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> list_steps_;
    std::vector<std::uint32_t> list_len_;  // each list's steps of the whole schedule
    std::vector<std::uint32_t> round_len_;  // and of this round's
    std::unique_ptr<std::atomic<float>[]> step_cost_;
    float tail_cost_ = 0.0f;  // a left tail's, finished in the next round
    std::vector<std::uint32_t> share_scratch_;  // planning scratch
    std::vector<std::uint8_t> step_home_;
    std::vector<float> share_load_, share_cost_;
    // The homes of the sharing before (valid once a sharing of this schedule is made).
    std::vector<std::uint8_t> kept_home_;
    std::vector<float> share_kept_load_;
    bool homes_kept_ = false;
    std::vector<std::uint8_t> step_underrun_;
    // A run without meters on steps: each track's and bus's effects load their block targets in
    // their step's first run of the block, on whichever thread computes it, rather than all on
    // the rendering thread while the helpers wait for the block's first round.
    bool step_targets_ = false;
    std::uint64_t targets_block_ = 0;
    std::vector<std::uint64_t> step_targets_block_;  // per step: the block its targets are of
    std::unique_ptr<std::atomic<std::uint32_t>[]> step_done_;  // the round a step was computed in
    // The round a step was started in: whoever moves it to the round computes
    // the step, so a claim not yet started can be taken back.
    std::unique_ptr<std::atomic<std::uint32_t>[]> step_start_;
    std::vector<Frame2> step_frames_;                          // per step: post, pre
    std::vector<float> step_sends_;                            // per step: send a, send b
    static constexpr std::size_t kStepLevelsStride = 16;  // floats: a cache line a step
    std::vector<float> step_levels_;                      // per step: StepOut::levels
    std::vector<Frame2> lane_work_;                            // per helper: 4 x kRunFrames
    std::vector<NoteOut> lane_scratch_;                        // per helper
    std::uint32_t round_ = 0;
    std::size_t round_frames_ = 0;
    // Nanoseconds per frame of a run's steps alone: the fastest of the last
    // runs timed alone, and of those being timed now (0: none yet).
    double solo_cost_ = 0.0, solo_fastest_ = 0.0;
    std::uint32_t runs_since_solo_ = 0;
    std::uint32_t solo_every_ = 256;  // runs from one timing alone to the next
    std::uint64_t shared_runs_ = 0;
    std::uint64_t taken_back_ = 0;
    // A run's tail (the steps from tail_from_ on: the returns and the master
    // chain, last in the schedule) and its master section may wait for the
    // next run's round when nothing in them depends on a frame's own start:
    // no click, no limiter switch, no tracks only a retiring session has.
    bool tail_ok_ = false;
    std::size_t tail_from_ = 0;
    bool has_tail_ = false;
    // The master chain's block targets wait for a tail left by the block before.
    bool chain_targets_due_ = false;
    std::uint64_t overlapped_tails_ = 0;
    float* tail_out_ = nullptr;
    Frame2* tail_nodes_ = nullptr;
    std::size_t tail_n_ = 0;
    std::vector<std::uint64_t> tail_ph_;
    alignas(64) std::atomic<std::uint32_t> claim_round_{0};  // the round the lists are of
    alignas(64) std::atomic<std::uint64_t> commit_{0};
    alignas(64) std::atomic<bool> commit_lock_{false};
};

// The device callback's entry: cuts a device buffer of `frames` frames into
// consecutive blocks of at most `scratch_frames` frames (the engine's maximum
// block, 8192 for the live engine), renders each into `scratch` (stereo,
// interleaved) and hands it to `sink(block, offset, n)`, where `offset` is the
// block's first frame in the device buffer. Returns the total render time in
// nanoseconds. Nothing is allocated: the scratch is the caller's.
template <class Sink>
std::uint64_t render_device_blocks(RenderCore& core, float* scratch, std::size_t scratch_frames,
                                   std::size_t frames, Sink&& sink) noexcept {
    const std::size_t block = scratch_frames > 0 ? scratch_frames : 1;
    std::uint64_t total = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = frames - done < block ? frames - done : block;
        total += core.render(scratch, n);
        sink(static_cast<const float*>(scratch), done, n);
        done += n;
    }
    return total;
}

// The same straight into a stereo buffer of `frames` frames.
std::uint64_t render_device_buffer(RenderCore& core, float* out, std::size_t frames,
                                   std::size_t max_block = kMaxDeviceBlock) noexcept;

}  // namespace velkor::render
