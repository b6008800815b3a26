#include "velkor/media/resample.hpp"

#include <immintrin.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "huge_pages.hpp"
#include "sinc_isa.hpp"

namespace velkor::media {
namespace {

constexpr std::uint32_t kMinRatioDen = 256;     // ratios outside [1/256, 256] are refused
constexpr std::size_t kHalf = kSincLength / 2;  // 64
// Both channels of kSincLength frames, interleaved as the frames are.
constexpr std::size_t kWindow = 2 * kSincLength;
// A ratio whose reduced output rate has at most this many phases keeps one ready kernel per
// phase (at 1 KiB each); beyond it each output frame interpolates its kernel from the table.
constexpr std::uint64_t kMaxCachedPhases = 1024;
// Output frames converted phase by phase together: their kernels' uses and their input windows
// (about 20 KiB at 44.1 to 48 kHz) stay in the first-level cache.
constexpr std::size_t kBlockFrames = 2560;
// Output length from which the work is shared between threads.
constexpr std::size_t kParallelFrames = std::size_t(1) << 20;

static_assert(sizeof(StereoFrame) == 2 * sizeof(float));

// Blackman-Harris window on u in [0, 1], squared.
double blackman_harris2(double u) {
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    const double w = 2.0 * std::numbers::pi * u;
    const double v = a0 - a1 * std::cos(w) + a2 * std::cos(2.0 * w) - a3 * std::cos(3.0 * w);
    return v * v;
}

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// kSincOversampling + 1 rows of taps, each tap written twice so that a row lines up with
// interleaved stereo input. Row p is the kernel for an output lying p / 256 of an input frame
// after tap 63. Each row sums to 1, so every phase passes DC unchanged.
std::vector<float> build_table(double ratio) {
    const double cutoff = kSincCutoff * std::min(1.0, ratio);
    std::vector<float> table((kSincOversampling + 1) * kWindow);
    std::vector<double> row(kSincLength);
    for (std::size_t p = 0; p <= kSincOversampling; ++p) {
        double sum = 0.0;
        for (std::size_t k = 0; k < kSincLength; ++k) {
            const double t = double(p) / double(kSincOversampling) + double(kHalf - 1) - double(k);
            const double u = (t + double(kHalf)) / double(kSincLength);
            row[k] = cutoff * sinc(cutoff * t) * blackman_harris2(u);
            sum += row[k];
        }
        float* dst = table.data() + p * kWindow;
        for (std::size_t k = 0; k < kSincLength; ++k)
            dst[2 * k] = dst[2 * k + 1] = float(row[k] / sum);
    }
    return table;
}

// The kernel of an output lying `rem / den` of an input frame after tap 63: the two nearest
// table rows, interpolated linearly.
struct Phase {
    const float* r0;
    const float* r1;
    float pf;
};
Phase phase_of(const std::vector<float>& table, std::uint64_t rem, std::uint64_t den) {
    const double phase = double(rem) * double(kSincOversampling) / double(den);
    const auto p0 = std::min(static_cast<std::size_t>(phase), kSincOversampling - 1);
    return {table.data() + p0 * kWindow, table.data() + (p0 + 1) * kWindow,
            static_cast<float>(phase - double(p0))};
}

using v4sf = float __attribute__((vector_size(16)));

v4sf load4(const float* p) {
    v4sf v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One output frame: the window of 128 interleaved input frames against a duplicated kernel.
// Even lanes carry the left channel, odd lanes the right.
void dot_sse(const float* in, const float* k, float* out) {
    v4sf a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t i = 0; i < kWindow; i += 16) {
        a0 += load4(in + i) * load4(k + i);
        a1 += load4(in + i + 4) * load4(k + i + 4);
        a2 += load4(in + i + 8) * load4(k + i + 8);
        a3 += load4(in + i + 12) * load4(k + i + 12);
    }
    const v4sf s = (a0 + a1) + (a2 + a3);
    out[0] = s[0] + s[2];
    out[1] = s[1] + s[3];
}

void dot_interp_sse(const float* in, const float* r0, const float* r1, float pf, float* out) {
    const v4sf f = {pf, pf, pf, pf};
    v4sf a0 = {0, 0, 0, 0}, a1 = a0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
        const v4sf k0 = load4(r0 + i), k1 = load4(r0 + i + 4);
        a0 += load4(in + i) * (k0 + f * (load4(r1 + i) - k0));
        a1 += load4(in + i + 4) * (k1 + f * (load4(r1 + i + 4) - k1));
    }
    const v4sf s = a0 + a1;
    out[0] = s[0] + s[2];
    out[1] = s[1] + s[3];
}

__attribute__((target("avx2,fma"))) void store_pairs(__m256 s, float* out) {
    // Lanes L R L R L R L R: fold the halves, then the pairs.
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    const __m128 p = _mm_add_ps(h, _mm_movehl_ps(h, h));
    out[0] = _mm_cvtss_f32(p);
    out[1] = _mm_cvtss_f32(_mm_shuffle_ps(p, p, 1));
}

__attribute__((target("avx2,fma"))) void dot_avx2(const float* in, const float* k, float* out) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t i = 0; i < kWindow; i += 32) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(in + i), _mm256_loadu_ps(k + i), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(in + i + 8), _mm256_loadu_ps(k + i + 8), a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(in + i + 16), _mm256_loadu_ps(k + i + 16), a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(in + i + 24), _mm256_loadu_ps(k + i + 24), a3);
    }
    store_pairs(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)), out);
}

