#include "velkor/render/fx_dynamics.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velkor::render {
namespace {

float detector_level(bool rms, float& ms, float rms_c, const Frame2& key) noexcept {
    if (rms) {
        ms = follow(ms, 0.5f * (key[0] * key[0] + key[1] * key[1]), rms_c);
        return std::sqrt(ms);
    }
    return std::max(std::fabs(key[0]), std::fabs(key[1]));
}

}  // namespace

// ---- CompressorFx -------------------------------------------------------------

CompressorFx::CompressorFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept : sr_(sr) {
    const float n = static_cast<float>(std::max<std::uint32_t>(1, declick_frames));
    threshold_ = LinearSmoother(-12.0f, 60.0f / n);
    ratio_ = LinearSmoother(4.0f, 20.0f / n);
    knee_ = LinearSmoother(0.0f, 24.0f / n);
    makeup_ = LinearSmoother(1.0f, 16.0f / n);
    mix_ = LinearSmoother(1.0f, 1.0f / n);
    attack_c_ = ms_to_coef(10.0, sr);
    release_c_ = ms_to_coef(100.0, sr);
    rms_c_ = ms_to_coef(10.0, sr);
}

namespace {

// The compressor's gain for an envelope and the smoothed controls of a frame.
float compressor_gain(float env, float threshold, float ratio, float knee) noexcept {
    const float level_db = env == 0.0f ? -160.0f : 20.0f * std::log10(env);
    const float over = level_db - threshold;
    const float slope = 1.0f / std::max(ratio, 1.0f) - 1.0f;
    float gain_db = 0.0f;
    if (knee <= 0.0f) {
        gain_db = over > 0.0f ? slope * over : 0.0f;
    } else if (over <= -knee / 2.0f) {
        gain_db = 0.0f;
    } else if (over >= knee / 2.0f) {
        gain_db = slope * over;
    } else {
        const float t = over + knee / 2.0f;
        gain_db = slope * t * t / (2.0f * knee);
    }
    return gain_db <= -96.0f ? 0.0f : (gain_db == 0.0f ? 1.0f : db_to_gain(gain_db));
}

}  // namespace

Frame2 CompressorFx::process_frame(const Frame2& in, const Frame2& key) noexcept {
    const float level = detector_level(rms_, ms_, rms_c_, key);
    env_ = follow(env_, level, level > env_ ? attack_c_ : release_c_);
    if (std::fabs(env_) < kFlush) env_ = 0.0f;
    const float threshold = threshold_.tick();
    const float ratio = ratio_.tick();
    const float knee = knee_.tick();
    const float makeup = makeup_.tick();
    const float mix = mix_.tick();
    const float gain = compressor_gain(env_, threshold, ratio, knee);
    meter_ = std::min(meter_, gain);
    const float g = makeup * gain;
    return mix_dry_wet(in, {in[0] * g, in[1] * g}, mix);
}

void CompressorFx::process_run(Frame2* io, std::size_t n, const Frame2* keys,
                               bool silent_key) noexcept {
    // The envelope and the smoothers go frame after frame; the gains, which
    // depend on nothing but them, then go without waiting on each other.
    constexpr std::size_t kChunk = 64;
    float env[kChunk], thr[kChunk], rat[kChunk], kn[kChunk], mk[kChunk], mx[kChunk], gain[kChunk];
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        Frame2* x = io + s;
        for (std::size_t j = 0; j < m; ++j) {
            const Frame2 key = keys ? keys[s + j] : (silent_key ? Frame2{0.0f, 0.0f} : x[j]);
            const float level = detector_level(rms_, ms_, rms_c_, key);
            env_ = follow(env_, level, level > env_ ? attack_c_ : release_c_);
            if (std::fabs(env_) < kFlush) env_ = 0.0f;
            env[j] = env_;
            thr[j] = threshold_.tick();
            rat[j] = ratio_.tick();
            kn[j] = knee_.tick();
            mk[j] = makeup_.tick();
            mx[j] = mix_.tick();
        }
        for (std::size_t j = 0; j < m; ++j)
            gain[j] = compressor_gain(env[j], thr[j], rat[j], kn[j]);
        for (std::size_t j = 0; j < m; ++j) {
            meter_ = std::min(meter_, gain[j]);
            const float g = mk[j] * gain[j];
            x[j] = mix_dry_wet(x[j], {x[j][0] * g, x[j][1] * g}, mx[j]);
        }
    }
}

