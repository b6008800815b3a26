/*
 * Renders one track, either a frame at a time with render_track_frame() or a run of frames at once
 * with render_track_run(), which follows the same arithmetic with its tests moved out of the inner
 * loops. Clips and instrument are summed, crossfaded with a retiring version of the track and
 * scaled by the transport fade. Input and the effects chain follow, then fader, pan, EQ and sends.
 * TrackState carries ramps, lane cursors and cached gains from one call to the next, so frames
 * must be rendered in order.
 */
#include "velkor/render/track_render.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velkor::render {

namespace {

// Maps a position to a gain from 0 to 1, straight or, for shape 1, along a quarter sine. Halfway
// gives 0.5 or about 0.707. A len of 0 would divide by zero; callers come here only with a fade
// and a clip that are both longer than 0.
float fade_value(std::uint64_t pos, std::uint64_t len, std::uint8_t shape) noexcept {
    const float v = static_cast<float>(static_cast<double>(pos) / static_cast<double>(len));
    return shape == 1 ? std::sin(v * std::numbers::pi_v<float> / 2.0f) : v;
}

Frame2 add(const Frame2& a, const Frame2& b) noexcept {
    return {a[0] + b[0], a[1] + b[1]};
}
Frame2 scale(const Frame2& a, float g) noexcept {
    return {a[0] * g, a[1] * g};
}

// Stands in for the clip sum of a track without clips, and is only ever read.
constexpr std::array<Frame2, kRunFrames> kSilentRun{};

// A send's level over a run when every frame has the same, else NaN: equal positive levels are
// the same bits, and zeros of either sign and NaN send nothing.
float same_level(const float* level, std::size_t n) noexcept {
    constexpr float kVaries = std::numeric_limits<float>::quiet_NaN();
    if (n == 0) return kVaries;
    const float g = level[0];
    std::size_t j = 1;
    bool same = true;
#if defined(__SSE2__)
    // Four at a time: cmpeq is the ordered ==, false for a NaN as the scalar test is.
    const __m128 gv = _mm_set1_ps(g);
    // Starts from the first level compared with itself, so a NaN there makes the whole result
    // false.
    __m128 all = _mm_cmpeq_ps(gv, gv);
    for (; j + 4 <= n; j += 4)
        all = _mm_and_ps(all, _mm_cmpeq_ps(_mm_loadu_ps(level + j), gv));
    same = _mm_movemask_ps(all) == 0xf;
#endif
    // With SSE2 this takes only the up to three levels left over; without it, all of them after
    // the first.
    for (; j < n; ++j)
        same &= level[j] == g;
    return same ? g : kVaries;
}

}  // namespace

Frame2 render_clips(const RtTrack& track, std::uint64_t playhead, bool& underrun) noexcept {
    Frame2 sum{0.0f, 0.0f};
    for (const RtClip& c : track.clips) {
        // Relies on the clips being sorted by start frame: the first one that starts later ends
        // the search.
        if (c.start_frame > playhead) break;
        // The start is known to be at or before the playhead here, so the unsigned subtraction
        // cannot wrap. A clip at 100 with length 50 sounds on frames 100 to 149.
        if (playhead - c.start_frame >= c.length) continue;
        const std::uint64_t p = playhead - c.start_frame;
        const std::uint64_t index = p + c.source_offset;
        // A clip whose audio is absent or too short raises the underrun flag and stays silent,
        // while the other clips still play.
        if (!c.buffer || index >= c.buffer->frames.size()) {
            underrun = true;
            continue;
        }
        float fade = 1.0f;
        if (c.fade_in > 0) {
            // A fade longer than its clip is shortened to the clip, so it still reaches full gain
            // by the clip's end.
            const std::uint64_t f = std::min(c.length, c.fade_in);
            if (p < f) fade *= fade_value(p, f, c.fade_in_shape);
        }
        if (c.fade_out > 0) {
            const std::uint64_t f = std::min(c.length, c.fade_out);
            // Counts the frames left including this one, so it is never 0. With length 100 and a
            // fade of 10, position 90 has gain 1.0 and the last, 99, has 0.1 on a straight fade.
            // Where both fades overlap, their gains multiply.
            const std::uint64_t left = c.length - p;
            if (left <= f) fade *= fade_value(left, f, c.fade_out_shape);
        }
        const Frame2& s = c.buffer->frames[index];
        const float g = c.gain * fade;
        sum[0] += s[0] * g;
        sum[1] += s[1] * g;
    }
    return sum;
}

