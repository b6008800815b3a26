// Rendering in runs: the frames up to the next transport or note event go
// through each schedule step at once. Every per-frame rule (ramps, fades,
// crossfades, lane reads, meters, the master section) still applies frame by
// frame, in the frame order of a frame-by-frame walk, so the output is the
// same sample for sample.
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <limits>

#include "velkor/render/core.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velkor::render {

namespace {

Frame2 add(const Frame2& a, const Frame2& b) noexcept {
    return {a[0] + b[0], a[1] + b[1]};
}
Frame2 scale(const Frame2& a, float g) noexcept {
    return {a[0] * g, a[1] * g};
}

// dst += src over n frames, as flat floats the compiler can take four at a
// time (the commits run one after another, so their loops are the round's
// critical path).
void add_frames(Frame2* dst_frames, const Frame2* src_frames, std::size_t n) noexcept {
    float* __restrict dst = dst_frames->data();
    const float* __restrict src = src_frames->data();
    for (std::size_t i = 0; i < 2 * n; ++i)
        dst[i] = dst[i] + src[i];
}

void prefetch_frames(const Frame2* f, std::size_t n) noexcept {
#if defined(__SSE2__)
    const char* p = reinterpret_cast<const char*>(f);
    for (std::size_t b = 0; b < n * sizeof(Frame2); b += 64)
        _mm_prefetch(p + b, _MM_HINT_T0);
#else
    (void)f;
    (void)n;
#endif
}

// A send's level over a run that is not the same on every frame.
constexpr float kVaries = std::numeric_limits<float>::quiet_NaN();

// dst += src * level[j] for the frames whose level is above 0, the others
// left as they are: two frames at a time, a select in place of a branch, the
// same multiply and add for each sample; with one level for the run (`same`,
// not NaN) the level array is not read.
void add_send(Frame2* dst_frames, const Frame2* src_frames, const float* level_of, float same,
              std::size_t n) noexcept {
    float* __restrict dst = dst_frames->data();
    const float* __restrict src = src_frames->data();
    if (same == same) {
        if (!(same > 0.0f)) return;
        for (std::size_t i = 0; i < 2 * n; ++i)
            dst[i] = dst[i] + src[i] * same;
        return;
    }
    const float* __restrict level = level_of;
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    for (; j + 2 <= n; j += 2) {
        const __m128 g = _mm_set_ps(level[j + 1], level[j + 1], level[j], level[j]);
        const __m128 d = _mm_loadu_ps(dst + 2 * j);
        const __m128 v = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(src + 2 * j), g));
        const __m128 on = _mm_cmpgt_ps(g, zero);
        _mm_storeu_ps(dst + 2 * j, _mm_or_ps(_mm_and_ps(on, v), _mm_andnot_ps(on, d)));
    }
#endif
    for (; j < n; ++j) {
        const float g = level[j];
        const float l = dst[2 * j] + src[2 * j] * g;
        const float r = dst[2 * j + 1] + src[2 * j + 1] * g;
        dst[2 * j] = g > 0.0f ? l : dst[2 * j];
        dst[2 * j + 1] = g > 0.0f ? r : dst[2 * j + 1];
    }
}

// Whether one of the step's edges feeds from before the fader: nothing else reads a track's
// pre-fader frames.
bool taps_pre(const RtGraph& g, const RtStep& st) noexcept {
    for (std::uint32_t e = st.edges_first; e < st.edges_end && e < g.edges.size(); ++e)
        if (g.edges[e].tap == 0) return true;
    return false;
}

std::span<RtFx> fx_of(RtGraph& g, const RtStep& st) noexcept {
    const std::span<RtFx> all(g.fx);
    const std::size_t a = std::min<std::size_t>(st.fx_first, all.size());
    const std::size_t b = std::min<std::size_t>(std::max(st.fx_end, st.fx_first), all.size());
    return all.subspan(a, b - a);
}

}  // namespace

// A session renders in runs only when no state is reached twice in one frame
// (a track, bus, effect, edge or edge gain named by two steps) and no frame
// reads a node slot that is never cleared; anything else keeps the
// frame-by-frame walk. The compiler never builds such a session.
bool RenderCore::runs_apply(const RtSession& s) const noexcept {
    const RtGraph& g = s.graph;
    const std::size_t n_cur = std::min<std::size_t>(cfg_.max_tracks, s.tracks.size());
    const std::size_t buses = std::min<std::size_t>(g.node_count, kMaxRouteNodes);
    auto cleared = [&](std::size_t slot) {
        if (slot >= nodes_.size()) return true;  // never read or written
        if (slot < buses) return true;
        if (slot == kReverbSlot || slot == kDelaySlot || slot == kMasterSlot) return true;
        return slot >= kFirstTrackSlot && slot - kFirstTrackSlot < n_cur;
    };
    std::bitset<kMaxRouteNodes> bus_seen;
    std::bitset<kMaxRouteEdges> gain_seen;
    const std::size_t steps = g.steps.size();
    for (std::size_t i = 0; i < steps; ++i) {
        const RtStep& a = g.steps[i];
        if (a.kind == NodeStepKind::Track) {
            if (a.index >= n_cur && a.index < cfg_.max_tracks) return false;
        } else if (a.kind == NodeStepKind::Bus && a.index < kMaxRouteNodes) {
            if (bus_seen[a.index]) return false;
            bus_seen[a.index] = true;
        }
        const std::size_t fa = std::min<std::size_t>(a.fx_first, g.fx.size());
        const std::size_t fb = std::min<std::size_t>(std::max(a.fx_end, a.fx_first), g.fx.size());
        const std::size_t ea = std::min<std::size_t>(a.edges_first, g.edges.size());
        const std::size_t eb =
            std::min<std::size_t>(std::max(a.edges_end, a.edges_first), g.edges.size());
        const bool has_fx = a.kind == NodeStepKind::Track || a.kind == NodeStepKind::Bus ||
                            a.kind == NodeStepKind::MasterChain;
        const bool has_edges = a.kind == NodeStepKind::Track || a.kind == NodeStepKind::Bus;
        for (std::size_t k = i + 1; k < steps; ++k) {
            const RtStep& b = g.steps[k];
            if (a.kind == NodeStepKind::Track && b.kind == NodeStepKind::Track &&
                a.index == b.index)
                return false;
            if (has_fx && (b.kind == NodeStepKind::Track || b.kind == NodeStepKind::Bus ||
                           b.kind == NodeStepKind::MasterChain)) {
                const std::size_t ga = std::min<std::size_t>(b.fx_first, g.fx.size());
                const std::size_t gb =
                    std::min<std::size_t>(std::max(b.fx_end, b.fx_first), g.fx.size());
                if (fa < fb && ga < gb && fa < gb && ga < fb) return false;
            }
            if (has_edges && (b.kind == NodeStepKind::Track || b.kind == NodeStepKind::Bus)) {
                const std::size_t ha = std::min<std::size_t>(b.edges_first, g.edges.size());
                const std::size_t hb =
                    std::min<std::size_t>(std::max(b.edges_end, b.edges_first), g.edges.size());
                if (ea < eb && ha < hb && ea < hb && ha < eb) return false;
            }
        }
        if (!has_edges) continue;
        for (std::size_t e = ea; e < eb; ++e) {
            const RtEdge& edge = g.edges[e];
            if (edge.tap > 1) continue;
            if (edge.gain_param != kNone16 && edge.gain_param < kMaxRouteEdges) {
                if (gain_seen[edge.gain_param]) return false;
                gain_seen[edge.gain_param] = true;
            }
            if (!cleared(edge.destination)) return false;
        }
    }
    for (const RtFx& fx : g.fx)
        if (fx.key && !cleared(*fx.key)) return false;
    return true;
}

