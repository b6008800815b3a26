/*
 * Delay, reverb and chorus effects, plus a ring that holds a signal back by a fixed number of
 * frames. DelayBus and ReverbBus produce only the wet signal, which DelayFx and ReverbFx blend
 * with the dry input; ChorusFx does both itself. Gains and mixes glide through linear smoothers,
 * one tick a frame, while a new delay time crossfades between two taps. Each process_run does in
 * chunks what its per-frame twin does and moves the same state, so a change to the arithmetic of
 * one belongs in the other too. Buffers get their size in the constructors, and reset only clears
 * them.
 */
#include "velkor/render/fx_delay.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velkor::render {

namespace {

// A smoother whose tick gives its current value unchanged.
inline bool settled(const LinearSmoother& s) noexcept {
    // A NaN on either side makes both comparisons false and so counts as settled.
    return !(s.current < s.target) && !(s.current > s.target);
}

}  // namespace

// ---- DelayBus -----------------------------------------------------------------

DelayBus::DelayBus(std::uint32_t sr, std::uint32_t delay_frames, std::uint32_t ramp_frames)
    : len_(sr < 9 ? 16u : 2u * sr) {
    // Each line holds two seconds, 96000 cells at 48 kHz, and never fewer than 16, so the range in
    // clamp_tap is never empty.
    left_.assign(len_, 0.0f);
    right_.assign(len_, 0.0f);
    // The step of one tick: with a ramp of 480 frames a full move from 0 to 1 takes about 480
    // ticks. A ramp of 0 counts as 1.
    const float step = 1.0f / static_cast<float>(std::max<std::uint32_t>(1, ramp_frames));
    cur_ = prev_ = clamp_tap(delay_frames);
    xfade_step_ = step;
    feedback_ = LinearSmoother(0.35f, step);
    tone_ = LinearSmoother(0.4f, step);
}

std::uint32_t DelayBus::clamp_tap(std::uint32_t frames) const noexcept {
    // A tap of 0 or of len_ would land on the write cell itself. With 96000 cells, a request for
    // 96000 frames becomes 95999.
    return std::clamp<std::uint32_t>(frames, 1u, len_ - 1);
}

// Current and target are set together, so nothing glides after a reset. The lines and both filters
// are zero, which is what silent_ stands for.
void DelayBus::reset(std::uint32_t delay_frames, float feedback, float tone) noexcept {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    write_ = 0;
    cur_ = prev_ = clamp_tap(delay_frames);
    xfade_ = 1.0f;
    // The lowpass in the loop has a gain of 1 at most, so a feedback limit of 0.95 makes each echo
    // weaker than the last.
    feedback_.current = feedback_.target = std::clamp(feedback, 0.0f, 0.95f);
    tone_.current = tone_.target = std::clamp(tone, 0.0f, 0.99f);
    lp_l_ = lp_r_ = 0.0f;
    silent_ = true;
}

// Moves the state on by n frames of silent input without touching the lines. The caller must know
// that the input is silent. On false nothing has changed, and the frames have to be processed in
// the usual way.
bool DelayBus::skip_silence(std::size_t n, std::uint32_t delay_frames, float feedback,
                            float tone) noexcept {
    // Silence stays silence only through finite gains.
    if (!silent_ || !std::isfinite(feedback) || !std::isfinite(tone) ||
        !std::isfinite(feedback_.current) || !std::isfinite(tone_.current))
        return false;
    // As in process_run, only the first frame can move the tap.
    const std::uint32_t req = clamp_tap(delay_frames);
    if (n > 0 && req != cur_) {
        if (xfade_ >= 0.5f) prev_ = cur_;
        cur_ = req;
        xfade_ = 0.0f;
    }
    // With n at 0 even the targets stay, just as process_run returns early.
    if (n > 0) {
        feedback_.target = std::clamp(feedback, 0.0f, 0.95f);
        tone_.target = std::clamp(tone, 0.0f, 0.99f);
    }
    // Once nothing moves, the remaining frames change nothing.
    for (std::size_t i = 0; i < n && !(settled(feedback_) && settled(tone_) && !(xfade_ < 1.0f));
         ++i) {
        (void)feedback_.tick();
        (void)tone_.tick();
        if (xfade_ < 1.0f) xfade_ = LinearSmoother::step_toward(xfade_, 1.0f, xfade_step_);
    }
    // The lines hold only zeros, but the write position still moves as if they had been written. n
    // may be longer than the line, hence the remainder.
    write_ = static_cast<std::uint32_t>((write_ + n) % len_);
    return true;
}