Frame2 render_instrument_frame(RtTrack& track, std::array<std::uint64_t, kLaneSlots>& cursors,
                               std::uint64_t playhead, NoteOut& scratch, bool loop_wrap) noexcept {
    if (!track.instrument) return {0.0f, 0.0f};
    TrackInstrument& ti = *track.instrument;
    // At a loop's wrap the sounding notes are released first, since the jump skips the events that
    // would have ended them. Then the cursor starts over, to find notes from the earlier playhead.
    if (loop_wrap) {
        ti.node.all_notes_off();
        ti.cursor.reset();
    }
    // A copy, so that lane values hold for this frame only and the instrument's own settings stay
    // as they were.
    InstrumentParams p = ti.params;
    if (ti.any_lane) {
        for (std::size_t i = 0; i < kInstrumentParamCount; ++i) {
            if (!ti.bindings[i].present) continue;
            // The slot is capped so that it stays a valid index into the lane cursors. When the
            // lane gives no value, the instrument's own setting stands.
            if (auto v = track_lane_value(
                    track, std::min<std::size_t>(ti.bindings[i].slot, kLaneSlots - 1), playhead,
                    cursors))
                p[i] = *v;
        }
    }
    // Events due at this playhead are dispatched before the frame is rendered, so a note sounds
    // from its own frame on.
    scratch.count = 0;
    ti.cursor.advance(track.notes, playhead, scratch);
    for (const NoteEvent& e : scratch.view())
        ti.node.dispatch(e, p);
    return ti.node.render_frame(p);
}

Frame2 run_fx_chain(std::span<RtFx> units, std::span<const Frame2> nodes, std::uint64_t playhead,
                    const Frame2& input) noexcept {
    Frame2 f = input;
    for (RtFx& fx : units) {
        const FxKindId kind = fx.unit.kind();
        const std::size_t table = fx_param_table(kind).size();
        for (RtFxLane& lane : fx.lanes) {
            // A lane for a parameter this kind of effect does not have is skipped before any table
            // lookup.
            if (lane.param >= table) continue;
            const float raw = lane.lane.value_at(playhead, lane.cursor);
            fx.unit.set_frame_param(lane.param, fx_param_value(kind, lane.param, raw));
        }
        // Without a key the unit listens to its own input, which is the signal as the units before
        // it left it. A key naming a node outside the span gives silence.
        Frame2 key = f;
        if (fx.key) key = *fx.key < nodes.size() ? nodes[*fx.key] : Frame2{0.0f, 0.0f};
        f = fx.unit.run_frame(f, key);
    }
    return f;
}