bool RenderCore::steady_transport(std::size_t frames) const noexcept {
    const bool looping = loop_enabled_ && loop_start_ < loop_end_;
    return live_count_ == 0 && !seek_pending_ && fade_gain_ == fade_target_ &&
           !(retiring_ && crossfade_remaining_ > 0) &&
           !(playing_ && fade_gain_ == 0.0f && fade_target_ == 0.0f) &&
           (!playing_ || !looping || playhead_ + frames <= loop_end_);
}

std::size_t RenderCore::plan_run(std::size_t most) noexcept {
    // The first frame's own start, events and all.
    frame_start();
    run_ph_[0] = playhead_;
    run_fade_[0] = fade_gain_;
    run_xf_[0] = xfade_;
    run_sounding_ = playing_ && fade_gain_ > 0.0f;
    if (steady_transport(most)) {
        // What the walk below finds frame by frame, at once.
        for (std::size_t j = 1; j < most; ++j) {
            run_ph_[j] = playing_ ? playhead_ + j : playhead_;
            run_fade_[j] = fade_gain_;
            run_xf_[j] = 1.0f;
        }
        run_consecutive_ = playing_ || most <= 1;
        run_crossfade_whole_ = xfade_ >= 1.0f;
        return most;
    }
    const std::size_t n = walk_run(most);
    // The run's facts the tracks share, found once for all of them.
    std::uint64_t off = 0;  // bits in which some playhead differs from the first plus its index
    std::size_t at_one = 0;
    for (std::size_t j = 0; j < n; ++j) {
        off |= run_ph_[j] ^ (run_ph_[0] + j);
        at_one += run_xf_[j] >= 1.0f ? 1 : 0;
    }
    run_consecutive_ = off == 0;
    run_crossfade_whole_ = at_one == n;
    return n;
}

std::size_t RenderCore::walk_run(std::size_t most) noexcept {
    const bool fading = xfade_ < 1.0f;
    std::uint64_t ph = playhead_;
    bool playing = playing_;
    float fade = fade_gain_;
    std::uint32_t xrem = crossfade_remaining_;
    constexpr std::uint64_t kNoTimedNote = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t live_min = kNoTimedNote;
    if (live_count_ > 0)
        for (const auto& l : live_)
            if (l.active && !l.held) live_min = std::min(live_min, l.remaining);
    std::size_t j = 1;
    for (; j < most; ++j) {
        // The transport advance at the end of the frame before.
        if (playing) {
            ++ph;
            if (fade == 0.0f && fade_target_ == 0.0f && !seek_pending_) playing = false;
        }
        // This frame's start; the run ends before any event.
        if (live_min < 2) break;
        if (playing && loop_enabled_ && loop_start_ < loop_end_ && ph >= loop_end_) break;
        const float next_fade = LinearSmoother::step_toward(fade, fade_target_, kGainStep);
        if (next_fade == 0.0f && seek_pending_) break;
        if ((playing && next_fade > 0.0f) != run_sounding_) break;
        float x = 1.0f;
        std::uint32_t next_rem = xrem;
        if (retiring_ && next_rem > 0) {
            --next_rem;
            x = static_cast<float>(241 - (next_rem + 1)) / 240.0f;
        }
        if ((x < 1.0f) != fading) break;
        if (live_min != kNoTimedNote) --live_min;
        fade = next_fade;
        xrem = next_rem;
        run_ph_[j] = ph;
        run_fade_[j] = next_fade;
        run_xf_[j] = x;
    }
    return j;
}

