/*
 * Three stereo effects for the render path: a multi-band equaliser, a tanh saturator and a utility
 * for gain, pan, width and polarity. load_block_targets hands in new parameter values as targets,
 * and the audio methods then glide towards them so that a change does not click. Each effect can
 * process single frames or a run in place; both ways use the same state and the same order of
 * arithmetic, so an edit to one belongs in the other too. The equaliser glides filter coefficients
 * inside its bank and steps aside while it would change nothing. The other two glide the
 * parameters themselves through linear smoothers.
 */
#include "velkor/render/fx_eq.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <immintrin.h>

namespace velkor::render {
namespace {

// A band keeps its type for good: retarget_band changes frequency, gain and Q only. The order has
// to agree with kEqDefaultFreqs and with the parameter order EqFx::load_block_targets reads.
constexpr std::array<EqBandType, kEqBands> kBandTypes{EqBandType::LowShelf, EqBandType::Peaking,
                                                      EqBandType::Peaking, EqBandType::HighShelf};

// Looks at both filter memories of both channels. The limit of 1e-10 is -200 dB against full
// scale, so coefficients can be swapped below it without an audible step.
bool silent(const EqBank::Band& b) noexcept {
    for (const auto& ch : b.s)
        for (float v : ch)
            if (std::fabs(v) >= 1e-10f) return false;
    return true;
}

// Rounding can leave the result slightly off b at t = 1, so the ramps copy their end coefficients
// when they finish instead of relying on this.
float lerp(float a, float b, float t) noexcept {
    return a + (b - a) * t;
}

// The saturator and the utility cut a run into pieces of this size so that their per-frame
// smoother values fit in fixed stack arrays. A run of 150 frames goes as 64, 64 and 22.
constexpr std::size_t kEqChunk = 64;

// process_frame's width stage over m frames, four at a time with the left samples in one
// register and the right in another: each lane takes the scalar's operations in its order.
// A frame whose width is exactly 1 stays as it is.
void utility_width(Frame2* x, const float* width, std::size_t m) noexcept {
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 limit = _mm_set1_ps(kFlush);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // flush: 0 where |v| < kFlush (never for a NaN), else v.
    const auto flushed = [&](__m128 v) {
        return _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(v, abs_mask), limit), v);
    };
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4) {
        float* f = reinterpret_cast<float*>(x + j);  // frames lie packed, two floats each
        const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4);
        // a holds L0 R0 L1 R1 and b holds L2 R2 L3 R3; the two shuffles sort them into L0 L1 L2 L3
        // and R0 R1 R2 R3.
        const __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 w = _mm_loadu_ps(width + j);
        const __m128 mid = _mm_mul_ps(_mm_add_ps(l, r), half);
        const __m128 side = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(l, r), half), w);
        // Where the width is 1, the input.
        const __m128 keep = _mm_cmpeq_ps(w, one);
        // Both results are computed and a bit mask picks one per lane, because neighbouring frames
        // can differ in whether their width is exactly 1. Kept lanes bypass the flush, as the
        // skipped frames of the scalar loop do.
        const __m128 nl =
            _mm_or_ps(_mm_and_ps(keep, l), _mm_andnot_ps(keep, flushed(_mm_add_ps(mid, side))));
        const __m128 nr =
            _mm_or_ps(_mm_and_ps(keep, r), _mm_andnot_ps(keep, flushed(_mm_sub_ps(mid, side))));
        _mm_storeu_ps(f, _mm_unpacklo_ps(nl, nr));
        _mm_storeu_ps(f + 4, _mm_unpackhi_ps(nl, nr));
    }
    // Takes the last zero to three frames: with m = 22 the vector loop covers 20 and this covers
    // 2.
    for (; j < m; ++j) {
        if (width[j] == 1.0f) continue;
        const float mid = (x[j][0] + x[j][1]) * 0.5f;
        const float side = (x[j][0] - x[j][1]) * 0.5f * width[j];
        x[j] = {flush(mid + side), flush(mid - side)};
    }
}

}  // namespace