TrackFrameOut render_track_frame(const TrackFrameIn& in) noexcept {
    TrackFrameOut out;
    TrackState& st = *in.state;
    const float x = in.crossfade;
    Frame2 src{0.0f, 0.0f};
    // With the transport stopped or faded to nothing, clips are not rendered and the note cursor
    // does not move.
    if (in.playing && in.transport_fade > 0.0f) {
        // x is the weight of the current version and 1 - x that of the retiring one: at 0.25 the
        // new one has a quarter and the old one three quarters.
        if (in.current) {
            Frame2 clips = render_clips(*in.current, in.playhead, out.underrun);
            const Frame2 inst = render_instrument_frame(*in.current, st.cursors, in.playhead,
                                                        *in.scratch, in.loop_wrap);
            if (x < 1.0f) clips = scale(clips, x);
            // An instrument that took over the old one's voices is the only one
            // sounding them: it plays at full weight through the crossfade.
            src = add(clips, in.current->took_over || x >= 1.0f ? inst : scale(inst, x));
        }
        if (in.retiring && x < 1.0f) {
            Frame2 old = render_clips(*in.retiring, in.playhead, out.underrun);
            // A retiring track that has handed its voices over adds only its clips; rendering its
            // instrument too would sound the same notes twice.
            if (!in.retiring->handed_over)
                old = add(old, render_instrument_frame(*in.retiring, st.cursors, in.playhead,
                                                       *in.scratch, in.loop_wrap));
            src = add(src, scale(old, 1.0f - x));
        }
        src = scale(src, in.transport_fade);
    } else if (in.live_notes > 0 && in.current && in.current->instrument) {
        // With the transport silent, live notes still sound through the current instrument, using
        // its plain settings: no lanes, no notes from the track and no fades.
        TrackInstrument& ti = *in.current->instrument;
        src = ti.node.render_frame(ti.params);
    }
    // Input joins after the fades, so it is heard at full level whatever the transport does.
    src = add(src, in.input);
    const Frame2 c = in.fx.empty() ? src : run_fx_chain(in.fx, in.nodes, in.playhead, src);

    const RtTrack* lanes = in.current ? in.current : in.retiring;
    // Fader.
    float lane_gain = 1.0f;
    if (lanes) {
        if (auto db = track_lane_value(*lanes, 0, in.playhead, st.cursors)) {
            // Converts dB to a factor only when the lane's value has changed, since a lane often
            // holds still for many frames.
            if (*db != st.lane_db) {
                st.lane_db = *db;
                st.lane_lin = db_to_gain(*db);
            }
            lane_gain = st.lane_lin;
        }
    }
    // The lane scales the fader's target and not its output, so the ramp also smooths jumps in the
    // lane.
    const float e = st.fader.next(in.targets.fader * lane_gain);
    // Pan.
    float pan_target = in.targets.pan;
    // The pan lane is an offset added to the target: 0.8 plus 0.5 is 1.3, clamped to 1.0 below.
    if (lanes)
        if (auto off = track_lane_value(*lanes, 1, in.playhead, st.cursors)) pan_target += *off;
    pan_target = std::clamp(pan_target, -1.0f, 1.0f);
    const float p = st.pan.next(pan_target);
    // pan_l and pan_r belong to the pan in pan_for and are worked out again only when the ramp has
    // moved.
    if (p != st.pan_for) {
        st.pan_for = p;
        const Frame2 g = balance_gains(p);
        st.pan_l = g[0];
        st.pan_r = g[1];
    }
    const float a = st.audible.next(in.targets.audible);
    // post follows the fader, while pre is taken without fader or EQ and follows the audible ramp
    // instead.
    out.post = {e * c[0] * st.pan_l, e * c[1] * st.pan_r};
    if (!st.eq.settled()) out.post = st.eq.process_frame(out.post);
    out.pre = {st.pan_l * c[0] * a, st.pan_r * c[1] * a};
    // Sends.
    float sa = in.targets.send_a, sb = in.targets.send_b;
    if (lanes && in.send_a_lane)
        if (auto v =
                track_lane_value(*lanes, std::min<std::size_t>(*in.send_a_lane, kLaneSlots - 1),
                                 in.playhead, st.cursors))
            sa = *v;
    if (lanes && in.send_b_lane)
        if (auto v =
                track_lane_value(*lanes, std::min<std::size_t>(*in.send_b_lane, kLaneSlots - 1),
                                 in.playhead, st.cursors))
            sb = *v;
    out.send_a = st.send_a.next(std::clamp(sa, 0.0f, 1.0f));
    out.send_b = st.send_b.next(std::clamp(sb, 0.0f, 1.0f));
    return out;
}

}  // namespace velkor::render

// ---- runs ------------------------------------------------------------------------

