#pragma once
// Building blocks shared by the effect processors: the stereo frame, the
// linear smoother, the one-pole follower and the millisecond-to-coefficient
// conversion. Everything here is header-only and allocation-free.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "velkor/render/frame.hpp"

namespace velkor::render {

// Values below this magnitude are flushed to zero in every feedback path, so
// tails end in exact zeros instead of denormals.
inline constexpr float kFlush = 1e-20f;
// kFlush's bits. A float's bits without the sign, as an integer, order as its
// magnitude does (a NaN's above every number's), so |v| < kFlush is exactly
// (bits & 0x7fffffff) < kFlushBits: an integer compare, which in a feedback
// path waits a cycle where a float compare waits several.
inline constexpr std::int32_t kFlushBits = std::bit_cast<std::int32_t>(kFlush);

inline float flush(float v) noexcept {
    return std::fabs(v) < kFlush ? 0.0f : v;
}

// 2^(j/64) for j = 0..63, each the double nearest to it.
inline constexpr std::array<double, 64> kExp2Sixtyfourths{
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0};

// 10^(dB/20): exactly the float of pow(10.0, dB / 20.0), in a fraction of its
// time. A table step and a fifth-degree polynomial give 10^d within 1e-14;
// pow, itself within a unit in the last place of a double, lies within 1e-13
// of that, so when the whole 1e-13 band rounds to one float, that float is
// pow's. Otherwise (once in about a million) and outside |dB| <= 200, pow
// itself decides.
inline float db_to_gain(float db) noexcept {
    const double d = db / 20.0;
    if (d >= -10.0 && d <= 10.0) {
        const double z = d * 0x1.a934f0979a371p+1;  // log2(10)
        constexpr double kRound = 0x1.8p52;         // adding it rounds to an integer
        const double n = (z * 64.0 + kRound) - kRound;
        const auto k = static_cast<std::int64_t>(n);
        const double x = (z - n * 0.015625) * 0x1.62e42fefa39efp-1;  // |x| <= ln2 / 128
        const double p =
            1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6.0 + x * (1.0 / 24.0 + x * (1.0 / 120.0)))));
        const std::uint64_t scale = static_cast<std::uint64_t>((k >> 6) + 1023) << 52;
        double two_e;
        std::memcpy(&two_e, &scale, sizeof two_e);
        const double r = kExp2Sixtyfourths[static_cast<std::size_t>(k & 63)] * p * two_e;
        const float lo = static_cast<float>(r * (1.0 - 1e-13));
        if (lo == static_cast<float>(r * (1.0 + 1e-13))) return lo;
    }
    return static_cast<float>(std::pow(10.0, d));
}

// One-pole coefficient exp(-1 / (ms * 0.001 * sr)); 0 when that product is not
// above 0. A sample rate below 2 counts as 1.
inline float ms_to_coef(double ms, double sr) noexcept {
    const double rate = sr < 2.0 ? 1.0 : sr;
    const double t = ms * 0.001 * rate;
    if (!(t > 0.0)) return 0.0f;
    return static_cast<float>(std::exp(-1.0 / t));
}

// y = x + c * (y - x): a correction below 1e-20 lands on x; when rounding
// would leave y unchanged although it differs from x, y moves one float
// toward x. A follower therefore always arrives at its target.
inline float follow(float y, float x, float c) noexcept {
    const float corr = c * (y - x);
    if (std::fabs(corr) < kFlush) return x;
    const float next = x + corr;
    if (next == y && y != x) {
        const float nudged = std::nextafter(y, x);
        return nudged == x ? x : nudged;
    }
    return next;
}

// A value that moves toward its target by at most `step` per frame and lands
// exactly on it.
struct LinearSmoother {
    float current = 0.0f;
    float target = 0.0f;
    float step = 1.0f;

    LinearSmoother() = default;
    LinearSmoother(float value, float step_per_frame) noexcept
        : current(value), target(value), step(step_per_frame) {}

    float tick() noexcept {
        current = step_toward(current, target, step);
        return current;
    }
    // Lands on the target when within a step; the small allowance absorbs the
    // rounding of summed float steps, so a span of n steps takes n frames.
    static float step_toward(float cur, float tgt, float step) noexcept {
        const float reach = step * 1.01f;
        if (cur < tgt) return tgt - cur <= reach ? tgt : cur + step;
        if (cur > tgt) return cur - tgt <= reach ? tgt : cur - step;
        return cur;
    }
    void snap() noexcept { current = target; }
    // On its target: every tick gives the value it holds.
    bool still() const noexcept { return current == target; }
    // The values of the next m ticks into out (out[j] the (j + 1)-th), as m tick calls give them;
    // true when it stood on its target from the start, so that every value is the one it holds.
    bool run(float* out, std::size_t m) noexcept {
        float cur = current;
        if (cur == target) {
            std::fill_n(out, m, cur);
            return true;
        }
        for (std::size_t j = 0; j < m; ++j) {
            cur = step_toward(cur, target, step);
            out[j] = cur;
        }
        current = cur;
        return false;
    }
};

// The mix used by every effect with a dry/wet control: exactly 1 gives wet,
// exactly 0 gives the input unchanged.
inline Frame2 mix_dry_wet(const Frame2& in, const Frame2& wet, float mix) noexcept {
    if (mix == 1.0f) return wet;
    if (mix == 0.0f) return in;
    return {in[0] + mix * (wet[0] - in[0]), in[1] + mix * (wet[1] - in[1])};
}

// Balance pan law: 0 leaves both sides at 1, p > 0 lowers the left side by
// cos(p * pi/2), p < 0 the right side by cos(-p * pi/2).
inline Frame2 balance_gains(float pan) noexcept {
    constexpr float half_pi = 1.57079632679489661923f;
    const float p = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    if (p > 0.0f) return {std::cos(p * half_pi), 1.0f};
    if (p < 0.0f) return {1.0f, std::cos(-p * half_pi)};
    return {1.0f, 1.0f};
}

}  // namespace velkor::render