Frame2 DelayBus::process_frame(const Frame2& in, std::uint32_t delay_frames, float feedback,
                               float tone) noexcept {
    // Negative zero compares equal to 0 and keeps the flag; a NaN does not and clears it.
    if (in[0] != 0.0f || in[1] != 0.0f) silent_ = false;
    const std::uint32_t req = clamp_tap(delay_frames);
    // A new fade starts from the tap that weighs more in the present blend: with xfade_ at 0.7
    // that is cur_, with 0.3 prev_ stays the source.
    if (req != cur_) {
        if (xfade_ >= 0.5f) prev_ = cur_;  // under half way the oldest tap stays the fade source
        cur_ = req;
        xfade_ = 0.0f;
    }
    feedback_.target = std::clamp(feedback, 0.0f, 0.95f);
    tone_.target = std::clamp(tone, 0.0f, 0.99f);
    const float fb = feedback_.tick();
    const float tn = tone_.tick();
    // Stepped before it is used, so the first frame after a tap change already carries a little of
    // the new tap.
    if (xfade_ < 1.0f) xfade_ = LinearSmoother::step_toward(xfade_, 1.0f, xfade_step_);

    // write_ < len_ and both taps under len_: one wrap at most, no division.
    const auto back = [this](std::uint32_t tap) {
        return write_ >= tap ? write_ - tap : write_ + len_ - tap;
    };
    // With write_ at 10, a tap of 48 and 96000 cells, the read position is 10 + 96000 - 48 =
    // 95962.
    const std::uint32_t new_idx = back(cur_);
    const std::uint32_t old_idx = back(std::min(prev_, len_ - 1));
    float out_l = left_[new_idx];
    float out_r = right_[new_idx];
    if (xfade_ < 1.0f) {
        const float ol = left_[old_idx];
        const float orr = right_[old_idx];
        out_l = ol + xfade_ * (out_l - ol);
        out_r = orr + xfade_ * (out_r - orr);
    }
    // Ping-pong: each line is fed from the other's output through a lowpass.
    lp_l_ = flush((1.0f - tn) * out_r + tn * lp_l_);
    lp_r_ = flush((1.0f - tn) * out_l + tn * lp_r_);
    // A click on the left input alone comes out on the left after one tap, then on the right after
    // two, scaled by the feedback and softened by the lowpass.
    left_[write_] = flush(fb * lp_l_ + in[0]);
    right_[write_] = flush(fb * lp_r_ + in[1]);
    write_ = write_ + 1 == len_ ? 0 : write_ + 1;
    return {out_l, out_r};
}

void DelayBus::process_run(const Frame2* in, Frame2* out, std::size_t n, std::uint32_t delay_frames,
                           float feedback, float tone) noexcept {
    // The tap and target changes below belong to the first frame; without one they must not
    // happen.
    if (n == 0) return;
    // The request is the same every frame, so only the first frame can move the tap.
    const std::uint32_t req = clamp_tap(delay_frames);
    if (req != cur_) {
        if (xfade_ >= 0.5f) prev_ = cur_;
        cur_ = req;
        xfade_ = 0.0f;
    }
    feedback_.target = std::clamp(feedback, 0.0f, 0.95f);
    tone_.target = std::clamp(tone, 0.0f, 0.99f);
    const std::uint32_t old_tap = std::min(prev_, len_ - 1);
    const auto back = [this](std::uint32_t tap) {
        return write_ >= tap ? write_ - tap : write_ + len_ - tap;
    };
    float* const L = left_.data();
    float* const R = right_.data();
    // The filters live in locals during the run and are stored back at the end, so a return in
    // between would lose them.
    float lp_l = lp_l_, lp_r = lp_r_;
    constexpr std::size_t kChunk = 64;
    // Feedback, tone and fade of each frame are worked out ahead, which leaves the sample loop
    // free of smoother calls.
    float fbs[kChunk], tns[kChunk], xfs[kChunk];
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        const Frame2* const x = in + s;
        Frame2* const y = out + s;
        if (silent_)
            for (std::size_t j = 0; j < m; ++j)
                if (x[j][0] != 0.0f || x[j][1] != 0.0f) silent_ = false;
        bool fading = false;
        if (settled(feedback_) && settled(tone_) && !(xfade_ < 1.0f)) {
            // Every tick of the chunk would give the same values.
            std::fill_n(fbs, m, feedback_.current);
            std::fill_n(tns, m, tone_.current);
            std::fill_n(xfs, m, xfade_);
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                fbs[j] = feedback_.tick();
                tns[j] = tone_.tick();
                if (xfade_ < 1.0f) xfade_ = LinearSmoother::step_toward(xfade_, 1.0f, xfade_step_);
                xfs[j] = xfade_;
                // Set if any frame of the chunk still needs the old tap. The settled branch leaves
                // it false because the fade is over there.
                fading = fading || xfade_ < 1.0f;
            }
        }
        // Stretches in which neither the write nor a read position wraps.
        for (std::size_t k = 0; k < m;) {
            // Worked out again for each stretch, since back() depends on write_, which moves on at
            // the end of each.
            const std::uint32_t ni = back(cur_);
            const std::uint32_t oi = back(old_tap);
            // With 96000 cells and write_ at 95990, a chunk of 64 splits into 10 frames and then
            // the rest. write_ and ni are under len_, so a stretch has at least one frame and the
            // loop moves on.
            std::size_t seg = std::min<std::size_t>(m - k, std::min(len_ - write_, len_ - ni));
            // Without a fade the old tap is never read, so its distance to the end need not
            // shorten the stretch.
            if (fading) seg = std::min<std::size_t>(seg, len_ - oi);
            float* const wl = L + write_;
            float* const wr = R + write_;
            const float* const nl = L + ni;
            const float* const nr = R + ni;
            const float* const ol = L + oi;
            const float* const orr = R + oi;
            // Frames must go strictly in order: with a tap of 1, frame t reads the cell that frame
            // t - 1 has just written. Loading a block of reads before the writes would give stale
            // samples for any tap shorter than the block.
            for (std::size_t t = 0; t < seg; ++t) {
                const std::size_t j = k + t;
                const Frame2 f = x[j];
                const float fb = fbs[j], tn = tns[j], xf = xfs[j];
                float out_l = nl[t];
                float out_r = nr[t];
                // Tested for each frame, because a fade can end in the middle of a chunk.
                if (xf < 1.0f) {
                    const float a = ol[t];
                    const float b = orr[t];
                    out_l = a + xf * (out_l - a);
                    out_r = b + xf * (out_r - b);
                }
                lp_l = flush((1.0f - tn) * out_r + tn * lp_l);
                lp_r = flush((1.0f - tn) * out_l + tn * lp_r);
                wl[t] = flush(fb * lp_l + f[0]);
                wr[t] = flush(fb * lp_r + f[1]);
                y[j] = {out_l, out_r};
            }
            write_ += static_cast<std::uint32_t>(seg);
            // The stretch never passes the end, so testing for equality is enough.
            if (write_ == len_) write_ = 0;
            k += seg;
        }
    }
    lp_l_ = lp_l;
    lp_r_ = lp_r;
}