__attribute__((target("avx2,fma"))) void dot_interp_avx2(const float* in, const float* r0,
                                                         const float* r1, float pf, float* out) {
    const __m256 f = _mm256_set1_ps(pf);
    __m256 a0 = _mm256_setzero_ps(), a1 = a0;
    for (std::size_t i = 0; i < kWindow; i += 16) {
        const __m256 k0 = _mm256_loadu_ps(r0 + i), k1 = _mm256_loadu_ps(r0 + i + 8);
        const __m256 q0 = _mm256_fmadd_ps(f, _mm256_sub_ps(_mm256_loadu_ps(r1 + i), k0), k0);
        const __m256 q1 = _mm256_fmadd_ps(f, _mm256_sub_ps(_mm256_loadu_ps(r1 + i + 8), k1), k1);
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(in + i), q0, a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(in + i + 8), q1, a1);
    }
    store_pairs(_mm256_add_ps(a0, a1), out);
}

// Two output frames of one phase: each summed exactly as dot_avx2 sums it alone, the two
// interleaved so that one's chains of additions fill the other's waits. The kernel is read once,
// as its 128 taps (`taps`, each tap once, rather than `k`'s pairs), and spread to both channels
// in registers: the loads, not the multiplications, are what a frame waits for.
__attribute__((target("avx2,fma"))) void dot2_avx2(const float* in0, const float* in1,
                                                  const float* /*k*/, const float* taps,
                                                  float* out0, float* out1) {
    const __m256i lo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i hi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (std::size_t i = 0; i < kWindow; i += 32) {
        const __m256 t0 = _mm256_loadu_ps(taps + i / 2), t1 = _mm256_loadu_ps(taps + i / 2 + 8);
        const __m256 k0 = _mm256_permutevar8x32_ps(t0, lo), k1 = _mm256_permutevar8x32_ps(t0, hi);
        const __m256 k2 = _mm256_permutevar8x32_ps(t1, lo), k3 = _mm256_permutevar8x32_ps(t1, hi);
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(in0 + i), k0, a0);
        b0 = _mm256_fmadd_ps(_mm256_loadu_ps(in1 + i), k0, b0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(in0 + i + 8), k1, a1);
        b1 = _mm256_fmadd_ps(_mm256_loadu_ps(in1 + i + 8), k1, b1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(in0 + i + 16), k2, a2);
        b2 = _mm256_fmadd_ps(_mm256_loadu_ps(in1 + i + 16), k2, b2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(in0 + i + 24), k3, a3);
        b3 = _mm256_fmadd_ps(_mm256_loadu_ps(in1 + i + 24), k3, b3);
    }
    store_pairs(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)), out0);
    store_pairs(_mm256_add_ps(_mm256_add_ps(b0, b1), _mm256_add_ps(b2, b3)), out1);
}