void RenderCore::run_edges(const RtStep& step, const Frame2* post, const Frame2* pre,
                           const RtTrack* lanes_of, std::size_t track_slot, bool bus,
                           std::size_t n) noexcept {
    RtGraph& g = current_->graph;
    for (std::uint32_t e = step.edges_first; e < step.edges_end && e < g.edges.size(); ++e) {
        const RtEdge& edge = g.edges[e];
        if (edge.tap > 1) continue;
        const Frame2* src = edge.tap == 1 ? post : pre;
        Frame2* dst = edge.destination < nodes_.size() ? run_slot(edge.destination) : nullptr;
        CompDelay* line = edge.delay > 0 && e < g.edge_delays.size() ? &g.edge_delays[e] : nullptr;
        const AutoLane* lane = nullptr;
        std::size_t lane_slot = 0;
        if (edge.gain_param != kNone16 && edge.lane_slot != kNone16 && !bus && lanes_of) {
            lane_slot = std::min<std::size_t>(edge.lane_slot, kLaneSlots - 1);
            if (lane_slot < lanes_of->lanes.size() && lanes_of->lanes[lane_slot])
                lane = &*lanes_of->lanes[lane_slot];
        }
        if (edge.gain_param == kNone16 && !line) {  // a plain feed at unity
            if (dst) add_frames(dst, src, n);
            continue;
        }
        // Gain per frame, then the delay over the run, then the feed.
        Frame2* f = run_edge_.data();
        if (edge.gain_param == kNone16) {
            if (dst && dst != src) {  // through the line into the feed at once
                line->add_run(src, dst, n);
                continue;
            }
            std::copy_n(src, n, f);
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                float gain = 0.0f;
                if (edge.gain_param < kMaxRouteEdges) {
                    float target = edge_target_[edge.gain_param];
                    if (edge.lane_slot != kNone16) {
                        if (lane)
                            target =
                                lane->value_at(run_ph_[j], tracks_[track_slot].cursors[lane_slot]);
                        target = std::clamp(target, 0.0f, 4.0f);
                    }
                    gain = edge_ramp_[edge.gain_param].next(target);
                }
                f[j] = scale(src[j], gain);
            }
        }
        if (line) line->process_run(f, n);
        if (dst) add_frames(dst, f, n);
    }
}

bool RenderCore::track_compute(const RtStep* step, std::size_t t, std::size_t n,
                               const RunLane& lane, const StepOut& out) noexcept {
    RtSession& s = *current_;
    TrackRunIn in;
    if (step) in.fx = fx_of(s.graph, *step);
    in.nodes = nodes_base_;
    in.node_slots = nodes_.size();
    in.current = step && t < n_cur_ ? &s.tracks[t] : nullptr;
    in.retiring = t < n_old_ ? &retiring_->tracks[t] : nullptr;
    in.playheads = run_ph_.data();
    in.transport_fade = run_fade_.data();
    in.crossfade = run_xf_.data();
    in.consecutive = run_consecutive_;
    in.crossfade_whole = run_crossfade_whole_;
    in.frames = n;
    in.sounding = run_sounding_;
    in.live_notes = live_count_;
    in.input = run_slot(kFirstTrackSlot + t);
    in.work = lane.work;
    in.state = &tracks_[t];
    in.scratch = lane.scratch;
    in.targets = targets_[t];
    in.send_a_lane = s.send_a_slot;
    in.send_b_lane = s.send_b_slot;
    in.loop_wrap = loop_wrap_;
    in.post = out.post;
    in.pre = step && taps_pre(s.graph, *step) ? out.pre : nullptr;
    in.send_a = out.send_a;
    in.send_b = out.send_b;
    in.send_levels = out.levels;
    const bool underrun = render_track_run(in);
    if (!cfg_.metering) return underrun;

    TrackState& st = tracks_[t];
    const Frame2* post = out.post;
    // The meter sums in locals: the stores of the sends could otherwise
    // alias them and keep them in memory.
    float peak_l = st.peak_l, peak_r = st.peak_r;
    double sumsq = st.sumsq;
    for (std::size_t j = 0; j < n; ++j) {
        const Frame2& p = post[j];
        peak_l = std::max(peak_l, std::fabs(p[0]));
        peak_r = std::max(peak_r, std::fabs(p[1]));
        sumsq += static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1];
    }
    st.peak_l = peak_l;
    st.peak_r = peak_r;
    st.sumsq = sumsq;
    return underrun;
}

void RenderCore::track_commit(const RtStep* step, std::size_t t, std::size_t n, const StepOut& out,
                              bool to_master) noexcept {
    const Frame2* post = out.post;
    Frame2* rv = run_slot(kReverbSlot);
    Frame2* dl = run_slot(kDelaySlot);
    add_send(rv, post, out.send_a, out.levels ? out.levels[0] : kVaries, n);
    add_send(dl, post, out.send_b, out.levels ? out.levels[1] : kVaries, n);
    if (to_master) {
        add_frames(run_slot(kMasterSlot), post, n);
        return;
    }
    if (slot_keyed_[kFirstTrackSlot + t]) std::copy_n(post, n, run_slot(kFirstTrackSlot + t));
    RtSession& s = *current_;
    const RtTrack* lanes_of = t < n_cur_   ? &s.tracks[t]
                              : t < n_old_ ? &retiring_->tracks[t]
                                           : nullptr;
    run_edges(*step, post, out.pre, lanes_of, t, false, n);
}

void RenderCore::load_step_targets(const RtStep& step) noexcept {
    if (!step_targets_) return;
    RtGraph& g = current_->graph;
    const auto k = static_cast<std::size_t>(&step - g.steps.data());
    if (k >= step_targets_block_.size() || step_targets_block_[k] == targets_block_) return;
    step_targets_block_[k] = targets_block_;
    for (RtFx& fx : fx_of(g, step))
        load_fx_targets(fx);
}