// The upper limit is applied last and so wins over the 10 Hz floor at very low rates. At 48000 Hz
// the range is 10 to 21600 Hz, which keeps w0 at or below 0.9 pi, short of Nyquist where the sine
// in eq_design would reach zero.
double eq_design_freq(double sr, double freq) noexcept {
    const double f_max = 0.45 * std::max(1.0, sr);
    return std::min(std::max(freq, 10.0), f_max);
}

// Works in double and rounds to float only at the end. At 0 dB A is 1 and each numerator term
// equals its denominator term, so a band with empty memories returns its input exactly;
// block_maintenance builds on that.
Biquad eq_design(EqBandType type, double sr, double freq, double gain_db, double q) noexcept {
    const double f = eq_design_freq(sr, freq);
    // The divisor is 40 because the filter reaches a gain of A squared: 12 dB gives A of about
    // 1.995, and its square of about 3.98 is 12 dB.
    const double A = std::pow(10.0, gain_db / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f / std::max(1.0, sr);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2.0 * std::clamp(q, 0.05, 10.0));
    const double sa = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    switch (type) {
        case EqBandType::LowShelf:
            b0 = A * ((A + 1) - (A - 1) * c + sa);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - sa);
            a0 = (A + 1) + (A - 1) * c + sa;
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - sa;
            break;
        case EqBandType::HighShelf:
            b0 = A * ((A + 1) + (A - 1) * c + sa);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - sa);
            a0 = (A + 1) - (A - 1) * c + sa;
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - sa;
            break;
        case EqBandType::Peaking:
        default:
            b0 = 1 + alpha * A;
            b1 = -2 * c;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * c;
            a2 = 1 - alpha / A;
            break;
    }
    // Dividing by a0 makes the leading feedback coefficient 1, so it need not be stored. a1 and a2
    // keep their sign, and the recursion therefore subtracts them.
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
            static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
}

EqBank::EqBank(std::uint32_t sr, std::uint32_t ramp_frames) noexcept {
    // The ramp position runs from 0 to 1, so 480 ramp frames give a step of 1/480. The floor of 1
    // avoids a division by zero and makes the ramp last a single frame.
    const float step = 1.0f / static_cast<float>(std::max<std::uint32_t>(1, ramp_frames));
    for (std::size_t i = 0; i < kEqBands; ++i) {
        Band& b = bands_[i];
        b.type = kBandTypes[i];
        b.applied = {kEqDefaultFreqs[i], 0.0f, kEqDefaultQ};
        b.cur = b.start = b.end = eq_design(b.type, sr, b.applied.freq_hz, 0.0, b.applied.q);
        b.pos = 1.0f;
        b.step = step;
        b.flat = true;
    }
}

// Can be called while an earlier ramp is still under way; the new one then starts from the
// coefficients reached so far and takes the full ramp length again.
void EqBank::retarget_band(std::size_t i, std::uint32_t sr, float freq, float gain_db,
                           float q) noexcept {
    if (i >= kEqBands) return;
    Band& b = bands_[i];
    // Stored even if the coefficients turn out equal, so load_block_targets sees the values as
    // taken. At 48 kHz, 22000 and 23000 Hz both design at 21600 Hz and must not cause a new design
    // each block.
    b.applied = {freq, gain_db, q};
    const Biquad next = eq_design(b.type, sr, freq, gain_db, q);
    if (!(next == b.end)) {
        b.end = next;
        b.flat = gain_db == 0.0f;
        if (silent(b)) {
            b.cur = b.start = next;  // nothing rings: apply at once
            b.pos = 1.0f;
        } else {
            // Coefficients on a straight line between two stable second-order filters are stable
            // as well, so the ramp can interpolate them directly.
            b.start = b.cur;  // ramp from where the coefficients are now
            b.pos = 0.0f;
        }
    }
    // Puts the bank back to work; the next block_maintenance decides whether it can rest again.
    settled_ = false;
}