void dot2_sse(const float* in0, const float* in1, const float* k, const float* /*taps*/,
              float* out0, float* out1) {
    dot_sse(in0, k, out0);
    dot_sse(in1, k, out1);
}

struct Kernels {
    void (*dot)(const float*, const float*, float*);
    void (*dot2)(const float*, const float*, const float*, const float*, float*, float*);
    void (*dot_interp)(const float*, const float*, const float*, float, float*);
};

constexpr Kernels kBaseline{dot_sse, dot2_sse, dot_interp_sse};

// Chosen once for the processor the program runs on.
const Kernels& kernels(bool baseline) {
    static const Kernels best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return Kernels{dot_avx2, dot2_avx2, dot_interp_avx2};
        return kBaseline;
    }();
    return baseline ? kBaseline : best;
}

// The fixed part of one conversion: the reduced ratio l / m (output / input frames), the kernel
// table and, where the phases are few, one ready kernel per phase.
struct Setup {
    std::uint64_t l = 1, m = 1;
    std::vector<float> table;
    std::vector<float> ready;  // one kernel per phase, or empty
    std::vector<float> taps;   // the same kernels, each tap once (kSincLength per phase)
    const Kernels* kern = nullptr;
};

std::expected<Setup, MediaError> make_setup(std::uint32_t source_rate, std::uint32_t target_rate,
                                            bool baseline) {
    if (source_rate == 0 || target_rate == 0)
        return std::unexpected(MediaError::resampler_init("sample rate must be above 0"));
    const double ratio = double(target_rate) / double(source_rate);
    if (std::uint64_t(target_rate) * kMinRatioDen < source_rate ||
        std::uint64_t(source_rate) * kMinRatioDen < target_rate)
        return std::unexpected(MediaError::resampler_init(
            "conversion ratio " + std::to_string(ratio) + " outside 1/256 to 256"));
    Setup s;
    const std::uint64_t g = std::gcd(source_rate, target_rate);
    s.l = target_rate / g;
    s.m = source_rate / g;
    s.table = build_table(ratio);
    if (s.l <= kMaxCachedPhases) {
        s.ready.resize(s.l * kWindow);
        s.taps.resize(s.l * kSincLength);
        for (std::uint64_t r = 0; r < s.l; ++r) {
            const Phase ph = phase_of(s.table, r, s.l);
            float* dst = s.ready.data() + r * kWindow;
            for (std::size_t k = 0; k < kWindow; ++k)
                dst[k] = ph.r0[k] + ph.pf * (ph.r1[k] - ph.r0[k]);
            for (std::size_t k = 0; k < kSincLength; ++k)
                s.taps[r * kSincLength + k] = dst[2 * k];
        }
    }
    s.kern = &kernels(baseline);
    return s;
}

// Output frame j lies at input time j * m / l exactly (the converter's delay already cut away), so
// its window starts at frame floor(j * m / l) - 63 and its kernel depends only on (j * m) mod l.
// The converter holds input frames from `base` on (`src` points at frame `base`); frames before 0
// or from `n` on read as silence. Every window it is asked for starts at `base` or later.
struct Converter {
    const float* src;  // interleaved stereo frames from `base` on
    std::uint64_t base;
    std::uint64_t n;
    const Setup& setup;