// ---- DelayFx ------------------------------------------------------------------

std::uint32_t DelayFx::time_to_frames(float ms, std::uint32_t sr) noexcept {
    // The key's range (1..2000 ms) holds on every path, so 0.5 ms means 1 ms.
    const double t = std::clamp(std::isnan(ms) ? 375.0 : static_cast<double>(ms), 1.0, 2000.0);
    // 375 ms at 48000 Hz gives 18000 frames; 1 ms at 500 Hz would floor to 0 and is raised to 1.
    const double frames = std::floor(t * 0.001 * sr);
    return static_cast<std::uint32_t>(std::max(1.0, frames));
}

// The bus and delay_target_ start from the same 375 ms expression, so the first frame finds its
// tap in place and starts no fade.
DelayFx::DelayFx(std::uint32_t sr, std::uint32_t declick_frames)
    : bus_(sr, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(0.375 * sr))),
           declick_frames),
      mix_(0.35f, 1.0f / static_cast<float>(std::max<std::uint32_t>(1, declick_frames))),
      sr_(sr),
      delay_target_(
          std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(0.375 * sr)))) {}

Frame2 DelayFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    const Frame2 wet = bus_.process_frame(in, delay_target_, feedback_, tone_);
    return mix_dry_wet(in, wet, mix_.tick());
}

void DelayFx::process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
    constexpr std::size_t kChunk = 64;
    // io is both input and output. The wet chunk goes to its own buffer so that the dry frames are
    // still there for the blend.
    Frame2 wet[kChunk];
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        bus_.process_run(io + s, wet, m, delay_target_, feedback_, tone_);
        if (settled(mix_)) {
            const float mix = mix_.current;
            for (std::size_t j = 0; j < m; ++j)
                io[s + j] = mix_dry_wet(io[s + j], wet[j], mix);
        } else {
            for (std::size_t j = 0; j < m; ++j)
                io[s + j] = mix_dry_wet(io[s + j], wet[j], mix_.tick());
        }
    }
}

// Slot 0 is the time in milliseconds, 1 the feedback, 2 the tone, 3 the mix; other slots are
// ignored. Feedback and tone are stored as given and clamped in the bus. Only the mix goes
// straight to a smoother here.
void DelayFx::set_frame_param(std::size_t slot, float v) noexcept {
    switch (slot) {
        case 0:
            delay_target_ = time_to_frames(v, sr_);
            break;
        case 1:
            feedback_ = v;
            break;
        case 2:
            tone_ = v;
            break;
        case 3:
            mix_.target = v;
            break;
        default:
            break;
    }
}

// Goes through set_frame_param, so a block value and a frame value get the same conversion.
void DelayFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s = 0; s < 4; ++s)
        set_frame_param(s, read_fx_param(p, base, FxKindId::Delay, s));
}

void DelayFx::reset() noexcept {
    bus_.reset(delay_target_, feedback_, tone_);  // in place: no allocation on the audio thread
    mix_.snap();
}

// ---- ReverbBus ----------------------------------------------------------------

ReverbBus::ReverbBus(std::uint32_t sr, std::uint32_t ramp_frames) {
    const float fsr = static_cast<float>(sr);
    const auto len = [&](float seconds) {
        return static_cast<std::uint32_t>(std::floor(fsr * seconds));
    };
    // Delay times in seconds. At 48 kHz the first comb has 1425 cells and the second all-pass 81.
    const float comb_s[4] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    const float ap_s[2] = {0.005f, 0.0017f};
    std::uint32_t offset = 0;
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 6; ++i) {
            const std::uint32_t base = i < 4 ? len(comb_s[i]) : len(ap_s[i - 4]);
            // Both channels get the same mono input, so with equal lengths they would give
            // identical output. The extra cells on the right set the two apart.
            const std::uint32_t extra = ch == 0 ? 0u : (i < 4 ? 23u : 7u);
            Line& l = lines_[ch][i];
            // A line needs at least one cell for its position and remainder to be valid. On the
            // right, the extra 7 or 23 cells see to that.
            l.len = ch == 0 ? std::max<std::uint32_t>(1, base) : base + extra;
            // All twelve lines lie end to end in buf_; a cell is found at offset + pos. After the
            // loop, offset is the total size.
            l.offset = offset;
            l.pos = 0;
            offset += l.len;
        }
    }
    buf_.assign(offset, 0.0f);
    const float step = 1.0f / static_cast<float>(std::max<std::uint32_t>(1, ramp_frames));
    damping_ = LinearSmoother(0.35f, step);
    size_ = LinearSmoother(0.84f, step);
}

void ReverbBus::reset(float damping, float size) noexcept {
    std::fill(buf_.begin(), buf_.end(), 0.0f);
    for (auto& ch : lines_)
        for (Line& l : ch)
            l.pos = 0;
    for (auto& ch : lp_)
        for (float& s : ch)
            s = 0.0f;
    damping_.current = damping_.target = std::clamp(damping, 0.0f, 0.99f);
    // Held below 1 because it is the gain of each comb's loop: at 0.98 the tail is long but still
    // decays.
    size_.current = size_.target = std::clamp(size, 0.0f, 0.98f);
    silent_ = true;
}