// Meant to run between blocks, after the targets are in. The bank may rest only when each band is
// silent, has finished its ramp and has 0 dB gain, since a pending ramp or a ringing memory would
// still alter the sound.
void EqBank::block_maintenance() noexcept {
    if (settled_) return;
    bool all_quiet = true;
    for (Band& b : bands_) {
        for (auto& ch : b.s)
            for (float& v : ch)
                v = flush(v);
        if (!(silent(b) && b.pos >= 1.0f && b.flat)) all_quiet = false;
    }
    if (all_quiet) {
        // silent accepts tiny leftovers, so they are wiped here; otherwise they would be frozen
        // while the bank rests and return when it wakes.
        for (Band& b : bands_)
            b.s[0][0] = b.s[0][1] = b.s[1][0] = b.s[1][1] = 0.0f;
        settled_ = true;
    }
}

Frame2 EqBank::process_frame(const Frame2& in) noexcept {
    if (settled_) return in;
    Frame2 x = in;
    for (Band& b : bands_) {
        if (b.pos < 1.0f) {
            // The position moves before the frame is filtered, so a ramp of four frames uses 0.25,
            // 0.5, 0.75 and then the end coefficients themselves.
            b.pos = LinearSmoother::step_toward(b.pos, 1.0f, b.step);
            if (b.pos >= 1.0f) {
                b.cur = b.end;
            } else {
                b.cur = {lerp(b.start.b0, b.end.b0, b.pos), lerp(b.start.b1, b.end.b1, b.pos),
                         lerp(b.start.b2, b.end.b2, b.pos), lerp(b.start.a1, b.end.a1, b.pos),
                         lerp(b.start.a2, b.end.a2, b.pos)};
            }
        }
        const Biquad& k = b.cur;
        for (int ch = 0; ch < 2; ++ch) {
            float* s = b.s[ch];
            const float xin = x[ch];
            // Transposed direct form II: s[0] carries what the next output needs and s[1] what the
            // one after needs. y goes back into x, so the bands run in series.
            const float y = k.b0 * xin + s[0];
            s[0] = s[1] + k.b1 * xin - k.a1 * y;
            s[1] = k.b2 * xin - k.a2 * y;
            x[ch] = y;
        }
    }
    return x;
}