bool RenderCore::step_compute(const RtStep& step, std::size_t n, const RunLane& lane,
                              const StepOut& out) noexcept {
    RtGraph& g = current_->graph;
    switch (step.kind) {
        case NodeStepKind::Track:
            if (step.index >= n_) return false;
            load_step_targets(step);
            return track_compute(&step, step.index, n, lane, out);
        case NodeStepKind::Bus: {
            const std::size_t b = step.index;
            if (b >= buses_) return false;
            load_step_targets(step);
            Frame2* work = lane.work;
            std::copy_n(run_slot(b), n, work);
            run_fx_chain_run(fx_of(g, step), nodes_base_, nodes_.size(), run_ph_.data(), work, n);
            const AutoLane* lane_b = b < g.node_gain_lanes.size() && g.node_gain_lanes[b]
                                         ? &*g.node_gain_lanes[b]
                                         : nullptr;
            BlockMeter& m = bus_meter_[b];
            Frame2* o = out.post;
            for (std::size_t j = 0; j < n; ++j) {
                float target = bus_target_[b];
                if (lane_b) {
                    const float db = lane_b->value_at(run_ph_[j], bus_cursor_[b]);
                    if (db != bus_lane_db_[b]) {
                        bus_lane_db_[b] = db;
                        bus_lane_lin_[b] = db_to_gain(db);
                    }
                    target = bus_lane_lin_[b];
                }
                o[j] = scale(work[j], bus_ramp_[b].next(target));
                if (!cfg_.metering) continue;
                m.peak_l = std::max(m.peak_l, std::fabs(o[j][0]));
                m.peak_r = std::max(m.peak_r, std::fabs(o[j][1]));
                m.sumsq +=
                    static_cast<double>(o[j][0]) * o[j][0] + static_cast<double>(o[j][1]) * o[j][1];
            }
            return false;
        }
        case NodeStepKind::Returns: {
            // Waits for every step before it, so it may write the master slot
            // here: the tracks only the retiring session has, then the returns.
            bool underrun = false;
            for (std::size_t t = n_cur_; t < n_old_; ++t) {
                if (track_compute(nullptr, t, n, lane, out)) underrun = true;
                track_commit(nullptr, t, n, out, true);
            }
            returns_run(nodes_base_, n, out);
            return underrun;
        }
        case NodeStepKind::MasterChain:
            master_chain_run(step, nodes_base_, run_ph_.data(), n, lane);
            return false;
        case NodeStepKind::Unresolved:
            return false;
    }
    return false;
}

// The return buses into the master slot, and the master chain on it.
void RenderCore::returns_run(Frame2* nodes, std::size_t n, const StepOut& out) noexcept {
    RtGraph& g = current_->graph;
    const Frame2* rvb = slot_of(nodes, kReverbSlot);
    const Frame2* dlb = slot_of(nodes, kDelaySlot);
    Frame2* m = slot_of(nodes, kMasterSlot);
    const bool comp = g.return_delays.size() >= 2;
    // The two buses first (each its own state), then per frame the rest.
    Frame2* rvo = out.post;
    Frame2* dlo = out.pre;
    auto silent = [n](const Frame2* f) {
        for (std::size_t j = 0; j < n; ++j)
            if (f[j][0] != 0.0f || f[j][1] != 0.0f) return false;
        return true;
    };
    if (silent(rvb) && reverb_.skip_silence(n, reverb_damping_, reverb_size_))
        std::fill_n(rvo, n, Frame2{0.0f, 0.0f});
    else
        reverb_.process_run(rvb, rvo, n, reverb_damping_, reverb_size_);
    if (silent(dlb) && delay_.skip_silence(n, delay_frames_, delay_feedback_, delay_tone_))
        std::fill_n(dlo, n, Frame2{0.0f, 0.0f});
    else
        delay_.process_run(dlb, dlo, n, delay_frames_, delay_feedback_, delay_tone_);
    // With both return levels on their targets every frame takes the targets (a ramp's next() on
    // its target gives the target itself, a zero's sign included): each pass then goes over the
    // run on its own, in the frame order, with the same operations on the same values.
    if (n > 0 && reverb_ret_.current == reverb_ret_target_ &&
        delay_ret_.current == delay_ret_target_) {
        const float gr = reverb_ret_.next(reverb_ret_target_);
        const float gd = delay_ret_.next(delay_ret_target_);
        for (std::size_t j = 0; j < n; ++j) {
            rvo[j] = scale(rvo[j], gr);
            dlo[j] = scale(dlo[j], gd);
        }
        for (std::size_t j = 0; j < n && cfg_.metering; ++j)
            for (std::size_t k = 0; k < 2; ++k) {
                const Frame2& f = k == 0 ? rvo[j] : dlo[j];
                BlockMeter& bm = bus_meter_[32 + k];
                bm.peak_l = std::max(bm.peak_l, std::fabs(f[0]));
                bm.peak_r = std::max(bm.peak_r, std::fabs(f[1]));
                bm.sumsq += static_cast<double>(f[0]) * f[0] + static_cast<double>(f[1]) * f[1];
            }
        if (comp) {
            if (g.return_delay_frames[0] > 0) g.return_delays[0].process_run(rvo, n);
            if (g.return_delay_frames[1] > 0) g.return_delays[1].process_run(dlo, n);
        }
        for (std::size_t j = 0; j < n; ++j)
            m[j] = add(m[j], add(rvo[j], dlo[j]));
        return;
    }
    for (std::size_t j = 0; j < n; ++j) {
        Frame2 rv = rvo[j];
        Frame2 dl = dlo[j];
        rv = scale(rv, reverb_ret_.next(reverb_ret_target_));
        dl = scale(dl, delay_ret_.next(delay_ret_target_));
        for (std::size_t k = 0; k < 2 && cfg_.metering; ++k) {
            const Frame2& f = k == 0 ? rv : dl;
            BlockMeter& bm = bus_meter_[32 + k];
            bm.peak_l = std::max(bm.peak_l, std::fabs(f[0]));
            bm.peak_r = std::max(bm.peak_r, std::fabs(f[1]));
            bm.sumsq += static_cast<double>(f[0]) * f[0] + static_cast<double>(f[1]) * f[1];
        }
        if (comp) {
            if (g.return_delay_frames[0] > 0) rv = g.return_delays[0].process(rv);
            if (g.return_delay_frames[1] > 0) dl = g.return_delays[1].process(dl);
        }
        m[j] = add(m[j], add(rv, dl));
    }
}

void RenderCore::master_chain_run(const RtStep& step, Frame2* nodes, const std::uint64_t* playheads,
                                  std::size_t n, const RunLane& lane) noexcept {
    Frame2* m = slot_of(nodes, kMasterSlot);
    Frame2* work = lane.work;
    std::copy_n(m, n, work);
    run_fx_chain_run(fx_of(current_->graph, step), nodes, nodes_.size(), playheads, work, n);
    std::copy_n(work, n, m);
}

