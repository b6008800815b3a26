#include "velkor/render/fx_dynamics.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include <immintrin.h>

namespace velkor::render {
namespace {

float detector_level(bool rms, float& ms, float rms_c, const Frame2& key) noexcept {
    if (rms) {
        ms = follow(ms, 0.5f * (key[0] * key[0] + key[1] * key[1]), rms_c);
        return std::sqrt(ms);
    }
    return std::max(std::fabs(key[0]), std::fabs(key[1]));
}

// std::max(|key[0]|, |key[1]|) without a branch, which on noise goes wrong every other frame:
// maxss(b, a) is b > a ? b : a, and std::max(a, b) is a < b ? b : a, the same for zeros and NaNs.
[[gnu::always_inline]] inline float peak_level(const Frame2& key) noexcept {
    const __m128 a = _mm_set_ss(std::fabs(key[0])), b = _mm_set_ss(std::fabs(key[1]));
    return _mm_cvtss_f32(_mm_max_ss(b, a));
}

// std::min(meter, g[j]) for j = 0..m-1 in turn, four lanes at a time: minps(g, lane) is
// g < lane ? g : lane, which is std::min(lane, g) also for a NaN g (it leaves the lane), and the
// lanes, never NaN, meet in any order alike (no gain is -0, so neither do zeros of two signs).
float meter_min(float meter, const float* g, std::size_t m) noexcept {
    __m128 acc = _mm_set1_ps(meter);
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4)
        acc = _mm_min_ps(_mm_loadu_ps(g + j), acc);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    float out = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    for (; j < m; ++j)
        out = std::min(out, g[j]);
    return out;
}

const bool g_cpu_avx2 = [] {
    __builtin_cpu_init();  // runs before main: the CPU model may not be read yet
    return __builtin_cpu_supports("avx2") != 0;
}();

// ---- db_to_gain, values side by side ---------------------------------------------------------

// db_to_gain's operations with every lane one value: the same double roundings in the same order
// (a product or a sum is the same whichever operand comes first; there is no fused multiply-add
// on either side). A lane outside the table's range, or whose guard band straddles two floats,
// takes the scalar form, which then goes to pow exactly as it would alone.
constexpr double kDbRound = 0x1.8p52;                   // adding it rounds to an integer
constexpr long long kDbRoundBits = 0x4338000000000000;  // its bits
constexpr double kDbLog2Ten = 0x1.a934f0979a371p+1;     // log2(10)
constexpr double kDbLnTwo = 0x1.62e42fefa39efp-1;       // ln(2)
constexpr double kDbBandLo = 1.0 - 1e-13, kDbBandHi = 1.0 + 1e-13;

// Two values (lanes 0 and 1 of f): their gains in lanes 0 and 1, `ok` a bit for each lane that
// needs no fallback.
[[gnu::always_inline]] inline __m128 db_gain_pair_sse2(__m128 f, int& ok) noexcept {
    const __m128d d = _mm_div_pd(_mm_cvtps_pd(f), _mm_set1_pd(20.0));
    const __m128d in_range =
        _mm_and_pd(_mm_cmpge_pd(d, _mm_set1_pd(-10.0)), _mm_cmple_pd(d, _mm_set1_pd(10.0)));
    const __m128d z = _mm_mul_pd(d, _mm_set1_pd(kDbLog2Ten));
    const __m128d t = _mm_add_pd(_mm_mul_pd(z, _mm_set1_pd(64.0)), _mm_set1_pd(kDbRound));
    const __m128d nr = _mm_sub_pd(t, _mm_set1_pd(kDbRound));
    // t lies in [2^52, 2^53), where its bits count whole units: they less kDbRound's are k.
    const __m128i k = _mm_sub_epi64(_mm_castpd_si128(t), _mm_set1_epi64x(kDbRoundBits));
    const __m128d x =
        _mm_mul_pd(_mm_sub_pd(z, _mm_mul_pd(nr, _mm_set1_pd(0.015625))), _mm_set1_pd(kDbLnTwo));
    __m128d p = _mm_add_pd(_mm_set1_pd(1.0 / 24.0), _mm_mul_pd(x, _mm_set1_pd(1.0 / 120.0)));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 6.0), _mm_mul_pd(x, p));
    p = _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(x, p));
    p = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(x, p));
    p = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(x, p));
    const __m128i idx = _mm_and_si128(k, _mm_set1_epi64x(63));
    const __m128d tab =
        _mm_set_pd(kExp2Sixtyfourths[static_cast<std::size_t>(
                       _mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)))],
                   kExp2Sixtyfourths[static_cast<std::size_t>(_mm_cvtsi128_si64(idx))]);
    // (k >> 6) + 1023 by a logical shift: k + 1023 * 64 is positive for every k in range.
    const __m128i scale =
        _mm_slli_epi64(_mm_srli_epi64(_mm_add_epi64(k, _mm_set1_epi64x(65472)), 6), 52);
    const __m128d r = _mm_mul_pd(_mm_mul_pd(tab, p), _mm_castsi128_pd(scale));
    const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(r, _mm_set1_pd(kDbBandLo)));
    const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(r, _mm_set1_pd(kDbBandHi)));
    ok = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & _mm_movemask_pd(in_range);
    return lo;
}

