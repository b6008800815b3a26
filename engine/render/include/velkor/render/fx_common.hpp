#pragma once
// Building blocks shared by the effect processors: the stereo frame, the
// linear smoother, the one-pole follower and the millisecond-to-coefficient
// conversion. Everything here is header-only and allocation-free.
#include <array>
#include <cmath>
#include <cstdint>

#include "velkor/render/frame.hpp"

namespace velkor::render {

// Values below this magnitude are flushed to zero in every feedback path, so
// tails end in exact zeros instead of denormals.
inline constexpr float kFlush = 1e-20f;

inline float flush(float v) noexcept {
    return std::fabs(v) < kFlush ? 0.0f : v;
}

// 10^(dB/20).
inline float db_to_gain(float db) noexcept {
    return static_cast<float>(std::pow(10.0, db / 20.0));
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
