#include "velkor/render/track_render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkor::render {

namespace {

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

}  // namespace

Frame2 render_clips(const RtTrack& track, std::uint64_t playhead, bool& underrun) noexcept {
    Frame2 sum{0.0f, 0.0f};
    for (const RtClip& c : track.clips) {
        if (c.start_frame > playhead) break;
        if (playhead - c.start_frame >= c.length) continue;
        const std::uint64_t p = playhead - c.start_frame;
        const std::uint64_t index = p + c.source_offset;
        if (!c.buffer || index >= c.buffer->frames.size()) {
            underrun = true;
            continue;
        }
        float fade = 1.0f;
        if (c.fade_in > 0) {
            const std::uint64_t f = std::min(c.length, c.fade_in);
            if (p < f) fade *= fade_value(p, f, c.fade_in_shape);
        }
        if (c.fade_out > 0) {
            const std::uint64_t f = std::min(c.length, c.fade_out);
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
    if (loop_wrap) {
        ti.node.all_notes_off();
        ti.cursor.reset();
    }
    InstrumentParams p = ti.params;
    if (ti.any_lane) {
        for (std::size_t i = 0; i < kInstrumentParamCount; ++i) {
            if (!ti.bindings[i].present) continue;
            if (auto v = track_lane_value(
                    track, std::min<std::size_t>(ti.bindings[i].slot, kLaneSlots - 1), playhead,
                    cursors))
                p[i] = *v;
        }
    }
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
            if (lane.param >= table) continue;
            const float raw = lane.lane.value_at(playhead, lane.cursor);
            fx.unit.set_frame_param(lane.param, fx_param_value(kind, lane.param, raw));
        }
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
    if (in.playing && in.transport_fade > 0.0f) {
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
            if (!in.retiring->handed_over)
                old = add(old, render_instrument_frame(*in.retiring, st.cursors, in.playhead,
                                                       *in.scratch, in.loop_wrap));
            src = add(src, scale(old, 1.0f - x));
        }
        src = scale(src, in.transport_fade);
    } else if (in.live_notes > 0 && in.current && in.current->instrument) {
        TrackInstrument& ti = *in.current->instrument;
        src = ti.node.render_frame(ti.params);
    }
    src = add(src, in.input);
    const Frame2 c = in.fx.empty() ? src : run_fx_chain(in.fx, in.nodes, in.playhead, src);

    const RtTrack* lanes = in.current ? in.current : in.retiring;
    // Fader.
    float lane_gain = 1.0f;
    if (lanes) {
        if (auto db = track_lane_value(*lanes, 0, in.playhead, st.cursors)) {
            if (*db != st.lane_db) {
                st.lane_db = *db;
                st.lane_lin = db_to_gain(*db);
            }
            lane_gain = st.lane_lin;
        }
    }
    const float e = st.fader.next(in.targets.fader * lane_gain);
    // Pan.
    float pan_target = in.targets.pan;
    if (lanes)
        if (auto off = track_lane_value(*lanes, 1, in.playhead, st.cursors)) pan_target += *off;
    pan_target = std::clamp(pan_target, -1.0f, 1.0f);
    const float p = st.pan.next(pan_target);
    if (p != st.pan_for) {
        st.pan_for = p;
        const Frame2 g = balance_gains(p);
        st.pan_l = g[0];
        st.pan_r = g[1];
    }
    const float a = st.audible.next(in.targets.audible);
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