// Lanes whose bit in `ok` is clear take the scalar form.
[[gnu::always_inline]] inline void db_gain_store(const float* db, float* gain, const float* v,
                                                 int ok, std::size_t count) noexcept {
    for (std::size_t j = 0; j < count; ++j)
        gain[j] = (ok >> j & 1) ? v[j] : db_to_gain(db[j]);
}

void db_gain_groups_sse2(const float* db, float* gain, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 f = _mm_loadu_ps(db + i);
        int ok_lo, ok_hi;
        const __m128 lo = db_gain_pair_sse2(f, ok_lo);
        const __m128 hi = db_gain_pair_sse2(_mm_movehl_ps(f, f), ok_hi);
        const __m128 g = _mm_movelh_ps(lo, hi);
        const int ok = ok_lo | ok_hi << 2;
        if (ok == 15) {
            _mm_storeu_ps(gain + i, g);
        } else {
            alignas(16) float v[4];
            _mm_store_ps(v, g);
            db_gain_store(db + i, gain + i, v, ok, 4);
        }
    }
    for (; i < n; ++i)
        gain[i] = db_to_gain(db[i]);
}

// AVX2 without FMA: the same roundings, four values to a register.
[[gnu::always_inline, gnu::target("avx2")]] inline __m128 db_gain_quad_avx2(__m128 f,
                                                                            int& ok) noexcept {
    const __m256d d = _mm256_div_pd(_mm256_cvtps_pd(f), _mm256_set1_pd(20.0));
    const __m256d in_range = _mm256_and_pd(_mm256_cmp_pd(d, _mm256_set1_pd(-10.0), _CMP_GE_OQ),
                                           _mm256_cmp_pd(d, _mm256_set1_pd(10.0), _CMP_LE_OQ));
    const __m256d z = _mm256_mul_pd(d, _mm256_set1_pd(kDbLog2Ten));
    const __m256d t =
        _mm256_add_pd(_mm256_mul_pd(z, _mm256_set1_pd(64.0)), _mm256_set1_pd(kDbRound));
    const __m256d nr = _mm256_sub_pd(t, _mm256_set1_pd(kDbRound));
    const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(t), _mm256_set1_epi64x(kDbRoundBits));
    const __m256d x = _mm256_mul_pd(_mm256_sub_pd(z, _mm256_mul_pd(nr, _mm256_set1_pd(0.015625))),
                                    _mm256_set1_pd(kDbLnTwo));
    __m256d p =
        _mm256_add_pd(_mm256_set1_pd(1.0 / 24.0), _mm256_mul_pd(x, _mm256_set1_pd(1.0 / 120.0)));
    p = _mm256_add_pd(_mm256_set1_pd(1.0 / 6.0), _mm256_mul_pd(x, p));
    p = _mm256_add_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(x, p));
    p = _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, p));
    p = _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, p));
    const __m256i idx = _mm256_and_si256(k, _mm256_set1_epi64x(63));
    // Four plain loads rather than a gather, which some cores run as slow microcode (a fifth
    // faster here on a core with AVX-512).
    const __m128i idx_lo = _mm256_castsi256_si128(idx);
    const __m128i idx_hi = _mm256_extracti128_si256(idx, 1);
    const __m256d tab = _mm256_set_pd(
        kExp2Sixtyfourths[static_cast<std::size_t>(_mm_extract_epi64(idx_hi, 1))],
        kExp2Sixtyfourths[static_cast<std::size_t>(_mm_cvtsi128_si64(idx_hi))],
        kExp2Sixtyfourths[static_cast<std::size_t>(_mm_extract_epi64(idx_lo, 1))],
        kExp2Sixtyfourths[static_cast<std::size_t>(_mm_cvtsi128_si64(idx_lo))]);
    const __m256i scale =
        _mm256_slli_epi64(_mm256_srli_epi64(_mm256_add_epi64(k, _mm256_set1_epi64x(65472)), 6), 52);
    const __m256d r = _mm256_mul_pd(_mm256_mul_pd(tab, p), _mm256_castsi256_pd(scale));
    const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(r, _mm256_set1_pd(kDbBandLo)));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(r, _mm256_set1_pd(kDbBandHi)));
    ok = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & _mm256_movemask_pd(in_range);
    return lo;
}