void CompressorFx::set_frame_param(std::size_t slot, float v) noexcept {
    switch (slot) {
        case 0:
            threshold_.target = v;
            break;
        case 1:
            ratio_.target = v;
            break;
        case 2:
            knee_.target = v;
            break;
        case 5:
            makeup_.target = makeup_db_.get(v);
            break;
        case 6:
            mix_.target = v;
            break;
        case 7:
            rms_ = v >= 0.5f;
            break;
        default:
            break;  // attack and release are coefficient keys
    }
}

void CompressorFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s : {0u, 1u, 2u, 5u, 6u, 7u})
        set_frame_param(s, read_fx_param(p, base, FxKindId::Compressor, s));
    attack_c_ = ms_to_coef(read_fx_param(p, base, FxKindId::Compressor, 3), sr_);
    release_c_ = ms_to_coef(read_fx_param(p, base, FxKindId::Compressor, 4), sr_);
    rms_c_ = ms_to_coef(10.0, sr_);
}

float CompressorFx::take_block_meter() noexcept {
    const float m = meter_;
    meter_ = 1.0f;
    return m;
}

void CompressorFx::reset() noexcept {
    threshold_.snap();
    ratio_.snap();
    knee_.snap();
    makeup_.snap();
    mix_.snap();
    env_ = 0.0f;
    ms_ = 0.0f;
    meter_ = 1.0f;
}

// ---- GateFx -------------------------------------------------------------------

GateFx::GateFx(std::uint32_t sr, std::uint32_t) noexcept : sr_(sr) {
    hold_len_ = static_cast<std::uint32_t>(std::floor(0.01 * sr));
    attack_c_ = ms_to_coef(1.0, sr);
    release_c_ = ms_to_coef(100.0, sr);
    env_release_c_ = ms_to_coef(5.0, sr);
    rms_c_ = ms_to_coef(10.0, sr);
}

Frame2 GateFx::process_frame(const Frame2& in, const Frame2& key) noexcept {
    const float level = detector_level(rms_, ms_, rms_c_, key);
    env_ = level >= env_ ? level : follow(env_, level, env_release_c_);
    if (std::fabs(env_) < kFlush) env_ = 0.0f;
    float target = 1.0f;
    if (env_ >= threshold_) {
        hold_count_ = hold_len_;
    } else if (hold_count_ > 0) {
        --hold_count_;
    } else {
        target = range_;
    }
    gain_ = follow(gain_, target, target > gain_ ? attack_c_ : release_c_);
    meter_ = std::min(meter_, gain_);
    return {in[0] * gain_, in[1] * gain_};
}

void GateFx::process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept {
    process_each_frame(*this, io, n, keys, silent_key);
}

void GateFx::set_frame_param(std::size_t slot, float v) noexcept {
    switch (slot) {
        case 0:
            threshold_ = threshold_db_.get(std::min(v, 0.0f), -96.0f);
            break;
        case 2:
            hold_len_ =
                static_cast<std::uint32_t>(std::floor(static_cast<double>(v) * 0.001 * sr_));
            break;
        case 4:
            range_ = range_db_.get(v, -96.0f);
            break;
        case 5:
            rms_ = v >= 0.5f;
            break;
        default:
            break;  // attack and release are coefficient keys
    }
}

void GateFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    for (std::size_t s : {0u, 2u, 4u, 5u})
        set_frame_param(s, read_fx_param(p, base, FxKindId::Gate, s));
    attack_c_ = ms_to_coef(read_fx_param(p, base, FxKindId::Gate, 1), sr_);
    release_c_ = ms_to_coef(read_fx_param(p, base, FxKindId::Gate, 3), sr_);
    env_release_c_ = ms_to_coef(5.0, sr_);
    rms_c_ = ms_to_coef(10.0, sr_);
}

float GateFx::take_block_meter() noexcept {
    const float m = meter_;
    meter_ = 1.0f;
    return m;
}

void GateFx::reset() noexcept {
    env_ = 0.0f;
    ms_ = 0.0f;
    gain_ = 1.0f;
    hold_count_ = 0;
    meter_ = 1.0f;
}

// ---- TruePeakDetector ---------------------------------------------------------