// Same contract as DelayBus::skip_silence: the input must be silent, and false means that nothing
// was changed.
bool ReverbBus::skip_silence(std::size_t n, float damping, float size) noexcept {
    if (!silent_ || !std::isfinite(damping) || !std::isfinite(size) ||
        !std::isfinite(damping_.current) || !std::isfinite(size_.current))
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        damping_.target = std::clamp(damping, 0.0f, 0.99f);
        size_.target = std::clamp(size, 0.0f, 0.98f);
        (void)damping_.tick();
        (void)size_.tick();
    }
    // Every line moves on by n cells although all of them are zero, so the positions match those
    // after a processed run of silence.
    for (auto& ch : lines_)
        for (Line& l : ch)
            l.pos = static_cast<std::uint32_t>((l.pos + n) % l.len);
    return true;
}

Frame2 ReverbBus::process_frame(const Frame2& in, float damping, float size) noexcept {
    if (in[0] != 0.0f || in[1] != 0.0f) silent_ = false;
    damping_.target = std::clamp(damping, 0.0f, 0.99f);
    size_.target = std::clamp(size, 0.0f, 0.98f);
    const float d = damping_.tick();
    const float fb = size_.tick();
    // The reverb is fed in mono; the stereo image comes from the differing line lengths alone.
    const float u = (in[0] + in[1]) * 0.5f;
    Frame2 out{};
    for (int ch = 0; ch < 2; ++ch) {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i) {
            Line& l = lines_[ch][i];
            float& cell = at(l);
            // The cell is read before it is overwritten, so y is the value stored one line length
            // ago.
            const float y = cell;
            // A lowpass inside the comb's loop: the closer d is to 1, the faster high tones fade
            // from the tail.
            lp_[ch][i] = flush((1.0f - d) * y + d * lp_[ch][i]);
            cell = flush(u + fb * lp_[ch][i]);
            l.pos = l.pos + 1 == l.len ? 0 : l.pos + 1;
            sum += y;
        }
        sum *= 0.25f;
        Line& a1 = lines_[ch][4];
        float& c1 = at(a1);
        const float b = c1;
        // An input of 1 into an empty line gives -1 at once, then 1 after one line length and 0.5
        // after two. The second stage below does the same to this one's output.
        c1 = flush(sum + 0.5f * b);
        a1.pos = a1.pos + 1 == a1.len ? 0 : a1.pos + 1;
        const float out1 = b - sum;
        Line& a2 = lines_[ch][5];
        float& c2 = at(a2);
        const float c = c2;
        c2 = flush(out1 + 0.5f * c);
        a2.pos = a2.pos + 1 == a2.len ? 0 : a2.pos + 1;
        out[static_cast<std::size_t>(ch)] = c - out1;
    }
    return out;
}