// Eight values at a time, two registers side by side.
__attribute__((target("avx2"))) void db_gain_groups_avx2(const float* db, float* gain,
                                                         std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        int ok_lo, ok_hi;
        const __m128 lo = db_gain_quad_avx2(_mm_loadu_ps(db + i), ok_lo);
        const __m128 hi = db_gain_quad_avx2(_mm_loadu_ps(db + i + 4), ok_hi);
        const int ok = ok_lo | ok_hi << 4;
        if (ok == 255) {
            _mm_storeu_ps(gain + i, lo);
            _mm_storeu_ps(gain + i + 4, hi);
        } else {
            alignas(16) float v[8];
            _mm_store_ps(v, lo);
            _mm_store_ps(v + 4, hi);
            db_gain_store(db + i, gain + i, v, ok, 8);
        }
    }
    if (i + 4 <= n) {
        int ok;
        alignas(16) float v[4];
        _mm_store_ps(v, db_gain_quad_avx2(_mm_loadu_ps(db + i), ok));
        db_gain_store(db + i, gain + i, v, ok, 4);
        i += 4;
    }
    for (; i < n; ++i)
        gain[i] = db_to_gain(db[i]);
}

std::atomic<bool> g_db_gain_wide{g_cpu_avx2};

}  // namespace

void db_to_gain_run(const float* db, float* gain, std::size_t n) noexcept {
    if (g_db_gain_wide.load(std::memory_order_relaxed))
        db_gain_groups_avx2(db, gain, n);
    else
        db_gain_groups_sse2(db, gain, n);
}

bool db_to_gain_wide() noexcept {
    return g_db_gain_wide.load(std::memory_order_relaxed);
}

void set_db_to_gain_wide(bool on) noexcept {
    g_db_gain_wide.store(on && g_cpu_avx2, std::memory_order_relaxed);
}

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

// The compressor's gain in dB, before its conversion, for an envelope and the smoothed controls
// of a frame.
[[gnu::always_inline]] inline float compressor_gain_db(float env, float threshold, float ratio,
                                                       float knee) noexcept {
    const float level_db = env == 0.0f ? -160.0f : 20.0f * std::log10(env);
    const float over = level_db - threshold;
    const float slope = 1.0f / std::max(ratio, 1.0f) - 1.0f;
    if (knee <= 0.0f) return over > 0.0f ? slope * over : 0.0f;
    if (over <= -knee / 2.0f) return 0.0f;
    if (over >= knee / 2.0f) return slope * over;
    const float t = over + knee / 2.0f;
    return slope * t * t / (2.0f * knee);
}

[[gnu::always_inline]] inline float compressor_db_gain(float gain_db, float converted) noexcept {
    return gain_db <= -96.0f ? 0.0f : (gain_db == 0.0f ? 1.0f : converted);
}

// The compressor's gain for an envelope and the smoothed controls of a frame.
float compressor_gain(float env, float threshold, float ratio, float knee) noexcept {
    const float gain_db = compressor_gain_db(env, threshold, ratio, knee);
    return gain_db <= -96.0f ? 0.0f : (gain_db == 0.0f ? 1.0f : db_to_gain(gain_db));
}

// The key of frame j of a run, as process_each_frame gives it.
[[gnu::always_inline]] inline Frame2 run_key(const Frame2* keys, bool silent_key, const Frame2* x,
                                             std::size_t j) noexcept {
    return keys ? keys[j] : (silent_key ? Frame2{0.0f, 0.0f} : x[j]);
}

}  // namespace