void EqBank::process_run(Frame2* io, std::size_t n) noexcept {
    if (settled_) return;
    // process_frame frame after frame, each band's two channels side by side in lanes 0 and 1
    // (the upper lanes carry nothing): every lane takes the scalar's operations in its order.
    // The bands' recursions of consecutive frames overlap; a ramping band looks at its ramp
    // every frame, as process_frame does.
    struct Lanes {
        __m128 b0, b1, b2, a1, a2, s0, s1;
    };
    std::array<Lanes, kEqBands> v;
    // Decided once per run, because a ramp starts only in retarget_band and cannot begin between
    // two frames here.
    bool ramping = false;
    const auto load_coefficients = [](Lanes& l, const Biquad& k) {
        l.b0 = _mm_set1_ps(k.b0);
        l.b1 = _mm_set1_ps(k.b1);
        l.b2 = _mm_set1_ps(k.b2);
        l.a1 = _mm_set1_ps(k.a1);
        l.a2 = _mm_set1_ps(k.a2);
    };
    for (std::size_t i = 0; i < kEqBands; ++i) {
        const Band& b = bands_[i];
        load_coefficients(v[i], b.cur);
        v[i].s0 = _mm_setr_ps(b.s[0][0], b.s[1][0], 0.0f, 0.0f);
        v[i].s1 = _mm_setr_ps(b.s[0][1], b.s[1][1], 0.0f, 0.0f);
        ramping = ramping || b.pos < 1.0f;
    }
    const auto band_step = [](Lanes& l, __m128 x) {
        const __m128 y = _mm_add_ps(_mm_mul_ps(l.b0, x), l.s0);
        // Keep this grouping: it adds s1 and the b1 term before subtracting the a1 term, as the
        // scalar line does, and another order could round differently.
        l.s0 = _mm_sub_ps(_mm_add_ps(l.s1, _mm_mul_ps(l.b1, x)), _mm_mul_ps(l.a1, y));
        l.s1 = _mm_sub_ps(_mm_mul_ps(l.b2, x), _mm_mul_ps(l.a2, y));
        return y;
    };
    // A frame's two floats as the low half of a register, and back (copied, not loaded through
    // a double pointer: a frame is aligned for floats only).
    const auto load_frame = [](const Frame2& f) {
        double both;
        std::memcpy(&both, f.data(), sizeof both);
        return _mm_castpd_ps(_mm_set_sd(both));
    };
    const auto store_frame = [](Frame2& f, __m128 x) {
        const double both = _mm_cvtsd_f64(_mm_castps_pd(x));
        std::memcpy(f.data(), &both, sizeof both);
    };
    if (!ramping) {
        for (std::size_t j = 0; j < n; ++j) {
            __m128 x = load_frame(io[j]);
            for (std::size_t i = 0; i < kEqBands; ++i)
                x = band_step(v[i], x);
            store_frame(io[j], x);
        }
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            __m128 x = load_frame(io[j]);
            for (std::size_t i = 0; i < kEqBands; ++i) {
                Band& b = bands_[i];
                if (b.pos < 1.0f) {
                    b.pos = LinearSmoother::step_toward(b.pos, 1.0f, b.step);
                    if (b.pos >= 1.0f) {
                        b.cur = b.end;
                    } else {
                        b.cur = {
                            lerp(b.start.b0, b.end.b0, b.pos), lerp(b.start.b1, b.end.b1, b.pos),
                            lerp(b.start.b2, b.end.b2, b.pos), lerp(b.start.a1, b.end.a1, b.pos),
                            lerp(b.start.a2, b.end.a2, b.pos)};
                    }
                    // The registers hold copies of the coefficients, so each ramp step has to be
                    // loaded again to take effect.
                    load_coefficients(v[i], b.cur);
                }
                x = band_step(v[i], x);
            }
            store_frame(io[j], x);
        }
    }
    // The filter memories lived in registers during the run; without this store the next call
    // would continue from stale values.
    for (std::size_t i = 0; i < kEqBands; ++i) {
        alignas(16) float s0[4], s1[4];
        _mm_store_ps(s0, v[i].s0);
        _mm_store_ps(s1, v[i].s1);
        bands_[i].s[0][0] = s0[0];
        bands_[i].s[1][0] = s0[1];
        bands_[i].s[0][1] = s1[0];
        bands_[i].s[1][1] = s1[1];
    }
}

// Empties the memories and jumps to the end of any ramp, keeping the targets. With silence and
// finished ramps given, only the gains decide whether the bank can rest.
void EqBank::clear() noexcept {
    bool all_flat = true;
    for (Band& b : bands_) {
        b.s[0][0] = b.s[0][1] = b.s[1][0] = b.s[1][1] = 0.0f;
        b.cur = b.start = b.end;
        b.pos = 1.0f;
        all_flat = all_flat && b.flat;
    }
    settled_ = all_flat;
}

// ---- EqFx -------------------------------------------------------------------

EqFx::EqFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept
    : sr_(sr), bank_(sr, declick_frames) {}

Frame2 EqFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    return bank_.process_frame(in);
}

void EqFx::process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
    bank_.process_run(io, n);
}

// Each band takes three consecutive slots, frequency, gain and Q, so band 2 reads 6, 7 and 8.
// Comparing with the applied values spares unchanged bands the power and trigonometry of a new
// design.
void EqFx::load_block_targets(const EngineParams& params, std::size_t base) noexcept {
    for (std::size_t i = 0; i < kEqBands; ++i) {
        const float f = read_fx_param(params, base, FxKindId::Eq, 3 * i);
        const float g = read_fx_param(params, base, FxKindId::Eq, 3 * i + 1);
        const float q = read_fx_param(params, base, FxKindId::Eq, 3 * i + 2);
        const EqBandValue& a = bank_.band(i).applied;
        if (f != a.freq_hz || g != a.gain_db || q != a.q) bank_.retarget_band(i, sr_, f, g, q);
    }
    bank_.block_maintenance();
}