void ReverbBus::process_run(const Frame2* in, Frame2* out, std::size_t n, float damping,
                            float size) noexcept {
    // Each frame takes process_frame's operations in order. A chunk is no
    // longer than the shortest line, so no cell written in a chunk is read
    // again in it: every read of a chunk sees the lines as they stood before
    // it. Only the combs' filters then carry from frame to frame; the sums and
    // the all-passes run across the chunk's frames side by side.
    typedef float Lanes __attribute__((vector_size(16)));
    typedef std::int32_t Bits __attribute__((vector_size(16)));
    const auto flush4 = [](Lanes v) {
        Bits b;
        std::memcpy(&b, &v, sizeof b);
        // With the sign bit masked off, float magnitudes sort like integers. A lane below the
        // limit compares as all ones, and the inverted mask clears it; other lanes keep their
        // bits.
        b &= ~((b & 0x7fffffff) < kFlushBits);
        std::memcpy(&v, &b, sizeof v);
        return v;
    };
    const auto load4 = [](const float* p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const auto store4 = [](float* p, Lanes v) { std::memcpy(p, &v, sizeof v); };
    // Rows (lane = frame) to columns (lane = row), and back.
    const auto transpose = [](Lanes& r0, Lanes& r1, Lanes& r2, Lanes& r3) {
        // For rows a, b, c and d, t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1, so the new r0 is a0 b0
        // c0 d0. Applying it twice restores the rows.
        const Lanes t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
        const Lanes t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
        const Lanes t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const Lanes t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    };
    constexpr std::size_t kChunk = 64;
    // At 48 kHz the shortest line has 81 cells and the chunk stays at 64; at 8 kHz it has 13, and
    // so has the chunk.
    std::size_t chunk = kChunk;
    for (const auto& ch : lines_)
        for (const Line& l : ch)
            chunk = std::min<std::size_t>(chunk, l.len);
    const float damping_to = std::clamp(damping, 0.0f, 0.99f);
    const float size_to = std::clamp(size, 0.0f, 0.98f);
    alignas(16) float u[kChunk], ds[kChunk], fbs[kChunk];
    alignas(16) float wrap[2][4][kChunk];  // the cells of a comb that wraps in the chunk
    float* y[2][4];                        // the combs' cells read, then written
    alignas(16) float w[2][kChunk];        // the all-pass chain's signal
    Lanes lp[2];
    // Each channel's four filter states fill one vector, lane i for comb i, and are stored back
    // after the last chunk.
    std::memcpy(&lp[0], lp_[0], sizeof lp[0]);
    std::memcpy(&lp[1], lp_[1], sizeof lp[1]);
    for (std::size_t s = 0; s < n; s += chunk) {
        const std::size_t m = std::min(chunk, n - s);
        // Once sound has come in, the flag stays down until a reset.
        for (std::size_t j = 0; silent_ && j < m; ++j)
            if (in[s + j][0] != 0.0f || in[s + j][1] != 0.0f) silent_ = false;
        for (std::size_t j = 0; j < m; ++j)
            u[j] = (in[s + j][0] + in[s + j][1]) * 0.5f;
        // Set inside the loop, so a run of no frames leaves the targets alone.
        damping_.target = damping_to;
        size_.target = size_to;
        if (settled(damping_) && settled(size_)) {
            std::fill(ds, ds + m, damping_.current);
            std::fill(fbs, fbs + m, size_.current);
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                ds[j] = damping_.tick();
                fbs[j] = size_.tick();
            }
        }
        // A comb's cells of the chunk, in its line or, when the line wraps in
        // the chunk (at most once), copied out.
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 4; ++i) {
                const Line& l = lines_[ch][i];
                float* base = buf_.data() + l.offset;
                // With 1425 cells, a position of 1400 and 64 frames, 25 cells come from the end
                // and 39 from the start. Without a wrap, y points into the line and the new values
                // land there directly.
                const std::size_t first = std::min<std::size_t>(m, l.len - l.pos);
                if (first == m) {
                    y[ch][i] = base + l.pos;
                    continue;
                }
                y[ch][i] = wrap[ch][i];
                std::memcpy(wrap[ch][i], base + l.pos, first * sizeof(float));
                std::memcpy(wrap[ch][i] + first, base, (m - first) * sizeof(float));
            }
        // Must come before the filters below, which overwrite these cells. The combs are added in
        // process_frame's order, starting from 0, so the rounding is the same.
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t t = 0; t < m; ++t) {
                float sum = 0.0f;
                sum += y[ch][0][t];
                sum += y[ch][1][t];
                sum += y[ch][2][t];
                sum += y[ch][3][t];
                w[ch][t] = sum * 0.25f;
            }
        // The filters, four frames at a time: lane i is comb i.
        std::size_t t = 0;
        for (; t + 4 <= m; t += 4) {
            // The two channels' filters side by side, so that each waits on
            // its own chain while the other's goes on.
            Lanes c[2][4];
            // Loaded as four frames of one comb; after the transpose c[ch][k] holds frame k of all
            // four combs.
            for (std::size_t ch = 0; ch < 2; ++ch) {
                for (std::size_t i = 0; i < 4; ++i)
                    c[ch][i] = load4(y[ch][i] + t);
                transpose(c[ch][0], c[ch][1], c[ch][2], c[ch][3]);
            }
            Lanes f0 = lp[0], f1 = lp[1];
            // The filter of frame k needs that of frame k - 1, so frames go one after another
            // while the four combs run side by side. c[ch][k] then takes the new cells of that
            // frame.
            for (std::size_t k = 0; k < 4; ++k) {
                const float d = ds[t + k];
                const float keep = 1.0f - d;
                f0 = flush4(keep * c[0][k] + d * f0);
                f1 = flush4(keep * c[1][k] + d * f1);
                c[0][k] = flush4(u[t + k] + fbs[t + k] * f0);
                c[1][k] = flush4(u[t + k] + fbs[t + k] * f1);
            }
            lp[0] = f0;
            lp[1] = f1;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                transpose(c[ch][0], c[ch][1], c[ch][2], c[ch][3]);
                for (std::size_t i = 0; i < 4; ++i)
                    store4(y[ch][i] + t, c[ch][i]);
            }
        }
        // The one to three frames left when the chunk is not a multiple of four, with the same
        // arithmetic.
        for (; t < m; ++t) {
            const float d = ds[t];
            const float keep = 1.0f - d;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const Lanes c = {y[ch][0][t], y[ch][1][t], y[ch][2][t], y[ch][3][t]};
                lp[ch] = flush4(keep * c + d * lp[ch]);
                const Lanes cell = flush4(u[t] + fbs[t] * lp[ch]);
                for (std::size_t i = 0; i < 4; ++i)
                    y[ch][i][t] = cell[i];
            }
        }
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 4; ++i) {
                Line& l = lines_[ch][i];
                float* base = buf_.data() + l.offset;
                // pos has not moved since the cells were copied out, so the split is the same as
                // it was then. Moving it any earlier would put the cells back in the wrong place.
                const std::size_t first = std::min<std::size_t>(m, l.len - l.pos);
                if (first < m) {
                    std::memcpy(base + l.pos, wrap[ch][i], first * sizeof(float));
                    std::memcpy(base, wrap[ch][i] + first, (m - first) * sizeof(float));
                }
                // m is no longer than the line, so one subtraction is enough.
                l.pos =
                    static_cast<std::uint32_t>(l.pos + m >= l.len ? l.pos + m - l.len : l.pos + m);
            }
        // The all-passes, in place on the line up to its end, then from its start.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float* v = w[ch];
            // The second all-pass takes what the first left in v, so the order of the two counts.
            for (std::size_t a = 4; a < 6; ++a) {
                Line& l = lines_[ch][a];
                float* base = buf_.data() + l.offset;
                const std::size_t first = std::min<std::size_t>(m, l.len - l.pos);
                // The cell has to be stored first, since x[q] is both the input it needs and the
                // place of the output.
                const auto pass = [](float* cell, float* x, std::size_t k) {
                    for (std::size_t q = 0; q < k; ++q) {
                        const float b = cell[q];
                        cell[q] = flush(x[q] + 0.5f * b);
                        x[q] = b - x[q];
                    }
                };
                pass(base + l.pos, v, first);
                // Does nothing when the chunk did not wrap, as the count is then 0.
                pass(base, v + first, m - first);
                l.pos =
                    static_cast<std::uint32_t>(l.pos + m >= l.len ? l.pos + m - l.len : l.pos + m);
            }
        }
        for (std::size_t j = 0; j < m; ++j)
            out[s + j] = {w[0][j], w[1][j]};
    }
    std::memcpy(lp_[0], &lp[0], sizeof lp[0]);
    std::memcpy(lp_[1], &lp[1], sizeof lp[1]);
}

// ---- ReverbFx -----------------------------------------------------------------

ReverbFx::ReverbFx(std::uint32_t sr, std::uint32_t declick_frames)
    : bus_(sr, declick_frames),
      mix_(0.3f, 1.0f / static_cast<float>(std::max<std::uint32_t>(1, declick_frames))) {}