// compressor_gain_db's operations on the same values, less those on the controls alone.
void CompressorFx::Curve::set(float thr, float rat, float kn) noexcept {
    threshold = thr;
    ratio = rat;
    knee = kn;
    slope = 1.0f / std::max(rat, 1.0f) - 1.0f;
    half = kn / 2.0f;
    twice = 2.0f * kn;
    // Every envelope below quiet_below gives 0 dB with log10 untaken: its level lies 0.01 dB or
    // more under the knee's foot (the threshold without a knee), far beyond the errors of log10f
    // and of the float operations after it. An envelope of 0 reads as -160 dB, so the foot must
    // lie above that too; where nothing is certain (a NaN control) the bound is 0.
    const double foot = static_cast<double>(thr) - (kn > 0.0f ? static_cast<double>(half) : 0.0);
    const double top_db = foot - 0.01;
    quiet_below = std::isnan(kn) || !(top_db >= -160.0)
                      ? 0.0f
                      : static_cast<float>(std::pow(10.0, top_db / 20.0));
    valid = true;
}

[[gnu::always_inline]] inline float CompressorFx::Curve::gain_db(float env) const noexcept {
    const float level_db = env == 0.0f ? -160.0f : 20.0f * std::log10(env);
    const float over = level_db - threshold;
    if (knee <= 0.0f) return over > 0.0f ? slope * over : 0.0f;
    if (over <= -half) return 0.0f;
    if (over >= half) return slope * over;
    const float t = over + half;
    return slope * t * t / twice;
}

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
    // The envelope goes frame after frame, the smoothers each on its own; the gains, which
    // depend on nothing but them, then go without waiting on each other, their conversions
    // several at a time.
    constexpr std::size_t kChunk = 64;
    alignas(32) float env[kChunk], gdb[kChunk], conv[kChunk], gain[kChunk];
    alignas(32) float thr[kChunk], rat[kChunk], kn[kChunk], mk[kChunk], mx[kChunk];
    Curve curve = curve_;
    float e = env_, ms = ms_, meter = meter_;
    const float ac = attack_c_, rc = release_c_, rmc = rms_c_;
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        Frame2* x = io + s;
        const Frame2* k = keys ? keys + s : nullptr;
        if (rms_) {
            for (std::size_t j = 0; j < m; ++j) {
                const Frame2 key = run_key(k, silent_key, x, j);
                ms = follow(ms, 0.5f * (key[0] * key[0] + key[1] * key[1]), rmc);
                const float level = std::sqrt(ms);
                e = follow(e, level, level > e ? ac : rc);
                if (std::fabs(e) < kFlush) e = 0.0f;
                env[j] = e;
            }
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                const float level = peak_level(run_key(k, silent_key, x, j));
                e = follow(e, level, level > e ? ac : rc);
                if (std::fabs(e) < kFlush) e = 0.0f;
                env[j] = e;
            }
        }
        // Controls on their targets hold one value over the chunk: their arrays are filled only
        // where one of the controls they go with moves.
        bool any = false;
        if (threshold_.still() && ratio_.still() && knee_.still()) {
            const float th = threshold_.current, ra = ratio_.current, kne = knee_.current;
            if (!curve.holds(th, ra, kne)) curve.set(th, ra, kne);
            const float quiet = curve.quiet_below;
            for (std::size_t j = 0; j < m; ++j) {
                const float g = env[j] < quiet ? 0.0f : curve.gain_db(env[j]);
                gdb[j] = g;
                any = any || g != 0.0f;
            }
        } else {
            threshold_.run(thr, m);
            ratio_.run(rat, m);
            knee_.run(kn, m);
            for (std::size_t j = 0; j < m; ++j) {
                const float g = compressor_gain_db(env[j], thr[j], rat[j], kn[j]);
                gdb[j] = g;
                any = any || g != 0.0f;
            }
        }
        if (any) {
            db_to_gain_run(gdb, conv, m);
            for (std::size_t j = 0; j < m; ++j)
                gain[j] = compressor_db_gain(gdb[j], conv[j]);
        } else {
            std::fill_n(gain, m, 1.0f);
        }
        meter = meter_min(meter, gain, m);
        if (makeup_.still() && mix_.still() && mix_.current == 1.0f) {
            const float makeup = makeup_.current;
            for (std::size_t j = 0; j < m; ++j) {
                const float g = makeup * gain[j];
                x[j] = {x[j][0] * g, x[j][1] * g};
            }
        } else {
            makeup_.run(mk, m);
            mix_.run(mx, m);
            for (std::size_t j = 0; j < m; ++j) {
                const float g = mk[j] * gain[j];
                x[j] = mix_dry_wet(x[j], {x[j][0] * g, x[j][1] * g}, mx[j]);
            }
        }
    }
    env_ = e;
    ms_ = ms;
    meter_ = meter;
    curve_ = curve;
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
    attack_c_ = attack_coef_.get(read_fx_param(p, base, FxKindId::Compressor, 3), sr_);
    release_c_ = release_coef_.get(read_fx_param(p, base, FxKindId::Compressor, 4), sr_);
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
    // The envelope, the hold and the gain frame after frame in locals (process_frame's members
    // would be stored and reloaded around every output write); the meter and the products
    // after them, several frames at a time.
    constexpr std::size_t kChunk = 64;
    alignas(16) float gains[kChunk];
    float e = env_, ms = ms_, gain = gain_, meter = meter_;
    std::uint32_t hold = hold_count_;
    const float thr = threshold_, range = range_, ac = attack_c_, rc = release_c_,
                erc = env_release_c_, rmc = rms_c_;
    const std::uint32_t hold_len = hold_len_;
    // The hold and the target as selections, not branches, which go wrong at every crossing of
    // the threshold.
    const auto frame_gain = [&](float level) {
        e = level >= e ? level : follow(e, level, erc);
        if (std::fabs(e) < kFlush) e = 0.0f;
        const bool above = e >= thr;
        const bool holding = !above && hold > 0;
        const float target = above || holding ? 1.0f : range;
        hold = above ? hold_len : (holding ? hold - 1 : hold);
        gain = follow(gain, target, target > gain ? ac : rc);
        return gain;
    };
    for (std::size_t s = 0; s < n; s += kChunk) {
        const std::size_t m = std::min(kChunk, n - s);
        Frame2* x = io + s;
        const Frame2* k = keys ? keys + s : nullptr;
        if (rms_) {
            for (std::size_t j = 0; j < m; ++j) {
                const Frame2 key = run_key(k, silent_key, x, j);
                ms = follow(ms, 0.5f * (key[0] * key[0] + key[1] * key[1]), rmc);
                gains[j] = frame_gain(std::sqrt(ms));
            }
        } else {
            for (std::size_t j = 0; j < m; ++j)
                gains[j] = frame_gain(peak_level(run_key(k, silent_key, x, j)));
        }
        meter = meter_min(meter, gains, m);
        for (std::size_t j = 0; j < m; ++j)
            x[j] = {x[j][0] * gains[j], x[j][1] * gains[j]};
    }
    env_ = e;
    ms_ = ms;
    gain_ = gain;
    hold_count_ = hold;
    meter_ = meter;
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
    attack_c_ = attack_coef_.get(read_fx_param(p, base, FxKindId::Gate, 1), sr_);
    release_c_ = release_coef_.get(read_fx_param(p, base, FxKindId::Gate, 3), sr_);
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
        // Both channels' four sums side by side, tap after tap: eight chains of additions
        // that do not wait on each other (each sum still takes its taps in order).
        Lanes acc[2][4] = {};
        for (std::size_t j = 0; j < 12; ++j) {
            Lanes v[2];
            std::memcpy(&v[0], &lin[0][kPeakPast + i0 - j], sizeof v[0]);
            std::memcpy(&v[1], &lin[1][kPeakPast + i0 - j], sizeof v[1]);
            for (std::size_t k = 0; k < 4; ++k) {
                acc[0][k] += taps[j][k] * v[0];
                acc[1][k] += taps[j][k] * v[1];
            }
        }
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t k = 0; k < 4; ++k) {
                Lanes a;
                std::memcpy(&bits, &acc[ch][k], sizeof bits);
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

void TruePeakDetector::push(const Frame2* x, std::size_t n) noexcept {
    const std::size_t from = n > 12 ? n - 12 : 0;
    std::uint32_t w = static_cast<std::uint32_t>((pos_ + from) % 12);
    for (std::size_t i = from; i < n; ++i) {
        hist_[0][w] = hist_[0][w + 12] = x[i][0];
        hist_[1][w] = hist_[1][w + 12] = x[i][1];
        w = w + 1 == 12 ? 0 : w + 1;
    }
    pos_ = w;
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
    // The line holds silence, whose peaks are 0, and the output detector has seen nothing but
    // that silence: as if the gain had been 1 all along.
    line_peaks_ = {};
    unity_run_ = 12;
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
    const float in = in_detector_.process_frame(x);
    const float gain = next_gain(in, ceiling, release);
    const Frame2 delayed = line_[line_pos_];
    line_[line_pos_] = x;
    const Frame2 out{delayed[0] * gain, delayed[1] * gain};
    if (measure_out_) {
        line_peaks_[line_pos_] = in;
        unity_run_ = gain == 1.0f ? std::min<std::uint32_t>(unity_run_ + 1, 12) : 0;
        out_peak_ = std::max(out_peak_, out_detector_.process_frame(out));
    }
    line_pos_ = (line_pos_ + 1) % kLookahead;
    return out;
}

namespace {

// std::max(peak, p[j]) for j = 0..m-1 in turn, four lanes at a time: maxps(p, lane) is
// p > lane ? p : lane, std::max(lane, p) also for a NaN p (it leaves the lane); lanes never NaN
// meet in any order alike, and no peak is -0 (each is a magnitude or a maximum of them).
float peak_max(float peak, const float* p, std::size_t m) noexcept {
    __m128 acc = _mm_set1_ps(peak);
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4)
        acc = _mm_max_ps(_mm_loadu_ps(p + j), acc);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    float out = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; j < m; ++j)
        out = std::max(out, p[j]);
    return out;
}

}  // namespace