    // The input window of the output frame whose window starts at input frame i0 - 63: straight
    // from the held frames, or through `edge` where it reaches before the first or after the
    // last frame (those read silence).
    const float* window(std::uint64_t i0, float* edge) const {
        if (i0 >= kHalf - 1 && i0 - (kHalf - 1) + kSincLength <= n)
            return src + 2 * (i0 - (kHalf - 1) - base);
        std::fill(edge, edge + kWindow, 0.0f);
        const auto first = static_cast<std::int64_t>(i0) - std::int64_t(kHalf - 1);
        for (std::size_t k = 0; k < kSincLength; ++k) {
            const std::int64_t f = first + std::int64_t(k);
            if (f >= 0 && f < std::int64_t(n)) {
                const auto at = static_cast<std::uint64_t>(f) - base;
                edge[2 * k] = src[2 * at];
                edge[2 * k + 1] = src[2 * at + 1];
            }
        }
        return edge;
    }

    void run(std::size_t begin, std::size_t end, float* out) const {
        const std::uint64_t l = setup.l, m = setup.m;
        alignas(32) float edge[kWindow];
        alignas(32) float edge2[kWindow];  // the second window of a pair, where it needs one
        const std::uint64_t step = m / l, carry = m % l;
        const unsigned __int128 start = static_cast<unsigned __int128>(begin) * m;
        std::uint64_t i0 = static_cast<std::uint64_t>(start / l);  // j * m = i0 * l + rem
        std::uint64_t rem = static_cast<std::uint64_t>(start % l);
        if (setup.ready.empty()) {
            float* dst = out;
            for (std::size_t j = begin; j < end; ++j, dst += 2) {
                const Phase ph = phase_of(setup.table, rem, l);
                setup.kern->dot_interp(window(i0, edge), ph.r0, ph.r1, ph.pf, dst);
                i0 += step;
                rem += carry;
                if (rem >= l) {
                    rem -= l;
                    ++i0;
                }
            }
            return;
        }
        // Frames l apart share a phase, and so a kernel: a block of kRounds * l frames goes phase
        // by phase, each kernel used kRounds times while it is in the first-level cache, over input
        // windows that together stay there too. Each frame is computed as it would be alone.
        const std::size_t rounds = std::max<std::size_t>(1, kBlockFrames / l);
        const std::size_t block = rounds * l;
        for (std::size_t b0 = begin; b0 < end; b0 += block) {
            const std::size_t b1 = std::min(end, b0 + block);
            // i0 and rem belong to frame b0 here.
            std::uint64_t pi0 = i0, prem = rem;
            for (std::size_t j = b0; j < b0 + l && j < b1; ++j) {
                const float* kernel = setup.ready.data() + prem * kWindow;
                const float* taps = setup.taps.data() + prem * kSincLength;
                std::uint64_t wi0 = pi0;
                std::size_t f = j;
                for (; f + l < b1; f += 2 * l, wi0 += 2 * m)
                    setup.kern->dot2(window(wi0, edge), window(wi0 + m, edge2), kernel, taps,
                                     out + 2 * (f - begin), out + 2 * (f + l - begin));
                if (f < b1) setup.kern->dot(window(wi0, edge), kernel, out + 2 * (f - begin));
                pi0 += step;
                prem += carry;
                if (prem >= l) {
                    prem -= l;
                    ++pi0;
                }
            }
            // Frame b0 + block lies block * m / l = rounds * m input frames on, at the same phase.
            i0 += static_cast<std::uint64_t>(rounds) * m;
        }
    }
};

// First input frame of output frame j's window (0 when the window starts before the input).
std::uint64_t window_start(std::uint64_t j, const Setup& s) {
    const auto i0 = static_cast<std::uint64_t>(static_cast<unsigned __int128>(j) * s.m / s.l);
    return i0 >= kHalf - 1 ? i0 - (kHalf - 1) : 0;
}

}  // namespace