void RenderCore::step_commit(const RtStep& step, std::size_t n, const StepOut& out) noexcept {
    if (step.kind == NodeStepKind::Track) {
        if (step.index < n_) track_commit(&step, step.index, n, out, false);
    } else if (step.kind == NodeStepKind::Bus && step.index < buses_) {
        std::copy_n(out.post, n, run_slot(step.index));
        run_edges(step, out.post, out.post, nullptr, 0, true, n);
    }
}

void RenderCore::render_run(float* out, std::size_t n) noexcept {
    const bool shareable = current_ && pool_ && steps_ok_;
    // Both ways give the same bits, so the choice is only about time:
    // the steps are shared when they are heavy enough, which a run alone
    // measures.
    const bool shared = shareable && choose_shared();
    const bool defer = shared && tail_ok_ && n_old_ <= n_cur_ && !cfg_.click_output &&
                       switch_state_ == LimiterSwitch::Idle;
    // Alone, the run before's tail comes first, outside the time measured; so
    // it does before a round that holds the returns and the master chain.
    if (!defer) finish_tail();
    if (nodes_base_ == clean_half_)
        clean_half_ = nullptr;
    else
        clear_slots(nodes_base_, n);

    if (current_) {
        const auto t0 = shareable && !shared ? std::chrono::steady_clock::now()
                                             : std::chrono::steady_clock::time_point{};
        if (shared) {
            ++shared_runs_;
            render_steps_shared(n, defer ? tail_from_ : current_->graph.steps.size());
            if (defer) {
                // The tail waits for the next run's round (or the block's
                // end) on this half of the slots and these playheads; the
                // transport moves over the run's frames now, as the master
                // section would have moved it, so the next run can be planned.
                has_tail_ = true;
                ++overlapped_tails_;
                tail_out_ = out;
                tail_nodes_ = nodes_base_;
                tail_n_ = n;
                std::copy_n(run_ph_.data(), n, tail_ph_.data());
                nodes_base_ = nodes_base_ == run_nodes_.data()
                                  ? run_nodes_.data() + nodes_.size() * kRunFrames
                                  : run_nodes_.data();
                if (steady_transport(n)) {
                    if (n > 1) loop_wrap_ = false;
                    if (playing_) playhead_ += n;
                } else {
                    for (std::size_t j = 0; j < n; ++j) {
                        if (j > 0) frame_start();
                        advance_transport();
                    }
                }
                return;
            }
        } else {
            const RunLane lane{run_work_.data(), &scratch_};
            // The sends' levels, as a shared step has them: a level the same over the run
            // then takes the commit's loop that reads no level array.
            float levels[2];
            const StepOut own{run_post_.data(), run_pre_.data(), run_send_a_.data(),
                              run_send_b_.data(), levels};
            for (const RtStep& step : current_->graph.steps) {
                if (step_compute(step, n, lane, own)) underrun_ = true;
                step_commit(step, n, own);
            }
        }
        if (shareable && !shared) {
            const double ns =
                static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - t0)
                                        .count());
            const double per_frame = ns / static_cast<double>(n);
            if (solo_fastest_ == 0.0 || per_frame < solo_fastest_) solo_fastest_ = per_frame;
        }
    }
    master_run(out, run_slot(kMasterSlot), n);
}

bool RenderCore::choose_shared() noexcept {
    // Steps lighter than the configured time per frame alone (offline a
    // quarter of a microsecond, 64 for a whole run, below which helpers gain
    // less than handing the steps over costs) stay here; heavier ones are
    // shared. Every 256 runs (2048 for steps far heavier than that) four runs
    // alone time them again, the fastest of the four counting (a thread kept
    // from its core only ever makes a run slower); the helpers stay awake over them.
    constexpr std::uint32_t kTimedAlone = 4;
    if (cfg_.always_share) return true;
    if (runs_since_solo_ < kTimedAlone) {
        if (runs_since_solo_ == 0) solo_fastest_ = 0.0;
        ++runs_since_solo_;
        return false;
    }
    if (runs_since_solo_ == kTimedAlone) {
        solo_cost_ = solo_fastest_;
        solo_every_ = runs_between_solo_timings(solo_cost_, cfg_.share_above_ns);
    }
    if (++runs_since_solo_ >= solo_every_) runs_since_solo_ = 0;
    return solo_cost_ >= cfg_.share_above_ns;
}

// ---- the helpers' share ----------------------------------------------------------

namespace {

// Rounds between two sharings of the steps by their costs.
constexpr std::uint32_t kReshareEvery = 32;

constexpr std::uint64_t word(std::uint32_t round, std::size_t steps, std::size_t next) noexcept {
    return (static_cast<std::uint64_t>(round) << 32) | (static_cast<std::uint64_t>(steps) << 16) |
           static_cast<std::uint64_t>(next);
}
constexpr std::uint32_t word_round(std::uint64_t w) noexcept {
    return static_cast<std::uint32_t>(w >> 32);
}
constexpr std::uint32_t word_steps(std::uint64_t w) noexcept {
    return static_cast<std::uint32_t>((w >> 16) & 0xFFFF);
}
constexpr std::uint32_t word_next(std::uint64_t w) noexcept {
    return static_cast<std::uint32_t>(w & 0xFFFF);
}

}  // namespace