Frame2 ReverbFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    const Frame2 wet = bus_.process_frame(in, damping_, size_);
    return mix_dry_wet(in, wet, mix_.tick());
}

void ReverbFx::process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
    constexpr std::size_t kChunk = 64;
    // Keeps the wet chunk apart, since io still holds the dry frames that the blend needs.
    Frame2 wet[kChunk];
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        bus_.process_run(io + s, wet, m, damping_, size_);
        if (settled(mix_)) {  // every tick gives the current mix
            const float mix = mix_.current;
            for (std::size_t j = 0; j < m; ++j)
                io[s + j] = mix_dry_wet(io[s + j], wet[j], mix);
            continue;
        }
        for (std::size_t j = 0; j < m; ++j)
            io[s + j] = mix_dry_wet(io[s + j], wet[j], mix_.tick());
    }
}

// Slot 0 is the damping, 1 the size, 2 the mix; other slots are ignored. The bus clamps the first
// two and smooths them itself.
void ReverbFx::set_frame_param(std::size_t slot, float v) noexcept {
    switch (slot) {
        case 0:
            damping_ = v;
            break;
        case 1:
            size_ = v;
            break;
        case 2:
            mix_.target = v;
            break;
        default:
            break;
    }
}

void ReverbFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s = 0; s < 3; ++s)
        set_frame_param(s, read_fx_param(p, base, FxKindId::Reverb, s));
}

void ReverbFx::reset() noexcept {
    bus_.reset(damping_, size_);  // in place: no allocation on the audio thread
    mix_.snap();
}

// ---- ChorusFx -----------------------------------------------------------------

ChorusFx::ChorusFx(std::uint32_t sr, std::uint32_t declick_frames)
    : len_(std::max<std::uint32_t>(
          64, static_cast<std::uint32_t>(std::floor(0.06f * static_cast<float>(sr))))),
      sr_(static_cast<float>(sr)) {
    // The line holds 60 ms, about 2880 cells at 48 kHz. The minimum of 64 keeps the upper delay
    // limit, len_ - 2, above the lower one of 2.
    left_.assign(len_, 0.0f);
    right_.assign(len_, 0.0f);
    const float n = static_cast<float>(std::max<std::uint32_t>(1, declick_frames));
    // Steps are scaled to the parameter's size: a rate change of 20 or a depth change of 9 takes
    // the same declick_frames ticks as a mix change of 1.
    rate_ = LinearSmoother(0.8f, 20.0f / n);
    depth_ = LinearSmoother(3.0f, 9.0f / n);
    mix_ = LinearSmoother(0.5f, 1.0f / n);
}

namespace {

// The chorus line read `delay` frames behind `write`, linearly interpolated.
inline float chorus_tap(const float* line, std::uint32_t len, std::uint32_t write,
                        float delay) noexcept {
    // With write at 10, a delay of 30.25 and 2880 cells, pos is -20.25 and wraps to 2859.75: index
    // 2859, fraction 0.75, so the result is a quarter of cell 2859 and three quarters of cell
    // 2860.
    float pos = static_cast<float>(write) - delay;
    if (pos < 0.0f) pos += static_cast<float>(len);
    // On 0 .. 2^24 the truncation is the floor, and pos stays under 2 x len:
    // no division and no floor call for the same index and fraction.
    std::uint32_t i0;
    float frac;
    if (pos >= 0.0f && pos < 16777216.0f) {
        const auto whole = static_cast<std::uint32_t>(pos);
        // A tiny negative pos plus len can round to len itself, so the index may still need this
        // wrap to 0.
        i0 = whole < len ? whole : (whole < 2 * len ? whole - len : whole % len);
        frac = pos - static_cast<float>(whole);
    } else {
        i0 = static_cast<std::uint32_t>(pos) % len;
        frac = pos - std::floor(pos);
    }
    const std::uint32_t i1 = i0 + 1 == len ? 0 : i0 + 1;
    return line[i0] + frac * (line[i1] - line[i0]);
}

}  // namespace

Frame2 ChorusFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    const float rate = rate_.tick();
    const float depth = depth_.tick();
    const float mix = mix_.tick();
    // Depth is in milliseconds: 3 ms at 48 kHz is 144 frames around a centre of 480, so the delay
    // swings between 336 and 624 frames.
    const float D = depth * 0.001f * sr_;
    const float C = 0.01f * sr_;
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    // At 2 or more frames behind, both cells of the interpolation have already been written; the
    // upper limit keeps them from reaching round to the write cell.
    const float lo = 2.0f, hi = static_cast<float>(len_ - 2);
    const float dl = std::clamp(C + D * std::sin(two_pi * static_cast<float>(phase_)), lo, hi);
    // spread_ is in turns of the sweep: at 0.25 the right channel runs a quarter turn ahead of the
    // left.
    const float dr =
        std::clamp(C + D * std::sin(two_pi * static_cast<float>(phase_ + spread_)), lo, hi);
    const Frame2 wet{chorus_tap(left_.data(), len_, write_, dl),
                     chorus_tap(right_.data(), len_, write_, dr)};
    left_[write_] = flush(in[0]);
    right_[write_] = flush(in[1]);
    write_ = write_ + 1 == len_ ? 0 : write_ + 1;
    // At 0.8 Hz and 48 kHz this is 1/60000 of a turn per frame. The phase is a double, so such
    // small steps add up with little error.
    phase_ += static_cast<double>(rate) / static_cast<double>(sr_);
    if (phase_ >= 1.0) phase_ -= 1.0;
    return mix_dry_wet(in, wet, mix);
}