void detail::advise_huge_pages(void* p, std::size_t bytes) noexcept {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (bytes < 2 * kHuge) return;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (a + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (a + bytes) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void detail::prefault(void* p, std::size_t bytes) noexcept {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14 on; older kernels refuse it
#endif
    advise_huge_pages(p, bytes);
    if (bytes < (std::size_t(4) << 20)) return;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t page = a & ~std::uintptr_t(4095);
    // A refusal leaves the pages to be faulted in as they are first written.
    (void)::madvise(reinterpret_cast<void*>(page), a + bytes - page, MADV_POPULATE_WRITE);
}

std::size_t resampled_length(std::size_t n, std::uint32_t source_rate, std::uint32_t target_rate) {
    const unsigned __int128 num = static_cast<unsigned __int128>(n) * target_rate + source_rate / 2;
    return static_cast<std::size_t>(num / source_rate);
}

std::size_t resampler_delay(std::uint32_t source_rate, std::uint32_t target_rate) {
    const double ratio = double(target_rate) / double(source_rate);
    return static_cast<std::size_t>(double(kSincLength) * ratio / 2.0);
}

std::expected<StereoFrames, MediaError> resample_stereo_sinc(std::span<const StereoFrame> frames,
                                                             std::uint32_t source_rate,
                                                             std::uint32_t target_rate) {
    return detail::resample_stereo_sinc_on(frames, source_rate, target_rate, false);
}

std::expected<StereoFrames, MediaError> detail::resample_stereo_sinc_on(
    std::span<const StereoFrame> frames, std::uint32_t source_rate, std::uint32_t target_rate,
    bool baseline) {
    if (frames.empty()) return StereoFrames{};
    auto setup = make_setup(source_rate, target_rate, baseline);
    if (!setup) return std::unexpected(std::move(setup.error()));

    const std::size_t n = frames.size();
    const std::size_t e = resampled_length(n, source_rate, target_rate);
    StereoFrames result;
    result.reserve(e);
    detail::prefault(result.data(), e * sizeof(StereoFrame));
    result.resize(e);

    const Converter conv{reinterpret_cast<const float*>(frames.data()), 0, n, *setup};
    float* dst = reinterpret_cast<float*>(result.data());
    // Output frames do not depend on each other: a long file is cut into ranges converted side by
    // side.
    const std::size_t workers =
        e < kParallelFrames ? 1
                            : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> threads;
    const std::size_t per = (e + workers - 1) / workers;
    for (std::size_t w = 1; w < workers; ++w) {
        const std::size_t a = std::min(e, w * per), b = std::min(e, a + per);
        try {
            threads.emplace_back([&conv, dst, a, b] {
                pthread_setname_np(pthread_self(), "velkor-resample");
                conv.run(a, b, dst + 2 * a);
            });
        } catch (const std::system_error&) {
            conv.run(a, b, dst + 2 * a);  // no thread to be had: this one does it
        }
    }
    conv.run(0, std::min(e, per), dst);
    for (auto& t : threads)
        t.join();
    return result;
}

struct SincStream::State {
    Setup setup;
    std::uint32_t source_rate = 0, target_rate = 0;
    std::vector<float> held;  // interleaved input frames from `base` on
    std::uint64_t base = 0;   // first input frame held
    std::uint64_t taken = 0;  // input frames pushed so far
    std::uint64_t next = 0;   // next output frame to make

    // Makes output frames [next, end) into `out`, input frames from `n` on read as silence.
    void convert(std::uint64_t end, std::uint64_t n, StereoFrames& out) {
        if (end <= next) return;
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(end - next));
        const Converter conv{held.data(), base, n, setup};
        conv.run(static_cast<std::size_t>(next), static_cast<std::size_t>(end),
                 reinterpret_cast<float*>(out.data() + at));
        next = end;
    }

    // The output frames the input taken so far completes (with `last`, every one still to come).
    std::uint64_t ready_end(bool last) const {
        const auto length =
            resampled_length(static_cast<std::size_t>(taken), source_rate, target_rate);
        if (last) return taken == 0 ? 0 : length;
        // Output j is complete once its window's last frame, floor(j * m / l) + 64, has arrived;
        // none goes past the length the input so far would give, which only grows with more input.
        if (taken <= kHalf) return 0;
        const auto reach = static_cast<unsigned __int128>(taken - kHalf) * setup.l;
        return std::min<std::uint64_t>(
            static_cast<std::uint64_t>((reach + setup.m - 1) / setup.m), length);
    }

    // Lets go of the held input frames no later window reaches, once enough have gathered.
    void compact();
};

// Held input frames before the next window are let go once this many have gathered (and they are
// at least half of what is held), so that the moves cost no more than one pass over the input.
constexpr std::uint64_t kStreamCompact = 1 << 15;

void SincStream::State::compact() {
    const std::uint64_t keep = std::min(window_start(next, setup), taken);
    const std::uint64_t dead = keep - std::min(keep, base);
    if (dead >= kStreamCompact && 2 * dead >= held.size() / 2) {
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(2 * dead));
        base += dead;
    }
}