const std::array<std::array<float, 12>, 4>& TruePeakDetector::branches() noexcept {
    static const auto table = [] {
        std::array<double, 48> h{};
        for (int n = 0; n < 48; ++n) {
            const double t = (n - 23.5) * 0.25;
            const double pt = std::numbers::pi * t;
            const double sinc = std::fabs(pt) < 1e-12 ? 1.0 : std::sin(pt) / pt;
            const double w = 0.35875 - 0.48829 * std::cos(2 * std::numbers::pi * n / 47.0) +
                             0.14128 * std::cos(4 * std::numbers::pi * n / 47.0) -
                             0.01168 * std::cos(6 * std::numbers::pi * n / 47.0);
            h[static_cast<std::size_t>(n)] = static_cast<float>(sinc * w);  // stored as 32-bit
        }
        std::array<std::array<float, 12>, 4> b{};
        for (std::size_t k = 0; k < 4; ++k) {
            double sum = 0.0;
            for (std::size_t j = 0; j < 12; ++j)
                sum += h[4 * j + k];
            for (std::size_t j = 0; j < 12; ++j)
                b[k][j] = static_cast<float>(h[4 * j + k] / sum);
        }
        return b;
    }();
    return table;
}

namespace {

// The branches tap-major, so that one input sample meets all four phases at once.
const std::array<std::array<float, 4>, 12>& taps_by_phase() noexcept {
    static const auto table = [] {
        const auto& br = TruePeakDetector::branches();
        std::array<std::array<float, 4>, 12> t{};
        for (std::size_t j = 0; j < 12; ++j)
            for (std::size_t k = 0; k < 4; ++k)
                t[j][k] = br[k][j];
        return t;
    }();
    return table;
}

}  // namespace

TruePeakDetector::TruePeakDetector() noexcept {
    (void)branches();
    (void)taps_by_phase();
}

void TruePeakDetector::clear() noexcept {
    hist_ = {};
    pos_ = 0;
}

float TruePeakDetector::process_frame(const Frame2& x) noexcept {
    // The four phases side by side: lane k of every operation is the phase-k
    // sum, taken in the same tap order as a phase-by-phase loop.
    typedef float Phases __attribute__((vector_size(16)));
    // Built by the constructor: on the audio thread this is only the guard's load, never its lock.
    const std::array<std::array<float, 4>, 12>& taps = taps_by_phase();
    const std::uint32_t w = pos_;
    hist_[0][w] = hist_[0][w + 12] = x[0];
    hist_[1][w] = hist_[1][w + 12] = x[1];
    pos_ = w + 1 == 12 ? 0 : w + 1;
    float peak = std::max(std::fabs(x[0]), std::fabs(x[1]));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const float* newest = hist_[ch].data() + w + 12;  // tap j meets x[n - j]
        Phases acc{0.0f, 0.0f, 0.0f, 0.0f};
        for (std::size_t j = 0; j < 12; ++j) {
            Phases t;
            std::memcpy(&t, taps[j].data(), sizeof t);
            acc += t * newest[-static_cast<std::ptrdiff_t>(j)];
        }
        for (std::size_t k = 0; k < 4; ++k)
            peak = std::max(peak, std::fabs(acc[k]));
    }
    return peak;
}