void ChorusFx::process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
    // Per chunk: the smoothers and the phase (nothing there reads the line),
    // the sines, then the taps. Every value is the one process_frame gives.
    constexpr std::size_t kChunk = 64;
    const float C = 0.01f * sr_;
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    const float lo = 2.0f, hi = static_cast<float>(len_ - 2);
    const double fs = static_cast<double>(sr_);
    float* const L = left_.data();
    float* const R = right_.data();
    float arg_l[kChunk], arg_r[kChunk], depth_frames[kChunk], mixes[kChunk];
    alignas(16) float del[2 * kChunk];  // frame j: left at 2j, right at 2j + 1
    float last_rate = rate_.current;
    double step = static_cast<double>(last_rate) / fs;
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        Frame2* const x = io + s;
        // A rate of the same bits repeats its quotient.
        const auto step_for = [&](float rate) {
            // Bits are compared because == would treat -0.0 and 0.0 as the same rate and a NaN as
            // different from itself.
            if (std::bit_cast<std::uint32_t>(rate) != std::bit_cast<std::uint32_t>(last_rate)) {
                last_rate = rate;
                step = static_cast<double>(rate) / fs;
            }
            return step;
        };
        if (settled(rate_) && settled(depth_) && settled(mix_)) {
            // Every tick of the chunk would give the same values.
            std::fill_n(depth_frames, m, depth_.current * 0.001f * sr_);
            std::fill_n(mixes, m, mix_.current);
            const double inc = step_for(rate_.current);
            for (std::size_t j = 0; j < m; ++j) {
                // The phase is read before it moves on, as in process_frame.
                arg_l[j] = two_pi * static_cast<float>(phase_);
                arg_r[j] = two_pi * static_cast<float>(phase_ + spread_);
                phase_ += inc;
                if (phase_ >= 1.0) phase_ -= 1.0;
            }
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                const float rate = rate_.tick();
                // Multiplied in the same order as in process_frame, since another grouping could
                // round differently.
                depth_frames[j] = depth_.tick() * 0.001f * sr_;
                mixes[j] = mix_.tick();
                arg_l[j] = two_pi * static_cast<float>(phase_);
                arg_r[j] = two_pi * static_cast<float>(phase_ + spread_);
                phase_ += step_for(rate);
                if (phase_ >= 1.0) phase_ -= 1.0;
            }
        }
        for (std::size_t j = 0; j < m; ++j) {
            del[2 * j] = std::clamp(C + depth_frames[j] * std::sin(arg_l[j]), lo, hi);
            del[2 * j + 1] = std::clamp(C + depth_frames[j] * std::sin(arg_r[j]), lo, hi);
        }
        // Writing the chunk before its taps is the same only while no tap
        // reaches a cell the chunk overwrites: the tap cell lies at most
        // delay + 2 behind (floor and the rounding of write - delay), and the
        // chunk's last write is m - 1 ahead of its first.
        bool ahead = len_ >= m + 2;
        if (ahead) {
            // With 2880 cells and 64 frames, delays up to 2814 qualify. A line of 64 cells fails
            // the test above for a full chunk. A NaN delay is not counted as fitting and so takes
            // the frame by frame path.
            const float most = static_cast<float>(len_ - m - 2);
            std::size_t fits = 0;  // a count, not an early exit: the loop vectorises
            for (std::size_t j = 0; j < 2 * m; ++j)
                fits += del[j] <= most ? 1 : 0;
            ahead = fits == 2 * m;
        }
        std::uint32_t w = write_;
        if (ahead) {
            // The test above ensures that the chunk is shorter than the line, so the write wraps
            // at most once. x keeps its dry frames for the blend below.
            const std::size_t first = std::min<std::size_t>(m, len_ - w);
            for (std::size_t j = 0; j < first; ++j) {
                L[w + j] = flush(x[j][0]);
                R[w + j] = flush(x[j][1]);
            }
            for (std::size_t j = first; j < m; ++j) {
                L[j - first] = flush(x[j][0]);
                R[j - first] = flush(x[j][1]);
            }
            // Two frames side by side, as chorus_tap and mix_dry_wet take
            // them: with every delay in [2, len - m - 2] the position lies
            // in [0, len], so its truncation is the floor and one wrap at
            // most brings the index under len.
            typedef float F4 __attribute__((vector_size(16)));
            typedef std::int32_t I4 __attribute__((vector_size(16)));
            const auto ilen = static_cast<std::int32_t>(len_);
            const F4 flen = F4{} + static_cast<float>(len_);
            std::size_t j = 0;
            for (; j + 2 <= m; j += 2) {
                const std::uint32_t w1 = w + 1 == len_ ? 0 : w + 1;
                const auto a = static_cast<std::int32_t>(w), b = static_cast<std::int32_t>(w1);
                // Lanes are left and right of frame j, then left and right of frame j + 1, the
                // same layout as in del and in the frames themselves.
                const I4 wi{a, a, b, b};
                F4 d;
                std::memcpy(&d, del + 2 * j, sizeof d);
                F4 pos = __builtin_convertvector(wi, F4) - d;
                // The comparison picks lane by lane, so one frame can wrap while its neighbour
                // does not.
                pos = pos < 0.0f ? pos + flen : pos;
                const I4 whole = __builtin_convertvector(pos, I4);
                const I4 i0 = whole < ilen ? whole : whole - ilen;
                const F4 frac = pos - __builtin_convertvector(whole, F4);
                const I4 i1 = i0 + 1 == ilen ? I4{} : i0 + 1;
                const auto at = [](const float* line, std::int32_t i) {
                    return line[static_cast<std::uint32_t>(i)];
                };
                // Each lane reads its own index from its own channel's line.
                const F4 y0{at(L, i0[0]), at(R, i0[1]), at(L, i0[2]), at(R, i0[3])};
                const F4 y1{at(L, i1[0]), at(R, i1[1]), at(L, i1[2]), at(R, i1[3])};
                const F4 wet = y0 + frac * (y1 - y0);
                F4 dry;
                std::memcpy(&dry, x + j, sizeof dry);
                const F4 mx{mixes[j], mixes[j], mixes[j + 1], mixes[j + 1]};
                const F4 blend = dry + mx * (wet - dry);
                // At a mix of exactly 1, dry + (wet - dry) could round to something other than
                // wet, so both ends of the range are taken directly.
                const F4 o = mx == 1.0f ? wet : (mx == 0.0f ? dry : blend);
                std::memcpy(x + j, &o, sizeof o);
                w = w1 + 1 == len_ ? 0 : w1 + 1;
            }
            // Takes the last frame when m is odd.
            for (; j < m; ++j) {
                const Frame2 wet{chorus_tap(L, len_, w, del[2 * j]),
                                 chorus_tap(R, len_, w, del[2 * j + 1])};
                x[j] = mix_dry_wet(x[j], wet, mixes[j]);
                w = w + 1 == len_ ? 0 : w + 1;
            }
        } else {
            // A tap may reach a cell that this chunk overwrites, so each frame reads its taps
            // before it writes and before the next frame starts.
            for (std::size_t j = 0; j < m; ++j) {
                const Frame2 wet{chorus_tap(L, len_, w, del[2 * j]),
                                 chorus_tap(R, len_, w, del[2 * j + 1])};
                L[w] = flush(x[j][0]);
                R[w] = flush(x[j][1]);
                x[j] = mix_dry_wet(x[j], wet, mixes[j]);
                w = w + 1 == len_ ? 0 : w + 1;
            }
        }
        write_ = w;
    }
}