std::expected<SincStream, MediaError> SincStream::open(std::uint32_t source_rate,
                                                       std::uint32_t target_rate) {
    auto setup = make_setup(source_rate, target_rate, false);
    if (!setup) return std::unexpected(std::move(setup.error()));
    SincStream out;
    out.s_ = std::make_unique<State>();
    out.s_->setup = std::move(*setup);
    out.s_->source_rate = source_rate;
    out.s_->target_rate = target_rate;
    return out;
}

SincStream::SincStream() = default;
SincStream::SincStream(SincStream&&) noexcept = default;
SincStream& SincStream::operator=(SincStream&&) noexcept = default;
SincStream::~SincStream() = default;

std::uint64_t SincStream::frames_in() const noexcept {
    return s_ ? s_->taken : 0;
}

void SincStream::take(std::span<const StereoFrame> in) {
    if (!s_ || in.empty()) return;
    State& st = *s_;
    const auto* f = reinterpret_cast<const float*>(in.data());
    st.held.insert(st.held.end(), f, f + 2 * in.size());
    st.taken += in.size();
}

void SincStream::cut(bool last, Run& run) {
    run.first = run.end = run.base = run.n = 0;
    run.input.clear();
    if (!s_) return;
    State& st = *s_;
    run.first = st.next;
    run.end = std::max(st.ready_end(last), st.next);
    run.n = st.taken;
    if (run.end > run.first) {
        // The run takes the held frames, buffer and all (every window of it starts at the first
        // of them or later), and the stream keeps in the run's old buffer only the frames a
        // later window reaches: a few windows' worth copied instead of the whole run's input.
        st.next = run.end;
        run.base = st.base;
        std::swap(run.input, st.held);
        const std::uint64_t keep =
            std::max(std::min(window_start(st.next, st.setup), st.taken), st.base);
        st.held.assign(run.input.begin() + static_cast<std::ptrdiff_t>(2 * (keep - st.base)),
                       run.input.end());
        st.base = keep;
        return;
    }
    st.compact();
}

void SincStream::convert(const Run& run, StereoFrame* out) const {
    if (!s_ || run.end <= run.first) return;
    const Converter conv{run.input.data(), run.base, run.n, s_->setup};
    conv.run(static_cast<std::size_t>(run.first), static_cast<std::size_t>(run.end),
             reinterpret_cast<float*>(out));
}

void SincStream::push(std::span<const StereoFrame> in, StereoFrames& out) {
    if (!s_ || in.empty()) return;
    take(in);
    State& st = *s_;
    st.convert(st.ready_end(false), st.taken, out);
    st.compact();
}

void SincStream::finish(StereoFrames& out) {
    if (!s_) return;
    State& st = *s_;
    st.convert(st.ready_end(true), st.taken, out);
}

}  // namespace velkor::media
