/*
 * Renders the engine's stereo output block by block on the audio thread and hands objects it no
 * longer needs to a second thread, which frees them. Each block drains the command queue, promotes
 * a waiting session, copies targets out of the shared parameters, renders its frames and then
 * publishes its timing. Frames come either from runs of several frames or, as a fallback, from a
 * per-frame walk of the session's schedule in which steps pass audio to one another through node
 * slots. A new session is prepared, takes over state from the one it replaces and is crossfaded in
 * while the old one retires. The order inside a block matters, because a tail left over from the
 * block before must still see the targets it was rendered with.
 */
#include "velkor/render/core.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "velkor/render/alloc_guard.hpp"

namespace velkor::render {

namespace {

Frame2 add(const Frame2& a, const Frame2& b) noexcept {
    return {a[0] + b[0], a[1] + b[1]};
}
Frame2 scale(const Frame2& a, float g) noexcept {
    return {a[0] * g, a[1] * g};
}

// What the audio thread cannot hand to the drop thread is leaked, never
// freed there: it is moved into this storage and its destructor never runs.
// A later leak reuses the storage, which leaks the earlier one for good.
alignas(DropPayload) thread_local unsigned char g_leak_store[sizeof(DropPayload)];

void leak(DropPayload&& p) noexcept {
    ::new (static_cast<void*>(g_leak_store)) DropPayload(std::move(p));
}

}  // namespace

// ---- channels and the drop thread -------------------------------------------

CoreChannels CoreChannels::make(std::size_t command_capacity, std::size_t drop_capacity,
                                std::size_t loudness_capacity) {
    CoreChannels c;
    c.commands = std::make_shared<CommandQueue>(command_capacity);
    c.drop = std::make_shared<DropQueue>(drop_capacity);
    c.capture = std::make_shared<CaptureQueue>(kCaptureCapacity);
    // A capacity of zero leaves this pointer null, so null means that no loudness queue was asked
    // for.
    if (loudness_capacity > 0) c.loudness = std::make_shared<LoudnessQueue>(loudness_capacity);
    return c;
}

DropThread::DropThread(std::shared_ptr<DropQueue> queue, const char* name, const char* failure)
    : queue_(std::move(queue)) {
    try {
        // Started in the body rather than in the initialiser list: by now the members that run()
        // reads at once, such as queue_ and stop_, are initialised.
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        throw std::runtime_error(failure);
    }
    // Linux keeps 15 characters of a thread name.
    char short_name[16] = {};
    // At most 15 bytes are copied into a zeroed array of 16, so a long name is cut but still
    // terminated. Linux rejects a longer name outright instead of shortening it.
    std::strncpy(short_name, name, sizeof(short_name) - 1);
    pthread_setname_np(thread_.native_handle(), short_name);
}

// Waits in slices of 20 ms so that a stop request is noticed soon even when nothing arrives in the
// queue.
void DropThread::run() {
    {
        DropPayload p;
        while (!stop_.load(std::memory_order_acquire)) {
            if (queue_->wait_dequeue_timed(p, std::chrono::milliseconds(20))) {
                p = DropPayload();  // frees it here, off the audio thread
                dropped_.fetch_add(1, std::memory_order_relaxed);
            }
        }
        // Payloads queued before the stop may still be waiting when the first loop ends; they are
        // freed and counted here.
        while (queue_->try_dequeue(p)) {
            p = DropPayload();
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

// The join has to finish before the members go away, because run() uses queue_ until its last
// line. It can take one 20 ms wait plus the time to free whatever is still queued.
DropThread::~DropThread() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

// ---- construction -------------------------------------------------------------

RenderCore::RenderCore(const RenderCoreConfig& config, std::shared_ptr<const EngineParams> params,
                       std::shared_ptr<MeterBank> meters, const CoreChannels& channels,
                       std::shared_ptr<EngineStats> stats)
    : cfg_(config),
      params_(std::move(params)),
      meters_(std::move(meters)),
      stats_(std::move(stats)),
      ch_(channels),
      nodes_(config.max_tracks + kFirstTrackSlot, Frame2{0.0f, 0.0f}),
      targets_(config.max_tracks),
      reverb_(config.sample_rate, 240),
      delay_(config.sample_rate, params_->delay_frames(), 240) {
    // The working buffers get their full size here, on the constructing thread, so that rendering
    // can index them without allocating. Loops over tracks are therefore capped at max_tracks.
    tracks_.reserve(config.max_tracks);
    for (std::uint64_t i = 0; i < config.max_tracks; ++i)
        tracks_.emplace_back(config.sample_rate);
    // Holds two halves, each with kRunFrames frames for every node slot. nodes_base_ points into
    // the vector, so resizing it later would leave that pointer dangling.
    run_nodes_.assign(2 * nodes_.size() * kRunFrames, Frame2{0.0f, 0.0f});
    nodes_base_ = run_nodes_.data();
    tail_ph_.assign(kRunFrames, 0);
    run_post_.assign(kRunFrames, Frame2{0.0f, 0.0f});
    run_pre_.assign(kRunFrames, Frame2{0.0f, 0.0f});
    run_work_.assign(4 * kRunFrames, Frame2{0.0f, 0.0f});
    slot_keyed_.assign(nodes_.size(), 1);
    slot_written_.assign(nodes_.size(), 1);
    run_edge_.assign(kRunFrames, Frame2{0.0f, 0.0f});
    run_send_a_.assign(kRunFrames, 0.0f);
    run_send_b_.assign(kRunFrames, 0.0f);
    run_ph_.assign(kRunFrames, 0);
    run_fade_.assign(kRunFrames, 0.0f);
    run_xf_.assign(kRunFrames, 1.0f);
    // Without helpers pool_ stays null, and render_block() tests that pointer before it lets
    // effect targets wait for their steps.
    if (config.render_helpers > 0) {
        // A track, bus, the returns and the master chain each at most once.
        step_cap_ = config.max_tracks + kMaxRouteNodes + 2;
        // Atomics can be neither copied nor moved, so these arrays are allocated whole instead of
        // being vectors filled with assign().
        step_need_ = std::make_unique<std::atomic<std::uint32_t>[]>(step_cap_);
        slot_writer_.assign(nodes_.size(), 0);
        step_underrun_.assign(step_cap_, 0);
        step_targets_block_.assign(step_cap_, 0);
        step_done_ = std::make_unique<std::atomic<std::uint32_t>[]>(step_cap_);
        step_start_ = std::make_unique<std::atomic<std::uint32_t>[]>(step_cap_);
        step_cost_ = std::make_unique<std::atomic<float>[]>(step_cap_);
        share_scratch_.assign(step_cap_, 0);
        step_home_.assign(step_cap_, 0);
        kept_home_.assign(step_cap_, 0);
        share_cost_.assign(step_cap_, 0.0f);
        step_frames_.assign(step_cap_ * 2 * kRunFrames, Frame2{0.0f, 0.0f});
        step_sends_.assign(step_cap_ * 2 * kRunFrames, 0.0f);
        step_levels_.assign(step_cap_ * kStepLevelsStride, 0.0f);
        // The request is capped first and all later sizes follow from the capped count. With 3
        // helpers there are 4 participants and so 4 claim lists, but 3 lane work areas.
        const std::size_t helpers = std::min(config.render_helpers, kMaxRenderHelpers);
        participants_ = helpers + 1;
        lists_ = std::make_unique<ClaimList[]>(participants_);
        list_steps_ = std::make_unique<std::atomic<std::uint32_t>[]>(participants_ * step_cap_);
        list_len_.assign(participants_, 0);
        round_len_.assign(participants_, 0);
        share_load_.assign(participants_, 0.0f);
        share_kept_load_.assign(participants_, 0.0f);
        lane_work_.assign(helpers * 4 * kRunFrames, Frame2{0.0f, 0.0f});
        lane_scratch_.resize(helpers);
        // Created after the arrays above so that they have their final size before the pool is
        // given its work function. That function gets this pointer, so the core must stay at its
        // address while the pool lives.
        pool_ = std::make_unique<RenderPool>(helpers);
        pool_->set_work(&RenderCore::round_work, this);
    }
    for (auto& r : bus_ramp_)
        r = Ramp{1.0f, kGainStep};
    bus_target_.fill(1.0f);
    // These two arrays form a cache of the last lane value in dB and its linear gain. They must
    // agree from the start: 0 dB is a gain of 1, so a first lane value of 0 dB finds the right
    // gain without a conversion.
    bus_lane_db_.fill(0.0f);
    bus_lane_lin_.fill(1.0f);
    for (auto& r : edge_ramp_)
        r = Ramp{0.0f, kGainStep};
    edge_target_.fill(0.0f);
    const float sr = static_cast<float>(cfg_.sample_rate);
    sr_f_ = sr;
    // Each is one divided by a length in frames. At 48000 Hz, 0.042 s is 2016 frames and 0.030 s
    // is 1440, giving 1/2016 and 1/1440. The lower bound of 1 keeps a tiny rate from producing a
    // step above 1 or a division by zero.
    dec_accent_ = 1.0f / std::max(1.0f, 0.042f * sr);
    dec_plain_ = 1.0f / std::max(1.0f, 0.030f * sr);
    // Remembers the inputs that clock_ was built from. render_block() compares against this record
    // and rebuilds the clock when something differs.
    seen_ = {cfg_.sample_rate,        params_->tempo_num(),     params_->tempo_den(),
             params_->anchor_ticks(), params_->beats_per_bar(), params_->click_level()};
    clock_.sample_rate = seen_.sample_rate;
    clock_.tempo_num = seen_.tempo_num;
    clock_.tempo_den = seen_.tempo_den;
    clock_.anchor = seen_.anchor;
    clock_.beats_per_bar = seen_.beats_per_bar;
    clock_.click_level = seen_.level;
    clock_.synced = false;
}

RenderCore::~RenderCore() {
    // The helpers go first: a late one may still be reading the round words.
    pool_.reset();
}

// ---- sessions ---------------------------------------------------------------------

void RenderCore::drop_session(std::unique_ptr<RtSession> s) noexcept {
    // Null is accepted, so callers can pass retiring_ or pending_ without testing them first.
    if (!s) return;
    DropPayload p(std::in_place_index<0>, std::move(s));
    // This relies on a failed try_enqueue() leaving the payload unmoved: the next line still
    // expects to find the session in p.
    if (!ch_.drop || !ch_.drop->try_enqueue(std::move(p))) {
        std::get<0>(p).release();  // leaked, never freed on this thread
        stats_->leaked_buffers.fetch_add(1, std::memory_order_relaxed);
    }
}

// Puts a session that is not yet playing straight onto the present parameters, so that it doesn't
// glide there from its initial values. The targets must be loaded before snap_bypass(), which
// settles on what was loaded.
void RenderCore::prepare(RtSession& s) noexcept {
    for (RtTrack& t : s.tracks)
        if (t.instrument) t.instrument->node.snap_to(t.instrument->params);
    for (RtFx& fx : s.graph.fx) {
        const float bypass = params_->fx_bypassed(fx.slot) ? 1.0f : 0.0f;
        fx.unit.load_block_targets(*params_, static_cast<std::size_t>(fx.slot) * kFxCellsPerSlot,
                                   bypass);
        fx.unit.snap_bypass();
    }
}

// Carries sounding state from the outgoing session to the incoming one. Tracks, effects and edges
// are matched by identity instead of index, since an edit may have reordered them; whatever finds
// no partner keeps the state prepare() gave it.
void RenderCore::hand_over(RtSession& from, RtSession& to) noexcept {
    for (RtTrack& t : to.tracks) {
        if (!t.instrument) continue;
        auto j = find_identity(from.track_by_identity, t.identity);
        if (!j || *j >= from.tracks.size()) continue;
        RtTrack& old = from.tracks[*j];
        // The handed_over flag lets an old instrument be taken once at most, even if two new
        // tracks look up the same identity.
        if (!old.instrument || old.handed_over) continue;
        if (t.instrument->take_over(*old.instrument)) {
            t.took_over = true;
            old.handed_over = true;
        }
    }
    for (std::size_t i = 0; i < to.graph.fx.size() && i < to.fx_identity.size(); ++i) {
        auto j = find_identity(from.fx_by_identity, to.fx_identity[i]);
        if (!j || *j >= from.graph.fx.size()) continue;
        RtFx& fx = to.graph.fx[i];
        RtFx& old = from.graph.fx[*j];
        // A unit that refuses the old state is left as prepare() set it, already settled on its
        // targets.
        if (!fx.unit.take_state_from(old.unit)) continue;
        // The taken state moves toward the new parameters from where it was.
        const float bypass = params_->fx_bypassed(fx.slot) ? 1.0f : 0.0f;
        fx.unit.load_block_targets(*params_, static_cast<std::size_t>(fx.slot) * kFxCellsPerSlot,
                                   bypass);
        // Lanes are paired by parameter, because their order may differ between the sessions.
        // Copying the cursor lets the lookup go on from where the old lane had got to.
        for (std::size_t l = 0; l < fx.lanes.size(); ++l)
            for (const RtFxLane& ol : old.lanes)
                if (ol.param == fx.lanes[l].param) fx.lanes[l].cursor = ol.cursor;
    }
    for (std::size_t i = 0; i < to.graph.edge_delays.size() && i < to.edge_identity.size(); ++i) {
        auto j = find_identity(from.edge_by_identity, to.edge_identity[i]);
        if (!j || *j >= from.graph.edge_delays.size()) continue;
        to.graph.edge_delays[i].take_state_from(from.graph.edge_delays[*j]);
    }
    // The return delays have no identity and sit at fixed positions, so they are matched by index.
    for (std::size_t i = 0;
         i < to.graph.return_delays.size() && i < from.graph.return_delays.size(); ++i)
        to.graph.return_delays[i].take_state_from(from.graph.return_delays[i]);
}

// Takes one of three paths: the first session starts at once with its ramps snapped, one that
// arrives during a crossfade waits in pending_, and any other starts a crossfade with the current
// one. A session that waited comes through here again and is then prepared a second time, on the
// parameters of that moment.
void RenderCore::install_session(std::unique_ptr<RtSession> s) noexcept {
    if (!s) return;
    prepare(*s);
    if (!current_) {
        current_ = std::move(s);
        runs_ok_ = runs_apply(*current_);
        plan_steps(*current_);
        const std::size_t n = std::min<std::size_t>(cfg_.max_tracks, current_->tracks.size());
        // The targets must be loaded first, as snap_track() copies them into the ramps. Snapping
        // spares the first session a fade from stale ramp values.
        load_block_targets(n);
        for (std::size_t t = 0; t < n; ++t)
            snap_track(t);
        load_session_targets(true);
        master_.current = master_target_ = db_to_gain(params_->master_gain_db());
        reverb_ret_.current = reverb_ret_target_ = db_to_gain(params_->reverb_return_db());
        delay_ret_.current = delay_ret_target_ = db_to_gain(params_->delay_return_db());
        return;
    }
    // There is room for two sounding sessions, so a further one has to wait. If one is waiting
    // already, it is replaced and sent to the drop thread without having played.
    if (crossfade_remaining_ > 0) {
        drop_session(std::move(pending_));
        pending_ = std::move(s);
        return;
    }
    drop_session(std::move(retiring_));
    // Must run while current_ still owns the old session, because the moves below empty it.
    hand_over(*current_, *s);
    const std::size_t old_count = current_->tracks.size();
    retiring_ = std::move(current_);
    current_ = std::move(s);
    runs_ok_ = runs_apply(*current_);
    plan_steps(*current_);
    crossfade_remaining_ = kSessionCrossfade;
    const std::size_t n = std::min<std::size_t>(cfg_.max_tracks, current_->tracks.size());
    // Just the added tracks are snapped. Going from 3 tracks to 5 snaps tracks 3 and 4, while 0 to
    // 2 keep their ramps and glide to any new target.
    if (old_count < n) {
        load_block_targets(n);
        for (std::size_t t = old_count; t < n; ++t)
            snap_track(t);
    }
}

// Covers the retiring session too, since it can still be heard during a crossfade. The cursors are
// reset because callers go on to start, stop or move the transport.
void RenderCore::silence_instruments() noexcept {
    for (RtSession* s : {current_.get(), retiring_.get()}) {
        if (!s) continue;
        for (RtTrack& t : s->tracks) {
            if (!t.instrument) continue;
            t.instrument->node.all_notes_off();
            t.instrument->cursor.reset();
        }
    }
    for (auto& l : live_)
        l.active = false;
    // live_count_ has to match the number of active slots: frame_start() stops looking at the
    // slots once it reads zero.
    live_count_ = 0;
}

// Sends the note-off and nothing else; the caller clears the slot and lowers live_count_. The
// track index is tested again because a session with fewer tracks may have been installed since
// the note began.
void RenderCore::release_live(const LiveNoteSlot& slot) noexcept {
    if (!current_ || slot.track >= current_->tracks.size()) return;
    RtTrack& t = current_->tracks[slot.track];
    if (t.instrument) t.instrument->node.note_off(live_note_key(slot.id));
}

void RenderCore::start_live_note(const cmd::NoteOn& n) noexcept {
    if (!current_ || n.track >= current_->tracks.size()) return;
    RtTrack& t = current_->tracks[n.track];
    if (!t.instrument) return;
    t.instrument->node.note_on(n.pitch, live_note_key(n.id), t.instrument->params,
                               std::clamp(n.velocity, 0.0f, 1.0f));
    // kLiveNotes is one past the last index and stands for "no free slot".
    std::size_t at = kLiveNotes;
    for (std::size_t i = 0; i < kLiveNotes; ++i)
        if (!live_[i].active) {
            at = i;
            break;
        }
    // With every slot taken, the note that started first gives way. age_ grows by one with each
    // start, so the smallest age marks it.
    if (at == kLiveNotes) {
        at = 0;
        for (std::size_t i = 1; i < kLiveNotes; ++i)
            if (live_[i].age < live_[at].age) at = i;
        release_live(live_[at]);
        live_[at].active = false;
        --live_count_;
    }
    // A duration of 0 marks the note as held, which means it waits for a NoteOff instead of
    // counting down.
    live_[at] = LiveNoteSlot{n.track, n.duration, n.duration == 0, ++age_, n.id, true};
    ++live_count_;
}

// The case numbers are positions in the RenderCommand variant, so reordering its alternatives
// means renumbering here. A mismatch would make std::get throw, which ends the program in a
// noexcept function.
void RenderCore::apply(RenderCommand& c) noexcept {
    switch (c.index()) {
        case 0:
            install_session(std::move(std::get<cmd::InstallSession>(c).session));
            break;
        case 1:  // Play
            silence_instruments();
            // A seek still waiting for its fade-out lands now, so playback starts from the
            // requested frame.
            if (seek_pending_) {
                playhead_ = pending_seek_;
                seek_pending_ = false;
            }
            playing_ = true;
            fade_target_ = 1.0f;
            clock_.synced = false;
            break;
        case 2:  // Stop
            silence_instruments();
            // The pending seek must be settled here. Left waiting, it would be carried out by
            // frame_start() when the fade reaches zero, and that also turns the fade target back
            // to 1, undoing the stop.
            if (seek_pending_) {
                playhead_ = pending_seek_;
                seek_pending_ = false;
                clock_.synced = false;
            }
            fade_target_ = 0.0f;
            break;
        case 3: {  // Seek
            const std::uint64_t f = std::get<cmd::Seek>(c).frame;
            // Jumping while sound is audible would click, so the target frame is stored and the
            // fade sent to zero; frame_start() makes the jump there and fades back in. A second
            // seek before then simply overwrites the stored frame.
            if (playing_ && fade_gain_ > 0.0f) {
                pending_seek_ = f;
                seek_pending_ = true;
                fade_target_ = 0.0f;
            } else {
                silence_instruments();
                seek_pending_ = false;
                playhead_ = f;
                clock_.synced = false;
            }
            break;
        }
        case 4: {
            const auto& l = std::get<cmd::SetLoop>(c);
            // An empty or reversed range is ignored and leaves the earlier loop as it was.
            // frame_start() takes a remainder by the loop length, which must not be zero.
            if (l.start < l.end) {
                loop_enabled_ = true;
                loop_start_ = l.start;
                loop_end_ = l.end;
            }
            break;
        }
        case 5:
            loop_enabled_ = false;
            break;
        case 6: {
            auto& sc = std::get<cmd::SetCapture>(c);
            // The old buffer travels to the drop thread so that it isn't freed here. has_capture_
            // is false until the first SetCapture, when there is nothing to hand over.
            if (has_capture_) {
                DropPayload p(std::in_place_index<1>, std::move(capture_));
                if (!ch_.drop || !ch_.drop->try_enqueue(std::move(p))) {
                    leak(std::move(p));
                    stats_->leaked_buffers.fetch_add(1, std::memory_order_relaxed);
                }
            }
            capture_ = std::move(sc.buffer);
            has_capture_ = true;
            if (sc.restart) {
                silence_instruments();
                playhead_ = 0;
                playing_ = true;
                // Starting the gain at zero gives the restarted playback a full fade-in, whatever
                // the gain was before.
                fade_gain_ = 0.0f;
                fade_target_ = 1.0f;
            }
            break;
        }
        case 7:
            start_live_note(std::get<cmd::NoteOn>(c));
            break;
        case 8: {
            const auto& off = std::get<cmd::NoteOff>(c);
            // Doesn't stop at the first match, so several notes sharing a track and id are all
            // released.
            for (auto& l : live_) {
                if (!l.active || l.track != off.track || l.id != off.id) continue;
                release_live(l);
                l.active = false;
                --live_count_;
            }
            break;
        }
        case 9: {
            const auto& ci = std::get<cmd::CountIn>(c);
            // The count is capped at 16 beats and a beat lasts at least one frame, whatever the
            // command asks for.
            count_in_beats_ = std::min<std::uint32_t>(ci.beats, 16);
            count_in_fpb_ = std::max<std::uint64_t>(1, ci.frames_per_beat);
            count_in_counter_ = 0;
            break;
        }
        case 10:
            count_in_beats_ = 0;
            count_in_counter_ = 0;
            break;
        default:
            break;
    }
}

// ---- block targets ------------------------------------------------------------------

void RenderCore::load_track_target(std::size_t t, bool any_solo) noexcept {
    const EngineParams& p = *params_;
    TrackTargets& tg = targets_[t];
    if (t < p.track_slots()) {
        // Mute wins over solo: a track with both set is silent. With a solo somewhere, an unmuted
        // track that isn't soloed is silent as well.
        const bool audible = !p.track_mute(t) && (!any_solo || p.track_solo(t));
        tg.fader = audible ? db_to_gain(p.track_gain_db(t)) : 0.0f;
        tg.audible = audible ? 1.0f : 0.0f;
        tg.pan = p.track_pan(t);
        tg.send_a = p.track_send(t, Send::A);
        tg.send_b = p.track_send(t, Send::B);
    } else {
        tg = TrackTargets{};
    }
    TrackState& st = tracks_[t];
    // This runs every block, so each band is compared with the values last applied and retargeted
    // when one of the three differs.
    for (std::size_t b = 0; b < kEqBands; ++b) {
        const EqBandValue v = p.track_eq(t, b);
        const EqBandValue& a = st.eq.band(b).applied;
        if (v.freq_hz != a.freq_hz || v.gain_db != a.gain_db || v.q != a.q)
            st.eq.retarget_band(b, cfg_.sample_rate, v.freq_hz, v.gain_db, v.q);
    }
}

// The solo flags are gathered in a pass of their own, because one soloed track changes the
// audibility of all the others. Only the n tracks in use are asked.
void RenderCore::load_block_targets(std::size_t n) noexcept {
    n = std::min<std::size_t>(n, tracks_.size());
    bool any_solo = false;
    for (std::size_t t = 0; t < n && t < params_->track_slots(); ++t)
        any_solo = any_solo || params_->track_solo(t);
    for (std::size_t t = 0; t < n; ++t)
        load_track_target(t, any_solo);
}

// Jumps the ramps to targets_, which load_block_targets() must have filled beforehand. Pan is
// limited to -1..1 and the sends to 0..1.
void RenderCore::snap_track(std::size_t t) noexcept {
    TrackState& st = tracks_[t];
    const TrackTargets& tg = targets_[t];
    st.fader.current = tg.fader;
    st.audible.current = tg.audible;
    st.pan.current = std::clamp(tg.pan, -1.0f, 1.0f);
    st.send_a.current = std::clamp(tg.send_a, 0.0f, 1.0f);
    st.send_b.current = std::clamp(tg.send_b, 0.0f, 1.0f);
}

// Needs a current session, which both callers ensure. With snap set the bus and edge ramps jump to
// their targets, as for a first session; otherwise they glide there during the frames.
void RenderCore::load_session_targets(bool snap, bool in_steps) noexcept {
    RtSession& s = *current_;
    buses_ = std::min<std::size_t>(s.graph.node_count, kMaxRouteNodes);
    for (std::size_t b = 0; b < buses_; ++b) {
        bus_target_[b] = db_to_gain(params_->node_gain_db(b));
        if (snap) bus_ramp_[b].current = bus_target_[b];
    }
    const std::size_t edges = std::min<std::size_t>(s.graph.edge_count, kMaxRouteEdges);
    for (std::size_t i = 0; i < edges; ++i) {
        edge_target_[i] = params_->edge_level(i);
        if (snap) edge_ramp_[i].current = edge_target_[i];
    }
    // A tail left by the block before still runs the master chain on its
    // block's targets: the chain's are loaded once it is finished.
    const std::size_t chain_first = has_tail_ ? s.graph.steps[tail_from_ + 1].fx_first : 0;
    // Without a tail both bounds are 0, so the range is empty and no effect is held back.
    const std::size_t chain_end = has_tail_ ? s.graph.steps[tail_from_ + 1].fx_end : 0;
    const auto load = [&](std::size_t i) {
        if (i >= chain_first && i < chain_end)
            chain_targets_due_ = true;
        else
            load_fx_targets(s.graph.fx[i]);
    };
    step_targets_ = in_steps;
    if (!in_steps) {
        for (std::size_t i = 0; i < s.graph.fx.size(); ++i)
            load(i);
        return;
    }
    // The tracks' and buses' effects wait for their steps (an effect no step runs is never
    // run either); the others load here.
    ++targets_block_;
    for (const RtStep& st : s.graph.steps) {
        if (st.kind == NodeStepKind::Track || st.kind == NodeStepKind::Bus) continue;
        const std::size_t a = std::min<std::size_t>(st.fx_first, s.graph.fx.size());
        // The end is raised to at least the start before both are capped at the list's size, so a
        // step with first 5 and end 3 gives an empty range instead of a wrapped one.
        const std::size_t b =
            std::min<std::size_t>(std::max(st.fx_end, st.fx_first), s.graph.fx.size());
        for (std::size_t i = a; i < b; ++i)
            load(i);
    }
}

void RenderCore::load_fx_targets(RtFx& fx) noexcept {
    const float bypass = params_->fx_bypassed(fx.slot) ? 1.0f : 0.0f;
    fx.unit.load_block_targets(*params_, static_cast<std::size_t>(fx.slot) * kFxCellsPerSlot,
                               bypass);
}

// ---- the block ------------------------------------------------------------------------

std::uint64_t RenderCore::render(float* out, std::size_t frames) noexcept {
    return render_block(out, frames, false);
}

// May return with the last run's tail still open; left_tail_frames() gives its length and
// finish_left_tail() completes it. Nothing is left open when metering is on or when frames are
// rendered one by one.
std::uint64_t RenderCore::render_leaving_tail(float* out, std::size_t frames) noexcept {
    return render_block(out, frames, true);
}

// Opens its own audio-thread scope because it is called from outside render_block().
void RenderCore::finish_left_tail() noexcept {
    AudioThreadScope scope;
    finish_tail();
}

std::size_t RenderCore::left_tail_frames() const noexcept { return has_tail_ ? tail_n_ : 0; }

// Returns the time spent in nanoseconds, with command handling included. The numbered stages
// depend on each other: commands can replace the session, the track counts come from the sessions,
// and the frames read all targets.
std::uint64_t RenderCore::render_block(float* out, std::size_t frames, bool leave_tail) noexcept {
    AudioThreadScope scope;
    const auto t0 = std::chrono::steady_clock::now();

    // (2) Commands. A tail left by the block before is finished before any
    // of them, on what it was rendered with.
    if (ch_.commands) {
        // This variable is overwritten and destroyed on the audio thread, so apply() has to move
        // any owned session or buffer out of it.
        RenderCommand c;
        while (ch_.commands->try_dequeue(c)) {
            finish_tail();
            apply(c);
        }
    }
    // (3) Retire and promote after a finished crossfade.
    if (crossfade_remaining_ == 0) {
        // The open tail may still refer to the retiring session, so it is finished before that
        // session leaves.
        if (retiring_ || pending_) finish_tail();
        drop_session(std::move(retiring_));
        // Installing starts a new crossfade, so sessions that queue up behind one another each get
        // a full one.
        if (pending_) {
            std::unique_ptr<RtSession> next = std::move(pending_);
            install_session(std::move(next));
        }
    }
    // (4) Track targets.
    n_cur_ = current_ ? std::min<std::size_t>(cfg_.max_tracks, current_->tracks.size()) : 0;
    n_old_ = retiring_ ? std::min<std::size_t>(cfg_.max_tracks, retiring_->tracks.size()) : 0;
    // The larger count is used since tracks of the retiring session still sound during a
    // crossfade. With 3 current and 5 retiring tracks, tracks 3 and 4 are rendered from the
    // retiring session alone.
    n_ = std::max(n_cur_, n_old_);
    load_block_targets(n_);
    // (5) Master targets. A tail left by the block before renders with its
    // block's: it is finished first when any of them changes.
    const EngineParams& p = *params_;
    // The new values stay in locals until they have been compared with the members, which still
    // hold what an open tail was rendered with.
    const float master_target = db_to_gain(p.master_gain_db());
    const float reverb_ret_target = db_to_gain(p.reverb_return_db());
    const float delay_ret_target = db_to_gain(p.delay_return_db());
    const float ceiling = db_to_gain(p.limiter_ceiling_db());
    // A per-frame decay factor. At 48000 Hz and 100 ms the release spans 4800 frames, giving
    // exp(-1/4800), about 0.99979. It is computed in double because the result lies so close to 1.
    const auto release = static_cast<float>(
        std::exp(-1.0 / (static_cast<double>(cfg_.sample_rate) * p.limiter_release_ms() * 0.001)));
    const bool limiter_flag = p.limiter_enabled();
    const float reverb_damping = p.reverb_damping();
    const float reverb_size = p.reverb_size();
    const std::uint32_t delay_frames = p.delay_frames();
    const float delay_feedback = p.delay_feedback();
    const float delay_tone = p.delay_tone();
    // Exact float comparison is enough here: unchanged parameters go through the same arithmetic
    // and give the same bits.
    if (has_tail_ &&
        (master_target != master_target_ || reverb_ret_target != reverb_ret_target_ ||
         delay_ret_target != delay_ret_target_ || ceiling != ceiling_ || release != release_ ||
         reverb_damping != reverb_damping_ || reverb_size != reverb_size_ ||
         delay_frames != delay_frames_ || delay_feedback != delay_feedback_ ||
         delay_tone != delay_tone_ || limiter_flag != limiter_on_))
        finish_tail();
    master_target_ = master_target;
    reverb_ret_target_ = reverb_ret_target;
    delay_ret_target_ = delay_ret_target;
    ceiling_ = ceiling;
    release_ = release;
    reverb_damping_ = reverb_damping;
    reverb_size_ = reverb_size;
    delay_frames_ = delay_frames;
    delay_feedback_ = delay_feedback;
    delay_tone_ = delay_tone;
    metronome_on_ = p.metronome_enabled();
    // (6) Metronome inputs.
    const ClockInputs in{cfg_.sample_rate, p.tempo_num(),     p.tempo_den(),
                         p.anchor_ticks(), p.beats_per_bar(), p.click_level()};
    // Clearing synced makes the clock find its position anew, so this is done when an input has
    // changed and not in every block.
    if (!(in == seen_)) {
        if (in.sample_rate != seen_.sample_rate) {
            sr_f_ = static_cast<float>(in.sample_rate);
            dec_accent_ = 1.0f / std::max(1.0f, 0.042f * sr_f_);
            dec_plain_ = 1.0f / std::max(1.0f, 0.030f * sr_f_);
            click_env_ = click_phase_ = click_amp_ = 0.0f;
        }
        seen_ = in;
        clock_.sample_rate = in.sample_rate;
        clock_.tempo_num = in.tempo_num;
        clock_.tempo_den = in.tempo_den;
        clock_.anchor = in.anchor;
        clock_.beats_per_bar = in.beats_per_bar;
        clock_.click_level = in.level;
        clock_.synced = false;
    }
    // (7) Limiter switch.
    if (limiter_flag != limiter_on_ &&
        (switch_state_ == LimiterSwitch::Idle || switch_state_ == LimiterSwitch::FadingIn)) {
        // Only the fade-out is begun here; limiter_on_ keeps its value for now. A change that
        // arrives during a fade-out is passed over, but the comparison is repeated each block and
        // picks it up later if it still holds.
        switch_state_ = LimiterSwitch::FadingOut;
        switch_target_ = limiter_flag;
        switch_counter_ = kLimiterSwitchFrames;
    }
    // (8) Session targets.
    if (current_)
        load_session_targets(
            false, pool_ && steps_ok_ && runs_ok_ && !cfg_.frame_by_frame && !cfg_.metering);

    // (9) Frames.
    underrun_ = false;
    // A half cleared in the block before is still clean for the same slots.
    if (n_ != clean_n_ || buses_ != clean_buses_) clean_half_ = nullptr;
    if (cfg_.frame_by_frame || !runs_ok_) {
        // render_frame() advances the same reverb, delay and master state as the tail, so the tail
        // has to come first.
        finish_tail();
        for (std::size_t i = 0; i < frames; ++i)
            render_frame(out + 2 * i);
    } else {
        for (std::size_t i = 0; i < frames;) {
            // A run may be shorter than asked for, but must have at least one frame or this loop
            // would not advance. The output is interleaved stereo, hence the offset of 2 * i.
            const std::size_t n = plan_run(std::min(frames - i, kRunFrames));
            render_run(out + 2 * i, n);
            i += n;
        }
        // Meters would take a left tail's sums a block late.
        if (!leave_tail || cfg_.metering) finish_tail();
    }

    // (10) Publication.
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
            .count());
    // Called after the clock was read, so the time spent publishing is not part of the figure.
    publish(frames, elapsed);
    return elapsed;
}

// Adds a finished step's signal to the slots its edges lead to. Tap 1 takes the signal after the
// fader stage and tap 0 the one before; a destination hears it in this frame only if its own step
// comes later in the schedule.
void RenderCore::send_edges(const RtStep& step, const Frame2& post, const Frame2& pre,
                            const RtTrack* lanes_of, std::size_t track_slot, bool bus) noexcept {
    RtGraph& g = current_->graph;
    for (std::uint32_t e = step.edges_first; e < step.edges_end && e < g.edges.size(); ++e) {
        const RtEdge& edge = g.edges[e];
        if (edge.tap > 1) continue;
        Frame2 f = edge.tap == 1 ? post : pre;
        // An edge without a gain parameter passes at unity. One whose index is out of range keeps
        // the gain of 0 and stays silent.
        if (edge.gain_param != kNone16) {
            float gain = 0.0f;
            if (edge.gain_param < kMaxRouteEdges) {
                float target = edge_target_[edge.gain_param];
                // An automation lane replaces the parameter's level for tracks; a bus has no lane
                // source here and keeps the parameter. Either way the result is limited to 0..4.
                if (edge.lane_slot != kNone16) {
                    if (!bus && lanes_of)
                        if (auto v = track_lane_value(
                                *lanes_of, std::min<std::size_t>(edge.lane_slot, kLaneSlots - 1),
                                playhead_, tracks_[track_slot].cursors))
                            target = *v;
                    target = std::clamp(target, 0.0f, 4.0f);
                }
                // next() moves the ramp by one step, so it should be called once per frame for a
                // given gain_param, or the glide would change speed.
                gain = edge_ramp_[edge.gain_param].next(target);
            }
            f = scale(f, gain);
        }
        // The gain is applied ahead of the delay, so a gain change is heard only after the delay
        // has passed.
        if (edge.delay > 0 && e < g.edge_delays.size()) f = g.edge_delays[e].process(f);
        if (edge.destination < nodes_.size())
            nodes_[edge.destination] = add(nodes_[edge.destination], f);
    }
}

// Moves the frame-rate state on before any audio is made. The loop wrap precedes the pending seek,
// so a seek that lands in this frame sets the final playhead.
void RenderCore::frame_start() noexcept {
    // 1. Live-note durations (none to look at in most frames).
    for (auto& l : live_) {
        // Tested inside the loop so that it also ends early once the last live note has been
        // released.
        if (live_count_ == 0) break;
        if (!l.active || l.held) continue;
        // A note with duration 3 goes to 2, then to 1, and is released at the start of the third
        // frame.
        if (l.remaining >= 2) {
            --l.remaining;
        } else {
            release_live(l);
            l.active = false;
            --live_count_;
        }
    }
    // 2. Loop.
    loop_wrap_ = false;
    if (playing_ && loop_enabled_ && loop_start_ < loop_end_ && playhead_ >= loop_end_) {
        // The remainder keeps the overshoot, however far the playhead is past the end. With a loop
        // from 100 to 400 and the playhead at 1050, it lands on 100 + 650 % 300 = 150.
        playhead_ = loop_start_ + (playhead_ - loop_end_) % (loop_end_ - loop_start_);
        loop_wrap_ = true;
    }
    // 3. Transport fade.
    {
        // Lands on the target within a step's rounding, so a full fade takes
        // exactly 240 frames.
        fade_gain_ = LinearSmoother::step_toward(fade_gain_, fade_target_, kGainStep);
        // Comparing with exactly zero works because the smoother lands on its target. The jump
        // happens in silence, and the target then returns to 1 for the fade-in.
        if (fade_gain_ == 0.0f && seek_pending_) {
            silence_instruments();
            playhead_ = pending_seek_;
            seek_pending_ = false;
            clock_.synced = false;
            fade_target_ = 1.0f;
        }
    }
    // 4. Session crossfade.
    xfade_ = 1.0f;
    if (retiring_ && crossfade_remaining_ > 0) {
        --crossfade_remaining_;
        // With 240 frames left the counter drops to 239 and the weight is 1/240; on the last frame
        // it drops to 0 and the weight is 1.
        xfade_ = static_cast<float>(241 - (crossfade_remaining_ + 1)) / 240.0f;
    }
}

// Renders one stereo frame by walking the session's steps in order. The master section runs even
// without a session, in which case it gets the cleared master slot.
void RenderCore::render_frame(float* out) noexcept {
    frame_start();
    // 5. Clear the node slots.
    for (std::size_t b = 0; b < buses_; ++b)
        nodes_[b] = {0.0f, 0.0f};
    // Sends and edges add to what a slot holds, so a slot that wasn't cleared would carry the
    // previous frame into this one.
    nodes_[kReverbSlot] = nodes_[kDelaySlot] = nodes_[kMasterSlot] = {0.0f, 0.0f};
    for (std::size_t t = 0; t < n_; ++t)
        nodes_[kFirstTrackSlot + t] = {0.0f, 0.0f};

    // 6. The schedule.
    if (current_) {
        RtSession& s = *current_;
        RtGraph& g = s.graph;
        const std::span<RtFx> all_fx(g.fx);
        auto fx_range = [&](const RtStep& st) {
            const std::size_t a = std::min<std::size_t>(st.fx_first, all_fx.size());
            const std::size_t b =
                std::min<std::size_t>(std::max(st.fx_end, st.fx_first), all_fx.size());
            return all_fx.subspan(a, b - a);
        };
        // Does more than metering: it also feeds the track's post signal into the reverb and delay
        // slots. It must therefore run for each rendered track before the returns are processed.
        auto meter_track = [&](std::size_t t, const TrackFrameOut& r) {
            TrackState& st = tracks_[t];
            st.peak_l = std::max(st.peak_l, std::fabs(r.post[0]));
            st.peak_r = std::max(st.peak_r, std::fabs(r.post[1]));
            st.sumsq += static_cast<double>(r.post[0]) * r.post[0] +
                        static_cast<double>(r.post[1]) * r.post[1];
            if (r.underrun) underrun_ = true;
            if (r.send_a > 0.0f)
                nodes_[kReverbSlot] = add(nodes_[kReverbSlot], scale(r.post, r.send_a));
            if (r.send_b > 0.0f)
                nodes_[kDelaySlot] = add(nodes_[kDelaySlot], scale(r.post, r.send_b));
        };
        // One input record per frame; each track fills in its own fields.
        TrackFrameIn in;
        in.nodes = nodes_;
        in.playhead = playhead_;
        in.live_notes = live_count_;
        in.scratch = &scratch_;
        in.transport_fade = fade_gain_;
        in.crossfade = xfade_;
        in.send_a_lane = s.send_a_slot;
        in.send_b_lane = s.send_b_slot;
        in.loop_wrap = loop_wrap_;
        in.playing = playing_;
        // Resets the fields that belong to one track, so nothing carries over from the track
        // before. The caller sets input itself.
        auto track_input = [&](std::size_t t) -> TrackFrameIn& {
            in.state = &tracks_[t];
            in.targets = targets_[t];
            in.fx = {};
            in.current = nullptr;
            in.retiring = nullptr;
            return in;
        };
        for (const RtStep& step : g.steps) {
            switch (step.kind) {
                case NodeStepKind::Track: {
                    const std::size_t t = step.index;
                    // The break leaves the switch, not the loop: a step for a track out of range
                    // is skipped and the schedule goes on.
                    if (t >= n_) break;
                    TrackFrameIn& tin = track_input(t);
                    tin.fx = fx_range(step);
                    // During a crossfade a track index found in both sessions gets both pointers,
                    // so one call can render the two together. Either pointer is null when its
                    // session has no such track.
                    tin.current = t < n_cur_ ? &s.tracks[t] : nullptr;
                    tin.retiring = t < n_old_ ? &retiring_->tracks[t] : nullptr;
                    // Holds what the edges of earlier steps have added for this track. The slot is
                    // overwritten with the track's own output below.
                    tin.input = nodes_[kFirstTrackSlot + t];
                    const TrackFrameOut r = render_track_frame(tin);
                    meter_track(t, r);
                    nodes_[kFirstTrackSlot + t] = r.post;
                    send_edges(step, r.post, r.pre, tin.current ? tin.current : tin.retiring, t,
                               false);
                    break;
                }
                case NodeStepKind::Bus: {
                    const std::size_t b = step.index;
                    if (b >= buses_) break;
                    const Frame2 chain = run_fx_chain(fx_range(step), nodes_, playhead_, nodes_[b]);
                    float target = bus_target_[b];
                    // An automation lane takes precedence over the bus gain parameter.
                    if (b < g.node_gain_lanes.size() && g.node_gain_lanes[b]) {
                        const float db = g.node_gain_lanes[b]->value_at(playhead_, bus_cursor_[b]);
                        // The conversion from dB is repeated only when the lane's value moves; a
                        // flat stretch reuses the stored gain.
                        if (db != bus_lane_db_[b]) {
                            bus_lane_db_[b] = db;
                            bus_lane_lin_[b] = db_to_gain(db);
                        }
                        target = bus_lane_lin_[b];
                    }
                    const Frame2 o = scale(chain, bus_ramp_[b].next(target));
                    BlockMeter& m = bus_meter_[b];
                    m.peak_l = std::max(m.peak_l, std::fabs(o[0]));
                    m.peak_r = std::max(m.peak_r, std::fabs(o[1]));
                    m.sumsq += static_cast<double>(o[0]) * o[0] + static_cast<double>(o[1]) * o[1];
                    nodes_[b] = o;
                    send_edges(step, o, o, nullptr, 0, true);
                    break;
                }
                case NodeStepKind::Returns: {
                    // These tracks exist only in the retiring session, so the current schedule has
                    // no step for them and they go straight to the master slot. They come before
                    // the reverb and delay because meter_track() adds their sends to those inputs.
                    for (std::size_t t = n_cur_; t < n_old_; ++t) {
                        TrackFrameIn& tin = track_input(t);
                        tin.retiring = &retiring_->tracks[t];
                        tin.input = nodes_[kFirstTrackSlot + t];
                        const TrackFrameOut r = render_track_frame(tin);
                        meter_track(t, r);
                        nodes_[kMasterSlot] = add(nodes_[kMasterSlot], r.post);
                    }
                    Frame2 rv =
                        reverb_.process_frame(nodes_[kReverbSlot], reverb_damping_, reverb_size_);
                    Frame2 dl = delay_.process_frame(nodes_[kDelaySlot], delay_frames_,
                                                     delay_feedback_, delay_tone_);
                    rv = scale(rv, reverb_ret_.next(reverb_ret_target_));
                    dl = scale(dl, delay_ret_.next(delay_ret_target_));
                    // Entries 32 and 33 of bus_meter_ belong to the reverb and delay returns. They
                    // are measured after the return gain but before the compensating delays below.
                    for (std::size_t k = 0; k < 2; ++k) {
                        const Frame2& f = k == 0 ? rv : dl;
                        BlockMeter& m = bus_meter_[32 + k];
                        m.peak_l = std::max(m.peak_l, std::fabs(f[0]));
                        m.peak_r = std::max(m.peak_r, std::fabs(f[1]));
                        m.sumsq +=
                            static_cast<double>(f[0]) * f[0] + static_cast<double>(f[1]) * f[1];
                    }
                    if (g.return_delays.size() >= 2) {
                        if (g.return_delay_frames[0] > 0) rv = g.return_delays[0].process(rv);
                        if (g.return_delay_frames[1] > 0) dl = g.return_delays[1].process(dl);
                    }
                    nodes_[kMasterSlot] = add(nodes_[kMasterSlot], add(rv, dl));
                    break;
                }
                case NodeStepKind::MasterChain:
                    nodes_[kMasterSlot] =
                        run_fx_chain(fx_range(step), nodes_, playhead_, nodes_[kMasterSlot]);
                    break;
                case NodeStepKind::Unresolved:
                    break;
            }
        }
    }
    // 7. The master section.
    master_section(out, nodes_[kMasterSlot]);
}

// Splits a device buffer into blocks the core can take and returns their summed render time. With
// 1000 frames and a limit of 256 the blocks are 256, 256, 256 and 232; commands and targets are
// read anew for each one.
std::uint64_t render_device_buffer(RenderCore& core, float* out, std::size_t frames,
                                   std::size_t max_block) noexcept {
    // A limit of 0 is treated as 1, since a block of no frames would keep the loop from ending.
    const std::size_t block = std::max<std::size_t>(max_block, 1);
    std::uint64_t total = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(block, frames - done);
        total += core.render(out + 2 * done, n);
        done += n;
    }
    return total;
}

}  // namespace velkor::render
