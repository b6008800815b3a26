#include "velkor/render/fx_eq.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkor::render {
namespace {

constexpr std::array<EqBandType, kEqBands> kBandTypes{EqBandType::LowShelf, EqBandType::Peaking,
                                                      EqBandType::Peaking, EqBandType::HighShelf};

bool silent(const EqBank::Band& b) noexcept {
    for (const auto& ch : b.s)
        for (float v : ch)
            if (std::fabs(v) >= 1e-10f) return false;
    return true;
}

float lerp(float a, float b, float t) noexcept {
    return a + (b - a) * t;
}

}  // namespace

double eq_design_freq(double sr, double freq) noexcept {
    const double f_max = 0.45 * std::max(1.0, sr);
    return std::min(std::max(freq, 10.0), f_max);
}

Biquad eq_design(EqBandType type, double sr, double freq, double gain_db, double q) noexcept {
    const double f = eq_design_freq(sr, freq);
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
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
            static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
}

EqBank::EqBank(std::uint32_t sr, std::uint32_t ramp_frames) noexcept {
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

void EqBank::retarget_band(std::size_t i, std::uint32_t sr, float freq, float gain_db,
                           float q) noexcept {
    if (i >= kEqBands) return;
    Band& b = bands_[i];
    b.applied = {freq, gain_db, q};
    const Biquad next = eq_design(b.type, sr, freq, gain_db, q);
    if (!(next == b.end)) {
        b.end = next;
        b.flat = gain_db == 0.0f;
        if (silent(b)) {
            b.cur = b.start = next;  // nothing rings: apply at once
            b.pos = 1.0f;
        } else {
            b.start = b.cur;  // ramp from where the coefficients are now
            b.pos = 0.0f;
        }
    }
    settled_ = false;
}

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
            const float y = k.b0 * xin + s[0];
            s[0] = s[1] + k.b1 * xin - k.a1 * y;
            s[1] = k.b2 * xin - k.a2 * y;
            x[ch] = y;
        }
    }
    return x;
}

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

void EqFx::process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept {
    process_each_frame(*this, io, n, keys, silent_key);
}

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
    drive_ = LinearSmoother(1.0f, 64.0f / n);
    gain_ = LinearSmoother(1.0f, 16.0f / n);
    mix_ = LinearSmoother(1.0f, 1.0f / n);
}

Frame2 SaturatorFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    const float drive = drive_.tick();
    const float gain = gain_.tick();
    const float mix = mix_.tick();
    const float d = std::max(drive, 1e-6f);
    const Frame2 wet{gain * std::tanh(d * in[0]) / d, gain * std::tanh(d * in[1]) / d};
    return mix_dry_wet(in, wet, mix);
}

void SaturatorFx::process_run(Frame2* io, std::size_t n, const Frame2* keys,
                              bool silent_key) noexcept {
    process_each_frame(*this, io, n, keys, silent_key);
}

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
    pan_ = LinearSmoother(0.0f, 2.0f / n);
    width_ = LinearSmoother(1.0f, 2.0f / n);
    polarity_ = LinearSmoother(1.0f, 2.0f / n);
}

Frame2 UtilityFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    Frame2 x = in;
    const float width = width_.tick();
    if (width != 1.0f) {
        const float mid = (x[0] + x[1]) * 0.5f;
        const float side = (x[0] - x[1]) * 0.5f * width;
        x = {flush(mid + side), flush(mid - side)};
    }
    const float gain = gain_.tick();
    const float polarity = polarity_.tick();
    const float pan = pan_.tick();
    if (pan != pan_seen_) {
        pan_seen_ = pan;
        pan_gains_ = balance_gains(pan);
    }
    return {x[0] * gain * polarity * pan_gains_[0], x[1] * gain * polarity * pan_gains_[1]};
}

void UtilityFx::process_run(Frame2* io, std::size_t n, const Frame2* keys,
                            bool silent_key) noexcept {
    process_each_frame(*this, io, n, keys, silent_key);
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