// What each step reads (its own node slot and its effects' keys) must be
// whole before it is computed: every earlier step that writes one of those
// slots has committed. The returns and the master chain write the master
// slot while they compute, so they wait for every step before them.
void RenderCore::plan_steps(const RtSession& s) noexcept {
    const RtGraph& g = s.graph;
    steps_ok_ = pool_ && g.steps.size() <= step_cap_ && g.steps.size() < 0xFFFF;
    tail_ok_ = false;
    std::fill(slot_keyed_.begin(), slot_keyed_.end(), std::uint8_t{1});
    std::fill(slot_written_.begin(), slot_written_.end(), std::uint8_t{1});
    clean_half_ = nullptr;
    if (!steps_ok_) return;
    std::fill(slot_keyed_.begin(), slot_keyed_.end(), std::uint8_t{0});
    for (const RtFx& fx : g.fx)
        if (fx.key && *fx.key < slot_keyed_.size()) slot_keyed_[*fx.key] = 1;
    // A track's slot is written by the runs only when a key reads the track
    // or an edge feeds it; the others, cleared once here in both halves, stay
    // silent, and the runs clear only the slots written.
    std::copy(slot_keyed_.begin(), slot_keyed_.end(), slot_written_.begin());
    for (const RtEdge& e : g.edges)
        if (e.tap <= 1 && e.destination < slot_written_.size()) slot_written_[e.destination] = 1;
    const std::size_t tracks =
        std::min<std::size_t>(cfg_.max_tracks, nodes_.size() - kFirstTrackSlot);
    for (Frame2* half : {run_nodes_.data(), run_nodes_.data() + nodes_.size() * kRunFrames})
        std::fill_n(slot_of(half, kFirstTrackSlot), tracks * kRunFrames, Frame2{0.0f, 0.0f});
    // The returns and the master chain, last and nowhere else, can be left for
    // the next run's round: nothing before them reads what they write.
    const std::size_t count = g.steps.size();
    const auto tail_kind = [](NodeStepKind k) {
        return k == NodeStepKind::Returns || k == NodeStepKind::MasterChain;
    };
    tail_ok_ = count >= 2 && g.steps[count - 2].kind == NodeStepKind::Returns &&
               g.steps[count - 1].kind == NodeStepKind::MasterChain &&
               std::none_of(g.steps.begin(), g.steps.end() - 2,
                            [&](const RtStep& st) { return tail_kind(st.kind); });
    tail_from_ = tail_ok_ ? count - 2 : 0;
    std::fill(slot_writer_.begin(), slot_writer_.end(), 0u);
    const std::size_t slots = slot_writer_.size();
    auto needs = [&](std::uint32_t& need, std::size_t slot) {
        if (slot < slots) need = std::max(need, slot_writer_[slot]);
    };
    auto writes = [&](std::size_t slot, std::uint32_t k) {
        if (slot < slots) slot_writer_[slot] = k + 1;
    };
    for (std::size_t i = 0; i < g.steps.size(); ++i) {
        const RtStep& st = g.steps[i];
        const auto k = static_cast<std::uint32_t>(i);
        std::uint32_t need = 0;
        const bool track = st.kind == NodeStepKind::Track;
        const bool bus = st.kind == NodeStepKind::Bus;
        if (track) needs(need, kFirstTrackSlot + st.index);
        if (bus) needs(need, st.index);
        if (track || bus) {
            const std::size_t fa = std::min<std::size_t>(st.fx_first, g.fx.size());
            const std::size_t fb =
                std::min<std::size_t>(std::max(st.fx_end, st.fx_first), g.fx.size());
            for (std::size_t f = fa; f < fb; ++f)
                if (g.fx[f].key) needs(need, *g.fx[f].key);
            const std::size_t ea = std::min<std::size_t>(st.edges_first, g.edges.size());
            const std::size_t eb =
                std::min<std::size_t>(std::max(st.edges_end, st.edges_first), g.edges.size());
            for (std::size_t e = ea; e < eb; ++e)
                if (g.edges[e].tap <= 1) writes(g.edges[e].destination, k);
            if (track) {
                writes(kFirstTrackSlot + st.index, k);
                writes(kReverbSlot, k);
                writes(kDelaySlot, k);
            } else {
                writes(st.index, k);
            }
        } else if (st.kind == NodeStepKind::Returns || st.kind == NodeStepKind::MasterChain) {
            need = k;
            writes(kMasterSlot, k);
        }
        step_need_[i].store(need, std::memory_order_relaxed);
    }
    // A new schedule's costs are not known yet: its claims go in its order
    // until its rounds have timed its steps.
    homes_kept_ = false;
    for (std::size_t k = 0; k < step_cap_; ++k)
        step_cost_[k].store(0.0f, std::memory_order_relaxed);
    order_steps(count);
}

void RenderCore::order_steps(std::size_t steps) noexcept {
    steps = std::min(steps, step_cap_);
    // The returns and the master chain, when they may be left for the next
    // round, go last to the rendering thread, which finishes a left tail
    // itself: its cost counts as the rendering thread's share already.
    const bool tail = tail_ok_ && tail_from_ <= steps;
    const std::size_t body = tail ? tail_from_ : steps;
    std::fill(share_load_.begin(), share_load_.end(), 0.0f);
    if (tail) share_load_[0] = tail_cost_;
    for (std::size_t k = 0; k < body; ++k)
        share_cost_[k] = step_cost_[k].load(std::memory_order_relaxed);
    share_steps(std::span(share_cost_).first(body), share_load_,
                std::span(share_scratch_).first(body), std::span(step_home_).first(body));
    // The homes stay unless the new sharing is clearly better.
    constexpr float kMoveAbove = 0.1f;
    if (homes_kept_ && keep_homes(std::span(share_cost_).first(body),
                                  std::span(kept_home_).first(body), share_load_,
                                  tail ? tail_cost_ : 0.0f, kMoveAbove, share_kept_load_))
        std::copy_n(kept_home_.begin(), body, step_home_.begin());
    std::copy_n(step_home_.begin(), body, kept_home_.begin());
    homes_kept_ = true;
    std::fill(list_len_.begin(), list_len_.end(), 0u);
    for (std::size_t k = 0; k < steps; ++k) {
        const std::size_t p = k < body ? step_home_[k] : 0;
        list_steps_[p * step_cap_ + list_len_[p]++].store(static_cast<std::uint32_t>(k),
                                                          std::memory_order_relaxed);
    }
}