namespace velkor::render {

namespace {

// The clips of a track over the sounding frames playhead0 .. playhead0 + n - 1,
// added into `sum` (zeroed by the caller) in clip order, as render_clips adds
// them frame by frame.
void render_clips_run(const RtTrack& track, std::uint64_t playhead0, std::size_t n, Frame2* sum,
                      bool& underrun) noexcept {
    // Needs n of at least 1; for 0 the subtraction would give the frame before the run.
    const std::uint64_t last = playhead0 + n - 1;
    for (const RtClip& c : track.clips) {
        if (c.start_frame > last) break;
        // Cuts the clip to the run as the half-open range j0 to j1. For a run of 256 frames from
        // 1000, a clip at 1100 with length 100 covers 100 to 200, starting at its position 0.
        const std::size_t j0 =
            c.start_frame > playhead0 ? static_cast<std::size_t>(c.start_frame - playhead0) : 0;
        const std::uint64_t p0 = playhead0 + j0 - c.start_frame;
        if (p0 >= c.length) continue;
        const std::size_t j1 =
            j0 + static_cast<std::size_t>(std::min<std::uint64_t>(n - j0, c.length - p0));
        // A clip without a buffer counts as having 0 frames, so the loops need no separate size
        // test for it.
        const std::size_t frames = c.buffer ? c.buffer->frames.size() : 0;
        const std::uint64_t fin = c.fade_in > 0 ? std::min(c.length, c.fade_in) : 0;
        const std::uint64_t fout = c.fade_out > 0 ? std::min(c.length, c.fade_out) : 0;
        // Positions only rise within the run, so the last one, p1 - 1, is nearest to the fade-out
        // and to the buffer's end. Testing it alone settles both for the whole span.
        const std::uint64_t p1 = p0 + (j1 - j0);  // one past the last position
        // Positions inside the audio and outside both fades play at the clip's gain.
        const bool plain = p0 >= fin && (fout == 0 || c.length - (p1 - 1) > fout) && c.buffer &&
                           p1 - 1 + c.source_offset < frames;
        // Here the frame-by-frame loop would keep fade at 1 and never run out of audio, so a bare
        // multiply and add gives the same samples.
        if (plain) {
            const Frame2* src = c.buffer->frames.data() + (p0 + c.source_offset);
            const float g = c.gain;
            Frame2* dst = sum + j0;
            const std::size_t m = j1 - j0;
            for (std::size_t k = 0; k < m; ++k) {
                dst[k][0] += src[k][0] * g;
                dst[k][1] += src[k][1] * g;
            }
            continue;
        }
        for (std::size_t j = j0; j < j1; ++j) {
            const std::uint64_t p = playhead0 + j - c.start_frame;
            const std::uint64_t index = p + c.source_offset;
            // Tested on each frame, because a buffer can end partway through the run: the frames
            // before that point still play.
            if (!c.buffer || index >= frames) {
                underrun = true;
                continue;
            }
            float fade = 1.0f;
            if (c.fade_in > 0 && p < fin) fade *= fade_value(p, fin, c.fade_in_shape);
            if (c.fade_out > 0) {
                const std::uint64_t left = c.length - p;
                if (left <= fout) fade *= fade_value(left, fout, c.fade_out_shape);
            }
            const Frame2& s = c.buffer->frames[index];
            const float g = c.gain * fade;
            sum[j][0] += s[0] * g;
            sum[j][1] += s[1] * g;
        }
    }
}

// render_instrument_frame over the frames of a run (playheads one apart):
// the frames between two note events, lanes aside, render as one span.
void render_instrument_run(RtTrack& track, std::array<std::uint64_t, kLaneSlots>& cursors,
                           const std::uint64_t* playheads, bool consecutive, std::size_t n,
                           NoteOut& scratch, bool loop_wrap, Frame2* out) noexcept {
    // The track must have an instrument; unlike render_instrument_frame(), nothing here tests for
    // it.
    TrackInstrument& ti = *track.instrument;
    // Lanes can change the settings on each frame, so no span can share them and the frame form
    // does the work. The loop reset is passed on for the first frame only, or every frame would
    // cut off the notes.
    if (ti.any_lane) {
        for (std::size_t j = 0; j < n; ++j)
            out[j] =
                render_instrument_frame(track, cursors, playheads[j], scratch, loop_wrap && j == 0);
        return;
    }
    if (loop_wrap) {
        ti.node.all_notes_off();
        ti.cursor.reset();
    }
    const InstrumentParams p = ti.params;
    // With every frame's playhead following the one before it, a quiet
    // stretch needs no look at the playheads.
    for (std::size_t j = 0; j < n;) {
        const std::uint64_t ph = playheads[j];
        scratch.count = 0;
        ti.cursor.advance(track.notes, ph, scratch);
        for (const NoteEvent& e : scratch.view())
            ti.node.dispatch(e, p);
        // Asks how many of the frames after this one have no note event, with n - j - 1 as the
        // limit so that the span stays inside the run.
        const std::size_t most = ti.cursor.quiet_frames(track.notes, ph, n - j - 1);
        std::size_t quiet = consecutive ? most : 0;
        // When the playheads are not known to be consecutive, the span grows only while each
        // follows the last. For 10, 11, 12, 40 with no events, quiet stops at 2 and three frames
        // are rendered together.
        while (quiet < most && playheads[j + quiet + 1] == ph + quiet + 1)
            ++quiet;
        ti.node.render_span(p, out + j, quiet + 1);
        if (quiet > 0) {
            // Brings the cursor to the last frame of the span, as advancing on each frame would
            // have done, and leaves scratch empty as after a frame without events.
            ti.cursor.skip_quiet(ph + quiet);
            scratch.count = 0;
        }
        j += quiet + 1;
    }
}

}  // namespace

// Takes the whole run through one unit before the next, in place. Nodes are stored as blocks of
// kRunFrames frames, so key 3 starts at frame 3 * kRunFrames, and a run must be no longer than a
// block.
void run_fx_chain_run(std::span<RtFx> units, const Frame2* nodes, std::size_t node_slots,
                      const std::uint64_t* playheads, Frame2* io, std::size_t frames) noexcept {
    for (RtFx& fx : units) {
        const FxKindId kind = fx.unit.kind();
        const std::size_t table = fx_param_table(kind).size();
        // Null keys with silent_key false means the unit has no key; a key outside the node table
        // sets silent_key instead of reading past the end.
        const Frame2* keys = nullptr;
        bool silent_key = false;
        if (fx.key) {
            if (*fx.key < node_slots)
                keys = nodes + static_cast<std::size_t>(*fx.key) * kRunFrames;
            else
                silent_key = true;
        }
        // Without lanes the settings hold for the whole run, so the unit can process it as one
        // block.
        if (fx.lanes.empty()) {
            fx.unit.run_block(io, frames, keys, silent_key);
            continue;
        }
        fx.unit.run_frames(io, frames, keys, silent_key, [&](std::size_t j, auto& node) {
            for (RtFxLane& lane : fx.lanes) {
                // The same table test as in run_fx_chain(), here for each frame, with the lane
                // read at that frame's own playhead.
                if (lane.param >= table) continue;
                const float raw = lane.lane.value_at(playheads[j], lane.cursor);
                node.set_frame_param(lane.param, fx_param_value(kind, lane.param, raw));
            }
        });
    }
}

// Returns true if a clip ran short of audio. It needs at least one frame and at most kRunFrames,
// because work is divided into blocks of that size: the mix in the first, current clips in the
// second, retiring clips in the third and the current instrument in the fourth.
bool render_track_run(const TrackRunIn& in) noexcept {
    TrackState& st = *in.state;
    const std::size_t n = in.frames;
    bool underrun = false;
    Frame2* src = in.work;
    const Frame2* clips = in.work + kRunFrames;
    Frame2* old = in.work + 2 * kRunFrames;
    if (in.sounding) {
        // The crossfade runs on every frame of the run or on none.
        const bool fading = in.crossfade[0] < 1.0f;
        // Once the crossfade is complete the retiring version has no weight and is not rendered at
        // all.
        const bool retire = in.retiring && fading;
        const Frame2* insts = nullptr;
        if (in.current) {
            if (in.current->clips.empty()) {
                clips = kSilentRun.data();  // the sum of no clips, without a buffer cleared for it
            } else {
                Frame2* sum = in.work + kRunFrames;
                for (std::size_t j = 0; j < n; ++j)
                    sum[j] = {0.0f, 0.0f};
                render_clips_run(*in.current, in.playheads[0], n, sum, underrun);
            }
            if (in.current->instrument) {
                Frame2* out = in.work + 3 * kRunFrames;
                render_instrument_run(*in.current, st.cursors, in.playheads, in.consecutive, n,
                                      *in.scratch, in.loop_wrap, out);
                insts = out;
            }
        }
        if (retire) {
            // Cleared first because render_clips_run() adds to what is there.
            for (std::size_t j = 0; j < n; ++j)
                old[j] = {0.0f, 0.0f};
            render_clips_run(*in.retiring, in.playheads[0], n, old, underrun);
        }
        // One pass per frame: the crossfade, the transport fade, then the
        // input, each in the order the frame form takes them.
        const bool full = in.current && in.current->took_over;
        // Weighs one frame of the current version as render_track_frame() does: clips by the
        // crossfade, and the instrument too unless it took over the old voices.
        const auto current = [&](std::size_t j, const Frame2& inst) {
            const float x = in.crossfade[j];
            Frame2 c = clips[j];
            if (x < 1.0f) c = scale(c, x);
            return add(c, full || x >= 1.0f ? inst : scale(inst, x));
        };
        // With the crossfade at 1 or above on every frame, the clips and the
        // instrument go in unscaled.
        if (in.current && !retire && in.crossfade_whole) {
            // __restrict promises the compiler that these buffers do not overlap, so in.input must
            // not lie inside in.work.
            const Frame2* __restrict c = clips;
            const Frame2* __restrict i = insts;
            const float* __restrict tf = in.transport_fade;
            const Frame2* __restrict x = in.input;
            Frame2* __restrict o = src;
            // Without an instrument a zero frame is still added, as in the frame form: it turns
            // -0.0 into +0.0, so both forms give the same bits.
            if (i)
                for (std::size_t j = 0; j < n; ++j)
                    o[j] = add(scale(add(c[j], i[j]), tf[j]), x[j]);
            else
                for (std::size_t j = 0; j < n; ++j)
                    o[j] = add(scale(add(c[j], Frame2{0.0f, 0.0f}), tf[j]), x[j]);
        } else {
            // The retiring instrument is rendered only while it still owns its voices; after a
            // handover they sound in the current one.
            const bool own = retire && !in.retiring->handed_over && in.retiring->instrument;
            for (std::size_t j = 0; j < n; ++j) {
                Frame2 f{0.0f, 0.0f};
                if (in.current) f = current(j, insts ? insts[j] : Frame2{0.0f, 0.0f});
                if (retire) {
                    Frame2 o = old[j];
                    if (own)
                        o = add(o,
                                render_instrument_frame(*in.retiring, st.cursors, in.playheads[j],
                                                        *in.scratch, in.loop_wrap && j == 0));
                    f = add(f, scale(o, 1.0f - in.crossfade[j]));
                }
                src[j] = add(scale(f, in.transport_fade[j]), in.input[j]);
            }
        }
    } else if (in.live_notes > 0 && in.current && in.current->instrument) {
        TrackInstrument& ti = *in.current->instrument;
        // As in the frame form, live notes use the instrument's plain settings and take no
        // transport fade.
        for (std::size_t j = 0; j < n; ++j)
            src[j] = add(ti.node.render_frame(ti.params), in.input[j]);
    } else {
        // The zero is added for the same reason as above: an input of -0.0 comes out as +0.0 in
        // both forms.
        for (std::size_t j = 0; j < n; ++j)
            src[j] = add(Frame2{0.0f, 0.0f}, in.input[j]);
    }
    if (!in.fx.empty()) run_fx_chain_run(in.fx, in.nodes, in.node_slots, in.playheads, src, n);

    const RtTrack* lanes = in.current ? in.current : in.retiring;
    // Both conditions ask only whether a lane exists. A lane that holds still for the whole run
    // still forces the step-by-step path below.
    const bool gain_lane = lanes && !lanes->lanes.empty() && lanes->lanes[0];
    const bool pan_lane = lanes && lanes->lanes.size() > 1 && lanes->lanes[1];
    // Asked once for the run, so all its frames either pass through the EQ or skip it.
    const bool eq = !st.eq.settled();
    const bool send_lanes = lanes && (in.send_a_lane || in.send_b_lane);
    // The sends and the pan are compared in clamped form, because that is what the ramps are given
    // as targets: a send of 1.5 settles at 1.0.
    const float send_a_target = std::clamp(in.targets.send_a, 0.0f, 1.0f);
    const float send_b_target = std::clamp(in.targets.send_b, 0.0f, 1.0f);
    const float pan_fixed = std::clamp(in.targets.pan, -1.0f, 1.0f);
    // Once every ramp stands on its target and no lane moves one, each later
    // frame takes the same gains: those frames need no ramp steps.
    auto settled = [&] {
        // pan_for is compared as well as the ramp itself: pan_l and pan_r are used without being
        // worked out again, so they must belong to this very pan.
        return !gain_lane && !pan_lane && !send_lanes && st.fader.current == in.targets.fader &&
               st.pan.current == pan_fixed && st.pan_for == pan_fixed &&
               st.audible.current == in.targets.audible && st.send_a.current == send_a_target &&
               st.send_b.current == send_b_target;
    };
    // Steps the ramps until they settle, then finishes the rest in one go. If they settle at frame
    // 40, frames 0 to 39 are stepped and the others share one set of gains.
    for (std::size_t j = 0; j < n; ++j) {
        if (settled()) {
            const float e = st.fader.current, a = st.audible.current;
            const float pl = st.pan_l, pr = st.pan_r;
            const Frame2* __restrict c = src;
            Frame2* __restrict post = in.post;
            Frame2* __restrict pre = in.pre;
            // pre may be null when the caller has no use for it; the choice is made outside the
            // loop so that neither loop tests it per frame.
            if (pre) {
                for (std::size_t k = j; k < n; ++k) {
                    post[k] = {e * c[k][0] * pl, e * c[k][1] * pr};
                    pre[k] = {pl * c[k][0] * a, pr * c[k][1] * a};
                }
            } else {
                for (std::size_t k = j; k < n; ++k)
                    post[k] = {e * c[k][0] * pl, e * c[k][1] * pr};
            }
            // Starts at j because the frames before it already went through the EQ one by one; its
            // state has to see each frame once and in order.
            if (eq) st.eq.process_run(in.post + j, n - j);
            // When the whole run is settled, only the two levels are reported and send_a and
            // send_b are left unwritten. The caller must look at send_levels first and read an
            // array only where the level is NaN.
            if (in.send_levels && j == 0) {
                // Never NaN here: a NaN target holds no ramp on it.
                in.send_levels[0] = send_a_target;
                in.send_levels[1] = send_b_target;
                return underrun;
            }
            // Reached when the ramps settled partway, or when no levels were asked for; the arrays
            // then need their remaining frames.
            std::fill(in.send_a + j, in.send_a + n, send_a_target);
            std::fill(in.send_b + j, in.send_b + n, send_b_target);
            break;
        }
        const std::uint64_t ph = in.playheads[j];
        const Frame2 c = src[j];
        float lane_gain = 1.0f;
        if (gain_lane) {
            const float db = lanes->lanes[0]->value_at(ph, st.cursors[0]);
            // The cached pair lane_db and lane_lin lives in TrackState, so it carries over between
            // runs and between both forms.
            if (db != st.lane_db) {
                st.lane_db = db;
                st.lane_lin = db_to_gain(db);
            }
            lane_gain = st.lane_lin;
        }
        const float e = st.fader.next(in.targets.fader * lane_gain);
        float pan_target = in.targets.pan;
        if (pan_lane) pan_target += lanes->lanes[1]->value_at(ph, st.cursors[1]);
        // Clamped after the lane's offset, so the ramp never aims outside -1 to 1.
        pan_target = std::clamp(pan_target, -1.0f, 1.0f);
        const float p = st.pan.next(pan_target);
        if (p != st.pan_for) {
            st.pan_for = p;
            const Frame2 g = balance_gains(p);
            st.pan_l = g[0];
            st.pan_r = g[1];
        }
        const float a = st.audible.next(in.targets.audible);
        Frame2 post{e * c[0] * st.pan_l, e * c[1] * st.pan_r};
        // Frame by frame here, since the ramps may settle on the next frame and pass the rest to
        // process_run().
        if (eq) post = st.eq.process_frame(post);
        in.post[j] = post;
        if (in.pre) in.pre[j] = {st.pan_l * c[0] * a, st.pan_r * c[1] * a};
        float sa = in.targets.send_a, sb = in.targets.send_b;
        // The lane's value takes the place of the target, and the slot is capped to stay within
        // the cursors.
        if (lanes && in.send_a_lane)
            if (auto v = track_lane_value(
                    *lanes, std::min<std::size_t>(*in.send_a_lane, kLaneSlots - 1), ph, st.cursors))
                sa = *v;
        if (lanes && in.send_b_lane)
            if (auto v = track_lane_value(
                    *lanes, std::min<std::size_t>(*in.send_b_lane, kLaneSlots - 1), ph, st.cursors))
                sb = *v;
        in.send_a[j] = st.send_a.next(std::clamp(sa, 0.0f, 1.0f));
        in.send_b[j] = st.send_b.next(std::clamp(sb, 0.0f, 1.0f));
    }
    // The ramps moved for at least part of the run, so the arrays are filled. A level is still
    // reported where all frames match; levels of 0.2 and 0.25 in one run give NaN, which sends the
    // caller to the array.
    if (in.send_levels) {
        in.send_levels[0] = same_level(in.send_a, n);
        in.send_levels[1] = same_level(in.send_b, n);
    }
    return underrun;
}

}  // namespace velkor::render