namespace {

constexpr std::size_t kPeakChunk = 64, kPeakPast = 11;
constexpr std::size_t kPeakLine = kPeakPast + kPeakChunk + 8;

// The peaks of m frames from each channel's samples in time order (the 11
// before the frames first), W frames side by side: lane i of every operation
// is one frame, taking process_frame's operations in the same order.
template <std::size_t W>
[[gnu::always_inline]] inline void peak_groups(const float (*lin)[kPeakLine], std::size_t m,
                                               const std::array<std::array<float, 4>, 12>& taps,
                                               float* peaks) noexcept {
    typedef float Lanes __attribute__((vector_size(4 * W)));
    typedef std::int32_t Bits __attribute__((vector_size(4 * W)));
    // Magnitudes by clearing the sign bits, written out: a helper function
    // would not carry the caller's instruction set.
    Bits bits;
    for (std::size_t i0 = 0; i0 < m; i0 += W) {
        Lanes al, ar;
        std::memcpy(&bits, &lin[0][kPeakPast + i0], sizeof bits);
        bits &= 0x7fffffff;
        std::memcpy(&al, &bits, sizeof al);
        std::memcpy(&bits, &lin[1][kPeakPast + i0], sizeof bits);
        bits &= 0x7fffffff;
        std::memcpy(&ar, &bits, sizeof ar);
        Lanes peak = al < ar ? ar : al;  // std::max(|l|, |r|)
        for (std::size_t ch = 0; ch < 2; ++ch) {
            Lanes acc[4] = {};
            for (std::size_t j = 0; j < 12; ++j) {
                Lanes v;
                std::memcpy(&v, &lin[ch][kPeakPast + i0 - j], sizeof v);
                for (std::size_t k = 0; k < 4; ++k)
                    acc[k] += taps[j][k] * v;
            }
            for (std::size_t k = 0; k < 4; ++k) {
                Lanes a;
                std::memcpy(&bits, &acc[k], sizeof bits);
                bits &= 0x7fffffff;
                std::memcpy(&a, &bits, sizeof a);
                peak = peak < a ? a : peak;
            }
        }
        float out[W];
        std::memcpy(out, &peak, sizeof out);
        for (std::size_t i = 0; i < W && i0 + i < m; ++i)
            peaks[i0 + i] = out[i];
    }
}

void peak_groups_sse(const float (*lin)[kPeakLine], std::size_t m,
                     const std::array<std::array<float, 4>, 12>& taps, float* peaks) noexcept {
    peak_groups<4>(lin, m, taps, peaks);
}

// AVX2 without FMA: the same roundings, eight frames at once.
__attribute__((target("avx2"))) void peak_groups_avx2(
    const float (*lin)[kPeakLine], std::size_t m, const std::array<std::array<float, 4>, 12>& taps,
    float* peaks) noexcept {
    peak_groups<8>(lin, m, taps, peaks);
}

const bool g_cpu_avx2 = [] {
    __builtin_cpu_init();  // runs before main: the CPU model may not be read yet
    return __builtin_cpu_supports("avx2") != 0;
}();
std::atomic<bool> g_peak_wide{g_cpu_avx2};

}  // namespace

bool TruePeakDetector::wide_groups() noexcept {
    return g_peak_wide.load(std::memory_order_relaxed);
}

void TruePeakDetector::set_wide_groups(bool on) noexcept {
    g_peak_wide.store(on && g_cpu_avx2, std::memory_order_relaxed);
}

void TruePeakDetector::process_run(const Frame2* x, std::size_t n, float* peaks) noexcept {
    // Built by the constructor, so the audio thread never initialises it.
    const std::array<std::array<float, 4>, 12>& taps = taps_by_phase();
    for (std::size_t s = 0; s < n; s += kPeakChunk) {
        const std::size_t m = std::min(kPeakChunk, n - s);
        const Frame2* in = x + s;
        // Each channel in time order: the 11 samples before the chunk, then
        // the chunk, padded to whole groups.
        alignas(32) float lin[2][kPeakLine] = {};
        const std::uint32_t w = pos_;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t j = 1; j <= kPeakPast; ++j)
                lin[ch][kPeakPast - j] = hist_[ch][w + 12 - j];
            for (std::size_t i = 0; i < m; ++i)
                lin[ch][kPeakPast + i] = in[i][ch];
        }
        if (g_peak_wide.load(std::memory_order_relaxed))
            peak_groups_avx2(lin, m, taps, peaks + s);
        else
            peak_groups_sse(lin, m, taps, peaks + s);
        // The ring as m process_frame calls leave it: only the last 12 writes stay.
        for (std::size_t i = m > 12 ? m - 12 : 0; i < m; ++i) {
            const auto p = static_cast<std::uint32_t>((w + i) % 12);
            hist_[0][p] = hist_[0][p + 12] = in[i][0];
            hist_[1][p] = hist_[1][p + 12] = in[i][1];
        }
        pos_ = static_cast<std::uint32_t>((w + m) % 12);
    }
}

// ---- Limiter ------------------------------------------------------------------

Limiter::Limiter() noexcept {
    reset();
}

void Limiter::reset() noexcept {
    line_ = {};
    line_pos_ = 0;
    window_ = {};
    head_ = tail_ = 0;
    counter_ = 0;
    avg1_.fill(1.0f);
    avg2_.fill(1.0f);
    sum1_ = sum2_ = static_cast<double>(kAvgTaps);
    avg_pos_ = 0;
    smoothed_ = 1.0f;
    min_gain_ = 1.0f;
    in_detector_.clear();
    out_detector_.clear();
    in_peak_ = out_peak_ = 0.0f;
}