RenderCore::StepOut RenderCore::step_out(std::size_t k) noexcept {
    Frame2* f = step_frames_.data() + k * 2 * kRunFrames;
    float* a = step_sends_.data() + k * 2 * kRunFrames;
    return {f, f + kRunFrames, a, a + kRunFrames, step_levels_.data() + k * kStepLevelsStride};
}

RenderCore::RunLane RenderCore::lane_of(std::size_t participant) noexcept {
    if (participant == 0) return {run_work_.data(), &scratch_};
    return {lane_work_.data() + (participant - 1) * 4 * kRunFrames,
            &lane_scratch_[participant - 1]};
}

void RenderCore::round_work(void* core, std::size_t participant) noexcept {
    static_cast<RenderCore*>(core)->take_steps(participant);
}

// Claims steps until none is left in the round: its own list's first, in
// schedule order, then the others', from the end of each list (the step its
// owner would reach last, so the owner keeps the ones it is about to take
// and their state stays in its core's caches) or else from its head, and only
// a step whose inputs are whole, so that no one ever holds a step it cannot
// start. Each claimed step is computed, and every participant commits
// whatever is next and computed. The lowest step not yet claimed always heads
// its list, and every step it waits for is claimed already, so some claim is
// always ready soon.
void RenderCore::take_steps(std::size_t participant, bool own_only) noexcept {
    const RunLane lane = lane_of(participant);
    const std::uint32_t round = claim_round_.load(std::memory_order_acquire);
    SpinWait idle;
    while (true) {
        bool left = false;
        std::uint32_t k = 0;
        bool claimed = false;
        const std::size_t lists = own_only ? 1 : participants_;
        for (std::size_t i = 0; i < lists && !claimed; ++i) {
            const std::size_t q = (participant + i) % participants_;
            ClaimList& list = lists_[q];
            std::uint64_t c = list.word.load(std::memory_order_acquire);
            while (word_round(c) == round && word_next(c) < word_steps(c)) {
                left = true;
                const std::uint32_t committed = word_next(commit_.load(std::memory_order_acquire));
                if (i > 0) {
                    const std::uint32_t last = word_steps(c) - 1;
                    k = list_steps_[q * step_cap_ + last].load(std::memory_order_relaxed);
                    if (committed >= step_need_[k].load(std::memory_order_relaxed)) {
                        if (list.word.compare_exchange_weak(c, word(round, last, word_next(c)),
                                                            std::memory_order_acq_rel,
                                                            std::memory_order_acquire)) {
                            claimed = true;
                            break;
                        }
                        continue;
                    }
                }
                k = list_steps_[q * step_cap_ + word_next(c)].load(std::memory_order_relaxed);
                if (committed < step_need_[k].load(std::memory_order_relaxed)) break;
                if (list.word.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                                    std::memory_order_acquire)) {
                    claimed = true;
                    break;
                }
            }
        }
        if (!left || (own_only && !claimed)) return;
        if (!claimed) {
            // Every step left waits for one being computed or committed.
            commit_ready(round);
            if (participant != 0 || !take_back(round)) idle.once();
            continue;
        }
        if (participant != 0 && cfg_.on_helper_claim)
            cfg_.on_helper_claim(cfg_.on_helper_claim_context, participant);
        // Between the claim and the start the rendering thread may have taken
        // the step back (this helper was kept from its core), and its round
        // may even have ended: then nothing of it is this helper's.
        if (!start_step(k, round)) continue;
        compute_step(k, round, lane);
    }
}