// Slot 0 is the rate in Hz, 1 the depth in milliseconds, 2 the mix, 3 the spread. The spread has
// no smoother, so a change moves the right channel's sweep at once.
void ChorusFx::set_frame_param(std::size_t slot, float v) noexcept {
    switch (slot) {
        case 0:
            rate_.target = v;
            break;
        case 1:
            depth_.target = v;
            break;
        case 2:
            mix_.target = v;
            break;
        case 3:
            spread_ = v;
            break;
        default:
            break;
    }
}

void ChorusFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s = 0; s < 4; ++s)
        set_frame_param(s, read_fx_param(p, base, FxKindId::Chorus, s));
}

void ChorusFx::reset() noexcept {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    write_ = 0;
    // The sweep starts from the same point after each reset, so the same input and parameters give
    // the same output again.
    phase_ = 0.0;
    rate_.snap();
    depth_.snap();
    mix_.snap();
}

// ---- CompDelay ----------------------------------------------------------------

CompDelay::CompDelay(std::uint32_t frames) : ring_(frames, Frame2{0.0f, 0.0f}) {}

// pos_ marks the oldest frame, which leaves as the new one takes its cell. With three cells,
// inputs a, b, c, d give silence three times and then a. An empty ring passes the input straight
// through.
Frame2 CompDelay::process(const Frame2& in) noexcept {
    if (ring_.empty()) return in;
    const Frame2 out = ring_[pos_];
    ring_[pos_] = in;
    pos_ = pos_ + 1 == ring_.size() ? 0 : pos_ + 1;
    return out;
}

void CompDelay::process_run(Frame2* io, std::size_t n) noexcept {
    const std::size_t len = ring_.size();
    if (len == 0) return;
    // Up to the ring's end at a time: swap the run's frames with the ring's.
    for (std::size_t j = 0; j < n;) {
        // A run may be longer than the ring: with 3 cells and 5 frames, the first swap stores
        // three frames and the second takes the first two of them out again.
        const std::size_t m = std::min(n - j, len - pos_);
        std::swap_ranges(io + j, io + j + m, ring_.begin() + pos_);
        pos_ = pos_ + m == len ? 0 : static_cast<std::uint32_t>(pos_ + m);
        j += m;
    }
}

namespace {

// The ring's cells go out into dst and in's take their place.
void swap_add(float* __restrict ring, const float* __restrict in, float* __restrict dst,
              std::size_t count) noexcept {
    // The three ranges must not overlap, as __restrict promises; for add_run this means that in
    // and dst are separate buffers.
    for (std::size_t i = 0; i < count; ++i) {
        const float out = ring[i];
        ring[i] = in[i];
        dst[i] = dst[i] + out;
    }
}

}  // namespace

// Delays like process_run but adds the result to dst and leaves in unchanged.
void CompDelay::add_run(const Frame2* in, Frame2* dst, std::size_t n) noexcept {
    const std::size_t len = ring_.size();
    if (len == 0) {
        for (std::size_t j = 0; j < n; ++j)
            dst[j] = {dst[j][0] + in[j][0], dst[j][1] + in[j][1]};
        return;
    }
    for (std::size_t j = 0; j < n;) {
        const std::size_t m = std::min(n - j, len - pos_);
        // Counts floats, two to a frame, and relies on the frames lying next to each other without
        // gaps.
        swap_add(ring_[pos_].data(), in[j].data(), dst[j].data(), 2 * m);
        pos_ = pos_ + m == len ? 0 : static_cast<std::uint32_t>(pos_ + m);
        j += m;
    }
}

// Lets a new delay of the same length carry on with the frames held by the old one, without
// allocating. The position moves with the ring, since it marks the oldest frame there, and old is
// left with this object's former state. On false neither has changed.
bool CompDelay::take_state_from(CompDelay& old) noexcept {
    if (old.ring_.size() != ring_.size()) return false;
    ring_.swap(old.ring_);
    std::swap(pos_, old.pos_);
    return true;
}

}  // namespace velkor::render