float Limiter::next_gain(float p, float ceiling, float release) noexcept {
    constexpr std::uint32_t cap = static_cast<std::uint32_t>(std::tuple_size_v<decltype(window_)>);
    in_peak_ = std::max(in_peak_, p);
    const std::uint64_t n = counter_++;
    const float g = p > ceiling ? ceiling / p : 1.0f;

    // Sliding minimum of the required gain over the last 96 frames.
    while (tail_ != head_ && window_[(tail_ + cap - 1) % cap].gain >= g)
        tail_ = (tail_ + cap - 1) % cap;
    window_[tail_] = {n, g};
    tail_ = (tail_ + 1) % cap;
    while (head_ != tail_ && window_[head_].frame + kLookahead <= n)
        head_ = (head_ + 1) % cap;
    const float head_gain = window_[head_].gain;

    smoothed_ = std::min(1.0f - release * (1.0f - smoothed_), head_gain);

    sum1_ += static_cast<double>(smoothed_) - avg1_[avg_pos_];
    avg1_[avg_pos_] = smoothed_;
    const float a1 = static_cast<float>(sum1_ / kAvgTaps);
    sum2_ += static_cast<double>(a1) - avg2_[avg_pos_];
    avg2_[avg_pos_] = a1;
    const float gain = static_cast<float>(sum2_ / kAvgTaps);
    avg_pos_ = (avg_pos_ + 1) % kAvgTaps;
    if (counter_ % 16384 == 0) {  // recompute so rounding cannot drift
        sum1_ = sum2_ = 0.0;
        for (std::uint32_t i = 0; i < kAvgTaps; ++i) {
            sum1_ += avg1_[i];
            sum2_ += avg2_[i];
        }
    }
    min_gain_ = std::min(min_gain_, gain);
    return gain;
}

Frame2 Limiter::process_frame(const Frame2& x, float ceiling, float release) noexcept {
    const float gain = next_gain(in_detector_.process_frame(x), ceiling, release);
    const Frame2 delayed = line_[line_pos_];
    line_[line_pos_] = x;
    line_pos_ = (line_pos_ + 1) % kLookahead;
    const Frame2 out{delayed[0] * gain, delayed[1] * gain};
    out_peak_ = std::max(out_peak_, out_detector_.process_frame(out));
    return out;
}

void Limiter::process_run(Frame2* io, std::size_t n, float ceiling, float release) noexcept {
    constexpr std::size_t kChunk = 64;
    float peaks[kChunk];
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        Frame2* x = io + s;
        in_detector_.process_run(x, m, peaks);
        for (std::size_t j = 0; j < m; ++j) {
            const float gain = next_gain(peaks[j], ceiling, release);
            const Frame2 delayed = line_[line_pos_];
            line_[line_pos_] = x[j];
            line_pos_ = (line_pos_ + 1) % kLookahead;
            x[j] = {delayed[0] * gain, delayed[1] * gain};
        }
        out_detector_.process_run(x, m, peaks);
        for (std::size_t j = 0; j < m; ++j)
            out_peak_ = std::max(out_peak_, peaks[j]);
    }
}

// ---- LimiterFx ----------------------------------------------------------------

LimiterFx::LimiterFx(std::uint32_t sr, std::uint32_t)
    : limiter_(std::make_unique<Limiter>()),
      sr_(sr),
      ceiling_(db_to_gain(-1.0f)),
      release_c_(ms_to_coef(50.0, sr)) {
    ceiling_db_.gain = ceiling_;
}

Frame2 LimiterFx::process_frame(const Frame2& in, const Frame2&) noexcept {
    return limiter_->process_frame(in, ceiling_, release_c_);
}

void LimiterFx::set_frame_param(std::size_t slot, float v) noexcept {
    if (slot == 0) ceiling_ = ceiling_db_.get(v);
}

void LimiterFx::load_block_targets(const EngineParams& p, std::size_t base) noexcept {
    set_frame_param(0, read_fx_param(p, base, FxKindId::Limiter, 0));
    release_c_ = ms_to_coef(read_fx_param(p, base, FxKindId::Limiter, 1), sr_);
    meter_ = limiter_->min_gain();
    limiter_->reset_min_gain();
    limiter_->clear_input_peak();
}

float LimiterFx::take_block_meter() noexcept {
    const float m = meter_;
    meter_ = 1.0f;
    return m;
}

void LimiterFx::reset() noexcept {
    limiter_->reset();
    meter_ = 1.0f;
}

}  // namespace velkor::render