namespace {

// need[j] = p[j] > ceiling ? ceiling / p[j] : 1 for m frames, four at a time: the quotient is
// taken in every lane (divps rounds as divss does) and kept where the comparison holds.
void required_gains(const float* p, float ceiling, float* need, std::size_t m) noexcept {
    const __m128 c = _mm_set1_ps(ceiling), one = _mm_set1_ps(1.0f);
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4) {
        const __m128 v = _mm_loadu_ps(p + j);
        const __m128 over = _mm_cmpgt_ps(v, c);
        _mm_storeu_ps(need + j,
                      _mm_or_ps(_mm_and_ps(over, _mm_div_ps(c, v)), _mm_andnot_ps(over, one)));
    }
    for (; j < m; ++j)
        need[j] = p[j] > ceiling ? ceiling / p[j] : 1.0f;
}

}  // namespace

void Limiter::process_run(Frame2* io, std::size_t n, float ceiling, float release) noexcept {
    // next_gain's steps one after another over a chunk, each as a pass of its own: the frames'
    // required gains side by side, the sliding minimum, the smoothed gain's chain, the two
    // moving averages' running sums (their divisions side by side), the delay line.
    constexpr std::size_t kChunk = 64;
    constexpr std::uint32_t cap = static_cast<std::uint32_t>(std::tuple_size_v<decltype(window_)>);
    alignas(32) float peaks[kChunk], need[kChunk], gain[kChunk];
    alignas(32) float lin1[kAvgTaps + kChunk], lin2[kAvgTaps + kChunk];
    alignas(32) double sums[kChunk];
    // 1 - release * (1 - 1) is 1 for every finite release: a smoothed gain of 1 needs no chain.
    const bool release_finite = std::isfinite(release);
    for (std::size_t s = 0; s < n;) {
        // A chunk ends where the running sums are rebuilt, after the frame that brings the
        // counter to a multiple of 16384.
        const std::uint64_t to_rebuild = 16384 - counter_ % 16384;
        const std::size_t m =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::min(kChunk, n - s), to_rebuild));
        Frame2* x = io + s;
        in_detector_.process_run(x, m, peaks);
        in_peak_ = peak_max(in_peak_, peaks, m);
        required_gains(peaks, ceiling, need, m);

        // Both averages' rings in time order ahead of the new values: frame j takes out lin[j]
        // and puts in lin[kAvgTaps + j].
        const std::uint32_t pos = avg_pos_;
        for (std::uint32_t i = 0; i < kAvgTaps; ++i) {
            const std::uint32_t r = pos + i < kAvgTaps ? pos + i : pos + i - kAvgTaps;
            lin1[i] = avg1_[r];
            lin2[i] = avg2_[r];
        }
        // The sliding minimum of the required gain over the last 96 frames, the smoothed gain and
        // the first running sum, frame after frame: the smoothed gain's chain is the longest,
        // and the rest goes on beside it.
        std::uint32_t head = head_, tail = tail_;
        float sm = smoothed_;
        double sum = sum1_;
        for (std::size_t j = 0; j < m; ++j) {
            const std::uint64_t f = counter_ + j;
            const float g = need[j];
            while (tail != head) {
                const std::uint32_t back = tail == 0 ? cap - 1 : tail - 1;
                if (!(window_[back].gain >= g)) break;
                tail = back;
            }
            window_[tail] = {f, g};
            tail = tail + 1 == cap ? 0 : tail + 1;
            while (head != tail && window_[head].frame + kLookahead <= f)
                head = head + 1 == cap ? 0 : head + 1;
            const float head_gain = window_[head].gain;
            if (sm == 1.0f && release_finite)
                sm = std::min(1.0f, head_gain);
            else
                sm = std::min(1.0f - release * (1.0f - sm), head_gain);
            lin1[kAvgTaps + j] = sm;
            sum += static_cast<double>(sm) - lin1[j];
            sums[j] = sum;
        }
        head_ = head;
        tail_ = tail;
        smoothed_ = sm;
        sum1_ = sum;
        for (std::size_t j = 0; j < m; ++j)
            lin2[kAvgTaps + j] = static_cast<float>(sums[j] / kAvgTaps);
        sum = sum2_;
        for (std::size_t j = 0; j < m; ++j) {
            sum += static_cast<double>(lin2[kAvgTaps + j]) - lin2[j];
            sums[j] = sum;
        }
        sum2_ = sum;
        for (std::size_t j = 0; j < m; ++j)
            gain[j] = static_cast<float>(sums[j] / kAvgTaps);
        // The rings as m frames leave them: position (pos + i) % 44 holds lin[i], i = m..m+43.
        const std::uint32_t end = static_cast<std::uint32_t>((pos + m) % kAvgTaps);
        for (std::uint32_t i = 0; i < kAvgTaps; ++i) {
            const std::uint32_t at = end + i < kAvgTaps ? end + i : end + i - kAvgTaps;
            avg1_[at] = lin1[m + i];
            avg2_[at] = lin2[m + i];
        }
        avg_pos_ = end;
        counter_ += m;
        if (counter_ % 16384 == 0) {  // recompute so rounding cannot drift
            sum1_ = sum2_ = 0.0;
            for (std::uint32_t i = 0; i < kAvgTaps; ++i) {
                sum1_ += avg1_[i];
                sum2_ += avg2_[i];
            }
        }
        min_gain_ = meter_min(min_gain_, gain, m);

        // The delay line: every chunk is shorter than it, so each frame swaps with the line,
        // and so does its input peak where the output's is taken.
        std::uint32_t lp = line_pos_;
        if (!measure_out_) {
            for (std::size_t j = 0; j < m; ++j) {
                const Frame2 delayed = line_[lp];
                line_[lp] = x[j];
                lp = lp + 1 == kLookahead ? 0 : lp + 1;
                x[j] = {delayed[0] * gain[j], delayed[1] * gain[j]};
            }
            line_pos_ = lp;
            s += m;
            continue;
        }
        for (std::size_t j = 0; j < m; ++j) {
            const Frame2 delayed = line_[lp];
            line_[lp] = x[j];
            const float delayed_peak = line_peaks_[lp];
            line_peaks_[lp] = peaks[j];
            peaks[j] = delayed_peak;
            lp = lp + 1 == kLookahead ? 0 : lp + 1;
            x[j] = {delayed[0] * gain[j], delayed[1] * gain[j]};
        }
        line_pos_ = lp;
        // Where every frame's gain and those of the 11 before it are exactly 1, each output
        // frame is its line frame (x * 1 is x, a signalling NaN aside, which no peak can tell
        // from a quiet one), and the detector would give the peaks the frames had coming in.
        std::uint32_t ones = unity_run_;
        bool all_unity = ones >= 11;
        for (std::size_t j = 0; j < m; ++j) {
            const bool unity = gain[j] == 1.0f;
            all_unity = all_unity && unity;
            ones = unity ? std::min<std::uint32_t>(ones + 1, 12) : 0;
        }
        unity_run_ = ones;
        if (all_unity) {
            out_detector_.push(x, m);
        } else {
            out_detector_.process_run(x, m, peaks);
        }
        out_peak_ = peak_max(out_peak_, peaks, m);
        s += m;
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
    release_c_ = release_coef_.get(read_fx_param(p, base, FxKindId::Limiter, 1), sr_);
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