// The bank keeps its targets and its declick ramp length: a reset must not
// leave later changes stepping in one frame.
void EqFx::reset() noexcept {
    bank_.clear();
}

// ---- SaturatorFx ------------------------------------------------------------

SaturatorFx::SaturatorFx(std::uint32_t, std::uint32_t declick_frames) noexcept {
    const float n = static_cast<float>(std::max<std::uint32_t>(1, declick_frames));
    // The steps are scaled to the span each value may cover: with n = 480, drive moves by up to
    // 64/480 per frame and mix by 1/480, so a full mix change takes 480 frames.
    drive_ = LinearSmoother(1.0f, 64.0f / n);
    gain_ = LinearSmoother(1.0f, 16.0f / n);
    mix_ = LinearSmoother(1.0f, 1.0f / n);
}

Frame2 SaturatorFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    const float drive = drive_.tick();
    const float gain = gain_.tick();
    const float mix = mix_.tick();
    // The curve divides by d, so a drive of zero would give 0/0. Dividing also keeps quiet input
    // near its level: with d = 4 and gain 1, 0.01 stays about 0.01 while 0.5 becomes about 0.24.
    const float d = std::max(drive, 1e-6f);
    const Frame2 wet{gain * std::tanh(d * in[0]) / d, gain * std::tanh(d * in[1]) / d};
    return mix_dry_wet(in, wet, mix);
}

void SaturatorFx::process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
    // The smoothers each on its own, then the curve's calls one after another with nothing
    // between them, then the scaling and the mix several frames at a time.
    alignas(32) float drive[kEqChunk], gain[kEqChunk], mix[kEqChunk], t[2 * kEqChunk];
    for (std::size_t s = 0; s < n; s += kEqChunk) {
        const std::size_t m = std::min(kEqChunk, n - s);
        Frame2* x = io + s;
        drive_.run(drive, m);
        gain_.run(gain, m);
        mix_.run(mix, m);
        for (std::size_t j = 0; j < m; ++j)
            drive[j] = std::max(drive[j], 1e-6f);
        // tanh(+-0) is +-0 (C's Annex F, which glibc keeps): silence takes no call. A right
        // side equal to the left and not 0 has its bits (a mono source's), so its tanh too.
        for (std::size_t j = 0; j < m; ++j) {
            const float l = drive[j] * x[j][0], r = drive[j] * x[j][1];
            const float tl = l == 0.0f ? l : std::tanh(l);
            t[2 * j] = tl;
            t[2 * j + 1] = r == 0.0f ? r : (r == l ? tl : std::tanh(r));
        }
        for (std::size_t j = 0; j < m; ++j) {
            const float d = drive[j];
            const Frame2 wet{gain[j] * t[2 * j] / d, gain[j] * t[2 * j + 1] / d};
            x[j] = mix_dry_wet(x[j], wet, mix[j]);
        }
    }
}

// Moves targets only; the audible change follows as frames are processed. The slot numbers must
// match the parameter order, since load_block_targets passes the same index to both.
void SaturatorFx::set_frame_param(std::size_t slot, float value) noexcept {
    switch (slot) {
        case 0:
            drive_.target = drive_db_.get(value);
            break;
        case 1:
            mix_.target = value;
            break;
        case 2:
            gain_.target = gain_db_.get(value);
            break;
        default:
            break;
    }
}

void SaturatorFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s = 0; s < 3; ++s)
        set_frame_param(s, read_fx_param(p, base, FxKindId::Saturator, s));
}

void SaturatorFx::reset() noexcept {
    drive_.snap();
    gain_.snap();
    mix_.snap();
}

// ---- UtilityFx --------------------------------------------------------------