bool RenderCore::start_step(std::size_t k, std::uint32_t round) noexcept {
    std::uint32_t seen = step_start_[k].load(std::memory_order_acquire);
    while (true) {
        // Started in this round or a later one (a helper that wakes late).
        if (static_cast<std::int32_t>(seen - round) >= 0) return false;
        if (step_start_[k].compare_exchange_weak(seen, round, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
            return true;
    }
}

void RenderCore::compute_step(std::size_t k, std::uint32_t round, const RunLane& lane) noexcept {
    const auto t0 = std::chrono::steady_clock::now();
    step_underrun_[k] =
        step_compute(current_->graph.steps[k], round_frames_, lane, step_out(k)) ? 1 : 0;
    // The step's cost for the order of later claims, smoothed over rounds so
    // that one run kept from its core moves it little.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    const float per_frame =
        static_cast<float>(ns) / static_cast<float>(std::max<std::size_t>(round_frames_, 1));
    const float was = step_cost_[k].load(std::memory_order_relaxed);
    step_cost_[k].store(was == 0.0f ? per_frame : 0.75f * was + 0.25f * per_frame,
                        std::memory_order_relaxed);
    step_done_[k].store(round, std::memory_order_release);
    commit_ready(round);
}

// The rendering thread's: computes the first step that is claimed, not
// started and has its inputs whole. False when there is none.
bool RenderCore::take_back(std::uint32_t round) noexcept {
    const std::uint32_t committed = word_next(commit_.load(std::memory_order_acquire));
    for (std::size_t q = 0; q < participants_; ++q) {
        const std::uint64_t c = lists_[q].word.load(std::memory_order_acquire);
        if (word_round(c) != round) continue;
        // The claimed places: those before the next and those from the end on.
        for (std::uint32_t place = 0; place < round_len_[q]; ++place) {
            if (place == word_next(c)) place = std::max(place, word_steps(c));
            if (place >= round_len_[q]) break;
            const std::uint32_t k =
                list_steps_[q * step_cap_ + place].load(std::memory_order_relaxed);
            if (k < committed || step_start_[k].load(std::memory_order_acquire) == round)
                continue;
            if (committed < step_need_[k].load(std::memory_order_relaxed)) continue;
            if (!start_step(k, round)) continue;
            ++taken_back_;
            compute_step(k, round, lane_of(0));
            return true;
        }
    }
    return false;
}

// Commits the computed steps that come next, one participant at a time.
void RenderCore::commit_ready(std::uint32_t round) noexcept {
    while (true) {
        // Only reads until there is something to commit: the idle participants
        // call this in their spins, and a write to the lock's line each time
        // would slow the one that commits.
        {
            const std::uint64_t c = commit_.load(std::memory_order_acquire);
            if (word_round(c) != round || word_next(c) >= word_steps(c) ||
                step_done_[word_next(c)].load(std::memory_order_acquire) != round)
                return;
        }
        if (commit_lock_.load(std::memory_order_relaxed) ||
            commit_lock_.exchange(true, std::memory_order_acquire))
            return;
        std::uint64_t c = commit_.load(std::memory_order_relaxed);
        if (word_round(c) != round) {
            commit_lock_.store(false, std::memory_order_release);
            return;
        }
        const std::uint32_t steps = word_steps(c);
        std::uint32_t k = word_next(c);
        while (k < steps && step_done_[k].load(std::memory_order_acquire) == round) {
            // The next step's output, likely in another core's cache, on its
            // way while this one commits.
            if (k + 1 < steps && step_done_[k + 1].load(std::memory_order_acquire) == round)
                prefetch_frames(step_out(k + 1).post, round_frames_);
            if (step_underrun_[k]) underrun_ = true;
            step_commit(current_->graph.steps[k], round_frames_, step_out(k));
            ++k;
            commit_.store(word(round, steps, k), std::memory_order_release);
        }
        commit_lock_.store(false, std::memory_order_release);
        // A step computed while the lock was held is committed by no one else.
        if (k < steps && step_done_[k].load(std::memory_order_acquire) == round) continue;
        return;
    }
}

void RenderCore::clear_slots(Frame2* nodes, std::size_t n) noexcept {
    auto clear = [&](std::size_t slot) {
        std::fill_n(slot_of(nodes, slot), n, Frame2{0.0f, 0.0f});
    };
    for (std::size_t b = 0; b < buses_; ++b)
        clear(b);
    clear(kReverbSlot);
    clear(kDelaySlot);
    clear(kMasterSlot);
    for (std::size_t t = 0; t < n_; ++t)
        if (slot_written_[kFirstTrackSlot + t]) clear(kFirstTrackSlot + t);
}

void RenderCore::finish_tail() noexcept {
    if (!has_tail_) return;
    has_tail_ = false;
    const std::vector<RtStep>& steps = current_->graph.steps;
    const StepOut own{run_post_.data(), run_pre_.data(), run_send_a_.data(), run_send_b_.data()};
    returns_run(tail_nodes_, tail_n_, own);
    master_chain_run(steps[tail_from_ + 1], tail_nodes_, tail_ph_.data(), tail_n_,
                     {run_work_.data(), &scratch_});
    Frame2* m = slot_of(tail_nodes_, kMasterSlot);
    master_gain_run(m, tail_n_);
    for (std::size_t j = 0; j < tail_n_; ++j)
        master_out(tail_out_ + 2 * j, m[j]);
    if (chain_targets_due_) {
        // The master chain's targets of this block, held back for a tail of the block before.
        chain_targets_due_ = false;
        const RtStep& chain = steps[tail_from_ + 1];
        RtGraph& g = current_->graph;
        for (std::size_t i = chain.fx_first; i < chain.fx_end && i < g.fx.size(); ++i)
            load_fx_targets(g.fx[i]);
    }
}

void RenderCore::render_steps_shared(std::size_t n, std::size_t steps) noexcept {
    if (++round_ == 0) {  // the round numbers wrapped: no old mark may match
        for (std::size_t k = 0; k < step_cap_; ++k) {
            step_done_[k].store(0, std::memory_order_relaxed);
            step_start_[k].store(0, std::memory_order_relaxed);
        }
        round_ = 1;
    } else if (round_ % (1u << 24) == 0) {
        // The marks of steps no session has used for long are moved up to the
        // round before, so none ever looks newer than a round (which compares
        // them within half the round numbers' range).
        for (std::size_t k = steps; k < step_cap_; ++k)
            step_start_[k].store(round_ - 1, std::memory_order_relaxed);
    }
    round_frames_ = n;
    // Between rounds, so every claim of this one reads the same lists.
    if (round_ % kReshareEvery == 0) order_steps(current_->graph.steps.size());
    commit_.store(word(round_, steps, 0), std::memory_order_relaxed);
    for (std::size_t q = 0; q < participants_; ++q) {
        // This round's steps of each list: those before `steps` (lists are in
        // schedule order; a left tail's steps are the last of the first list).
        std::uint32_t len = list_len_[q];
        while (len > 0 &&
               list_steps_[q * step_cap_ + len - 1].load(std::memory_order_relaxed) >= steps)
            --len;
        round_len_[q] = len;
        lists_[q].word.store(word(round_, len, 0), std::memory_order_release);
    }
    claim_round_.store(round_, std::memory_order_release);
    pool_->open_round();
    // The rendering thread's own steps first, so that the early ones it holds
    // commit while the helpers compute theirs, then the tail, then others'.
    take_steps(0, true);
    if (has_tail_) {
        // The tail's half is then cleared for a later run of this block (the
        // slots to clear are the block's), while the helpers need only the other.
        const auto t0 = std::chrono::steady_clock::now();
        Frame2* half = tail_nodes_;
        const std::size_t tail_n = std::max<std::size_t>(tail_n_, 1);
        finish_tail();
        clear_slots(half, kRunFrames);
        clean_half_ = half;
        clean_n_ = n_;
        clean_buses_ = buses_;
        // Its cost, as a step's, for the share of the rendering thread.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - t0)
                            .count();
        const float per_frame = static_cast<float>(ns) / static_cast<float>(tail_n);
        tail_cost_ = tail_cost_ == 0.0f ? per_frame : 0.75f * tail_cost_ + 0.25f * per_frame;
    }
    take_steps(0);
    const std::uint64_t done = word(round_, steps, steps);
    SpinWait spin;
    while (commit_.load(std::memory_order_acquire) != done) {
        commit_ready(round_);
        if (!take_back(round_)) spin.once();
    }
}

}  // namespace velkor::render