UtilityFx::UtilityFx(std::uint32_t, std::uint32_t declick_frames) noexcept {
    const float n = static_cast<float>(std::max<std::uint32_t>(1, declick_frames));
    gain_ = LinearSmoother(1.0f, 16.0f / n);
    // Pan and polarity can both travel a distance of 2, from -1 to 1, so a full sweep or an
    // inversion takes n frames. An inversion passes through zero instead of jumping.
    pan_ = LinearSmoother(0.0f, 2.0f / n);
    width_ = LinearSmoother(1.0f, 2.0f / n);
    polarity_ = LinearSmoother(1.0f, 2.0f / n);
}

Frame2 UtilityFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    Frame2 x = in;
    const float width = width_.tick();
    // Width 1 is skipped because splitting into mid and side and adding again can round. Otherwise
    // left 1 and right 0 at width 2 give mid 0.5 and side 1, hence 1.5 and -0.5.
    if (width != 1.0f) {
        const float mid = (x[0] + x[1]) * 0.5f;
        const float side = (x[0] - x[1]) * 0.5f * width;
        x = {flush(mid + side), flush(mid - side)};
    }
    const float gain = gain_.tick();
    const float polarity = polarity_.tick();
    const float pan = pan_.tick();
    // The pan gains are kept between calls and recomputed only when the pan value moves;
    // process_run shares this cache.
    if (pan != pan_seen_) {
        pan_seen_ = pan;
        pan_gains_ = balance_gains(pan);
    }
    return {x[0] * gain * polarity * pan_gains_[0], x[1] * gain * polarity * pan_gains_[1]};
}

void UtilityFx::process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
    // The smoothers each on its own and the pan law where the pan moves, then the width and the
    // gains several frames at a time.
    alignas(32) float width[kEqChunk], gain[kEqChunk], polarity[kEqChunk], pan[kEqChunk];
    alignas(32) float left[kEqChunk], right[kEqChunk];
    for (std::size_t s = 0; s < n; s += kEqChunk) {
        const std::size_t m = std::min(kEqChunk, n - s);
        Frame2* x = io + s;
        const bool width_still = width_.run(width, m);
        gain_.run(gain, m);
        polarity_.run(polarity, m);
        const bool pan_still = pan_.run(pan, m);
        // A pan at rest needs one check for the whole chunk. Reading pan[0] is in range because
        // the loop runs only with at least one frame left.
        if (pan_still) {
            if (pan[0] != pan_seen_) {
                pan_seen_ = pan[0];
                pan_gains_ = balance_gains(pan[0]);
            }
            std::fill_n(left, m, pan_gains_[0]);
            std::fill_n(right, m, pan_gains_[1]);
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                if (pan[j] != pan_seen_) {
                    pan_seen_ = pan[j];
                    pan_gains_ = balance_gains(pan[j]);
                }
                left[j] = pan_gains_[0];
                right[j] = pan_gains_[1];
            }
        }
        // The width stage comes before the gains, as in process_frame, and is left out when the
        // whole chunk rests at 1.
        if (!width_still || width[0] != 1.0f) utility_width(x, width, m);
        for (std::size_t j = 0; j < m; ++j)
            x[j] = {x[j][0] * gain[j] * polarity[j] * left[j],
                    x[j][1] * gain[j] * polarity[j] * right[j]};
    }
}

void UtilityFx::set_frame_param(std::size_t slot, float value) noexcept {
    switch (slot) {
        case 0:
            gain_.target = gain_db_.get(value);
            break;
        case 1:
            pan_.target = value;
            break;
        case 2:
            width_.target = value;
            break;
        case 3:
            // The parameter acts as a switch at 0.5, but its target goes through the smoother, so
            // flipping it fades instead of clicking.
            polarity_.target = value >= 0.5f ? -1.0f : 1.0f;
            break;
        default:
            break;
    }
}

void UtilityFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s = 0; s < 4; ++s)
        set_frame_param(s, read_fx_param(p, base, FxKindId::Utility, s));
}

void UtilityFx::reset() noexcept {
    gain_.snap();
    pan_.snap();
    width_.snap();
    polarity_.snap();
}

}  // namespace velkor::render
