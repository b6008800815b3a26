#include "velkor/media/tempo.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "velkor/media/fft.hpp"

namespace velkor::media {
namespace {

constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = 300.0;
constexpr float kOnsetFactor = 1.5f;
constexpr float kOnsetFloor = 0.000001f;
constexpr std::size_t kOnsetHalfWindow = 10;
constexpr std::size_t kMaxPeaks = 8;
constexpr double kStrongHitFraction = 0.72;
constexpr double kNearTopHits = 0.95;

struct Candidate {
    double period = 0.0;
    double phase = 0.0;
    double hit_fraction = 0.0;
    std::size_t hits = 0;
    double strength = 0.0;
};

// Offset of the top of a parabola through three points, all taken as 32-bit floats.
float parabolic_offset(double a, double b, double c) {
    const float y0 = static_cast<float>(a), y1 = static_cast<float>(b), y2 = static_cast<float>(c);
    const float den = y0 - 2.0f * y1 + y2;
    if (!(std::fabs(den) >= 1e-9f)) return 0.0f;
    const float off = 0.5f * (y0 - y2) / den;
    if (std::isnan(off)) return 0.0f;
    return std::clamp(off, -0.5f, 0.5f);
}

TempoMapEstimate default_estimate() {
    return TempoMapEstimate{};
}

TempoMapEstimate estimate_from(const OnsetEnvelope& env, std::size_t samples,
                               std::optional<double> declared_bpm);

double frame_time(const OnsetEnvelope& env, double index) {
    return (0.75 * double(env.frame_size) + index * double(env.hop)) / double(env.sample_rate);
}

// Whether some onset lies within tol of t (onsets sorted).
bool has_onset_near(const std::vector<double>& onsets, double t, double tol) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t - tol);
    return it != onsets.end() && std::fabs(*it - t) <= tol;
}

// OnsetEnvelope::at with the envelope's grid read once, for the phase search that calls it
// millions of times.
class EnvelopeReader {
  public:
    explicit EnvelopeReader(const OnsetEnvelope& env)
        : values_(env.values.data()),
          size_(static_cast<long long>(env.values.size())),
          rate_(double(env.sample_rate)),
          lead_(0.75 * double(env.frame_size)),
          hop_(double(env.hop)),
          n_(static_cast<double>(env.values.size())) {}

    float operator()(double t) const {
        const double x = (t * rate_ - lead_) / hop_;
        if (!(x > -2.0 && x < n_ + 1.0)) return 0.0f;
        const double fl = std::floor(x);
        const auto i = static_cast<long long>(fl);
        const float frac = static_cast<float>(x - fl);
        auto value = [&](long long k) -> float {
            return k >= 0 && k < size_ ? values_[static_cast<std::size_t>(k)] : 0.0f;
        };
        return value(i) + (value(i + 1) - value(i)) * frac;
    }

  private:
    const float* values_;
    long long size_;
    double rate_, lead_, hop_, n_;
};

}  // namespace

float OnsetEnvelope::at(double t) const {
    return EnvelopeReader(*this)(t);
}

namespace {

// Samples from one window to the next: a hundredth of a second.
std::size_t hop_of(std::uint32_t sample_rate) {
    return std::max<std::size_t>(
        static_cast<std::size_t>(std::llround(double(sample_rate) * 0.01)), 1);
}

// Windows from which the envelope is shared between threads, and the most threads it is shared by.
constexpr std::size_t kParallelWindows = 4096;
constexpr std::size_t kMostWorkers = 8;

// The cores this process may run on (its CPU mask), else the machine's.
std::size_t tempo_cores() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// work(i) for every i below `count`, on up to `cores` threads (at most kMostWorkers), this one
// among them; each i is taken by one thread. Without a thread to be had, this one does the rest.
template <class Work>
void for_each_shared(std::size_t count, std::size_t cores, const Work& work) {
    const std::size_t workers = std::clamp<std::size_t>(std::min(count, cores), 1, kMostWorkers);
    std::atomic<std::size_t> next{0};
    auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            work(i);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) {
        try {
            threads.emplace_back([&take] {
                pthread_setname_np(pthread_self(), "velkor-tempo");
                take();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    take();
    for (auto& t : threads)
        t.join();
}

}  // namespace

// What the windows of a range are made with, kept from one range to the next: the transform and
// its buffers, and the logarithms of the last window made, which a range starting right after it
// takes as the window before its first rather than making them again.
struct EnvelopeScratch {
    static constexpr std::size_t kBins = kTempoFrameSize / 2 + 1;
    PlannedFft fft{kTempoFrameSize};
    std::vector<float> frame = std::vector<float>(kTempoFrameSize);
    std::vector<float> mags = std::vector<float>(kBins);
    std::vector<float> previous = std::vector<float>(kBins);
    std::vector<float> current = std::vector<float>(kBins);
    std::size_t logged = 0;  // previous holds the logarithms of window logged - 1 (none: 0)
};

namespace {

// Envelope values [first, last) of a signal whose window w, kTempoFrameSize samples from sample
// w * hop, `window(w, frame)` points at (in the signal itself, or copied into `frame`). Window w's
// flux is measured against window w - 1, made here afresh unless the range before ended there,
// so that every range gives the values one pass would.
template <class Window>
void envelope_range(const Window& window, std::size_t first, std::size_t last, float* out,
                    EnvelopeScratch& s) {
    constexpr std::size_t f = kTempoFrameSize;
    auto spectrum = [&](std::size_t w) {
        const std::span<const float> frame(window(w, s.frame.data()), f);
        if (!s.fft.magnitude_into(frame, s.mags)) std::fill(s.mags.begin(), s.mags.end(), 0.0f);
    };
    if (first == 0) {
        std::fill(s.previous.begin(), s.previous.end(), 0.0f);
    } else if (s.logged != first) {
        spectrum(first - 1);
        for (std::size_t k = 0; k < s.mags.size(); ++k)
            s.previous[k] = std::log(s.mags[k] + 1.0f);
    }
    for (std::size_t w = first; w < last; ++w) {
        spectrum(w);
        // The logarithms first, none waiting for another, then the flux's one chain of sums.
        for (std::size_t k = 0; k < s.mags.size(); ++k)
            s.current[k] = std::log(s.mags[k] + 1.0f);
        float flux = 0.0f;
        for (std::size_t k = 0; k < s.mags.size(); ++k)
            flux += std::max(0.0f, s.current[k] - s.previous[k]);
        out[w] = flux;
        std::swap(s.previous, s.current);
    }
    if (last > first) s.logged = last;
}

template <class Window>
OnsetEnvelope envelope_of(const Window& window, std::size_t count, std::uint32_t sample_rate) {
    OnsetEnvelope env;
    env.sample_rate = sample_rate;
    env.hop = hop_of(sample_rate);
    const std::size_t f = env.frame_size;
    if (count < f || sample_rate == 0) return env;
    const std::size_t windows = (count - f) / env.hop + 1;
    env.values.resize(windows);
    float* out = env.values.data();
    const std::size_t workers =
        windows < kParallelWindows ? 1 : std::clamp<std::size_t>(tempo_cores(), 1, kMostWorkers);
    const std::size_t per = (windows + workers - 1) / workers;
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) {
        const std::size_t a = std::min(windows, t * per), b = std::min(windows, a + per);
        try {
            threads.emplace_back([&window, a, b, out] {
                pthread_setname_np(pthread_self(), "velkor-tempo");
                EnvelopeScratch scratch;
                envelope_range(window, a, b, out, scratch);
            });
        } catch (const std::system_error&) {
            EnvelopeScratch scratch;  // no thread to be had: this one does it
            envelope_range(window, a, b, out, scratch);
        }
    }
    EnvelopeScratch scratch;
    envelope_range(window, 0, std::min(windows, per), out, scratch);
    for (auto& t : threads)
        t.join();
    return env;
}

}  // namespace

OnsetEnvelope onset_envelope(std::span<const float> samples, std::uint32_t sample_rate) {
    // A mono signal's windows are read where they lie.
    const std::size_t hop = hop_of(sample_rate);
    return envelope_of(
        [samples, hop](std::size_t w, float*) { return samples.data() + w * hop; },
        samples.size(), sample_rate);
}

OnsetEnvelope onset_envelope(std::span<const StereoFrame> frames, std::uint32_t sample_rate) {
    const std::size_t hop = hop_of(sample_rate);
    return envelope_of(
        [frames, hop](std::size_t w, float* frame) {
            const StereoFrame* at = frames.data() + w * hop;
            for (std::size_t i = 0; i < kTempoFrameSize; ++i)
                frame[i] = (at[i][0] + at[i][1]) * 0.5f;
            return static_cast<const float*>(frame);
        },
        frames.size(), sample_rate);
}

EnvelopeStream::EnvelopeStream(std::uint32_t sample_rate, std::size_t stripe, std::size_t stripes)
    : stripe_(stripe),
      stripes_(std::max<std::size_t>(stripes, 1)),
      next_block_(stripe),
      scratch_(std::make_unique<EnvelopeScratch>()) {
    env_.sample_rate = sample_rate;
    env_.hop = hop_of(sample_rate);
}

EnvelopeStream::EnvelopeStream(EnvelopeStream&&) noexcept = default;
EnvelopeStream& EnvelopeStream::operator=(EnvelopeStream&&) noexcept = default;
EnvelopeStream::~EnvelopeStream() = default;

std::size_t EnvelopeStream::windows_ready() const noexcept {
    const std::size_t f = env_.frame_size;
    if (count_ < f || env_.sample_rate == 0) return 0;
    return static_cast<std::size_t>((count_ - f) / env_.hop + 1);
}

void EnvelopeStream::add(std::span<const StereoFrame> frames) {
    if (frames.empty()) return;
    const std::size_t at = mono_.size();
    mono_.resize(at + frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        mono_[at + i] = (frames[i][0] + frames[i][1]) * 0.5f;
    count_ += frames.size();
    make_blocks(false);
}

void EnvelopeStream::make_blocks(bool last) {
    const std::size_t windows = windows_ready();
    const std::size_t hop = env_.hop;
    for (;;) {
        const std::size_t first = next_block_ * kBlockWindows;
        if (first >= windows) break;
        const std::size_t end = first + kBlockWindows;
        // A block is made once all its windows have their frames, the last one at the end.
        if (end > windows && !last) break;
        const std::size_t stop = std::min(end, windows);
        if (env_.values.size() < stop) env_.values.resize(stop, 0.0f);
        // Every window of the block lies within the held samples, which start at sample base_.
        envelope_range(
            [mono = mono_.data(), base = base_, hop](std::size_t w, float*) {
                return mono + (w * hop - base);
            },
            first, stop, env_.values.data(), *scratch_);
        next_block_ += stripes_;
    }
    // The next block of this stream starts from the window before its first.
    const std::size_t need_window = next_block_ * kBlockWindows;
    const std::uint64_t keep = need_window > 0 ? std::uint64_t(need_window - 1) * hop : 0;
    const std::uint64_t dead = std::min<std::uint64_t>(keep, count_) - std::min(keep, base_);
    if (keep > base_ && dead >= mono_.size() / 2 && dead > 0) {
        const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(dead, mono_.size()));
        mono_.erase(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }
}

OnsetEnvelope EnvelopeStream::finish(std::span<EnvelopeStream> stripes) {
    OnsetEnvelope env;
    if (stripes.empty()) return env;
    for (auto& s : stripes)
        s.make_blocks(true);
    const EnvelopeStream& first = stripes[0];
    env.sample_rate = first.env_.sample_rate;
    env.hop = first.env_.hop;
    env.values.resize(first.windows_ready());
    for (std::size_t w = 0; w < env.values.size(); ++w) {
        const auto& own = stripes[(w / kBlockWindows) % stripes.size()].env_.values;
        env.values[w] = w < own.size() ? own[w] : 0.0f;
    }
    return env;
}

TempoMapEstimate estimate_tempo(const OnsetEnvelope& envelope, std::size_t samples,
                                std::optional<double> declared_bpm) {
    if (samples < kTempoFrameSize || envelope.sample_rate == 0) return default_estimate();
    return estimate_from(envelope, samples, declared_bpm);
}

namespace {

// Phases tried for a beat grid of `period`: eight per envelope step.
std::size_t phase_steps(const OnsetEnvelope& env, double period) {
    const double h = env.step_seconds();
    const double steps = std::round(period / h * 8.0);
    // A period the envelope cannot resolve (or not a number) gets the fewest steps.
    return (steps >= 8.0 && steps < 1e7) ? static_cast<std::size_t>(steps) : std::size_t{8};
}

// score[i] for the phases i in [first, last) of g: the envelope collected by the beats of phase
// period * i / g over [0, duration), summed beat by beat from the first. The phases go side by
// side, one beat of each in turn: their sums do not wait for each other, and neighbouring phases
// read neighbouring values. A beat time grows with the phase and with the beat (rounding keeps
// order), so the phases still short of `duration` at a beat are those below some phase, and
// fewer at each beat.
#if defined(__x86_64__)
// phase_scores with four phases to a vector: on each lane the operations OnsetEnvelope::at and
// the sum make, in their order and without fused multiply-adds, so the same bits. A lane whose
// beat reaches `duration` adds nothing from then on; the lanes past `last` never start.
__attribute__((target("avx2"))) void phase_scores_avx2(const OnsetEnvelope& env, double period,
                                                       double duration, std::size_t first,
                                                       std::size_t last, std::size_t g,
                                                       double* score) {
    const std::size_t groups = (last - first + 3) / 4;
    std::vector<double> phase(groups * 4, std::numeric_limits<double>::infinity());
    std::vector<double> sums(groups * 4, 0.0);
    for (std::size_t i = first; i < last; ++i)
        phase[i - first] = period * double(i) / double(g);
    const float* values = env.values.data();
    const __m256d rate = _mm256_set1_pd(double(env.sample_rate));
    const __m256d lead = _mm256_set1_pd(0.75 * double(env.frame_size));
    const __m256d hop = _mm256_set1_pd(double(env.hop));
    const __m256d low = _mm256_set1_pd(-2.0);
    const __m256d high = _mm256_set1_pd(static_cast<double>(env.values.size()) + 1.0);
    const __m256d until = _mm256_set1_pd(duration);
    const __m128i size = _mm_set1_epi32(static_cast<int>(env.values.size()));
    const __m128i below_first = _mm_set1_epi32(-1);
    const __m128i one = _mm_set1_epi32(1);
    std::size_t end = groups;
    for (std::size_t k = 0; end > 0; ++k) {
        const __m256d step = _mm256_set1_pd(double(k) * period);
        std::size_t group = 0;
        for (; group < end; ++group) {
            const __m256d t = _mm256_add_pd(_mm256_loadu_pd(&phase[4 * group]), step);
            const __m256d live = _mm256_cmp_pd(t, until, _CMP_LT_OQ);
            if (_mm256_movemask_pd(live) == 0) break;
            const __m256d x = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(t, rate), lead), hop);
            const __m256d inside =
                _mm256_and_pd(_mm256_cmp_pd(x, low, _CMP_GT_OQ), _mm256_cmp_pd(x, high, _CMP_LT_OQ));
            const __m256d fl = _mm256_floor_pd(x);
            const __m128 frac = _mm256_cvtpd_ps(_mm256_sub_pd(x, fl));
            const __m128i i0 = _mm256_cvttpd_epi32(fl);
            const __m128i i1 = _mm_add_epi32(i0, one);
            const __m128i has0 =
                _mm_and_si128(_mm_cmpgt_epi32(i0, below_first), _mm_cmpgt_epi32(size, i0));
            const __m128i has1 =
                _mm_and_si128(_mm_cmpgt_epi32(i1, below_first), _mm_cmpgt_epi32(size, i1));
            const __m128 v0 =
                _mm_mask_i32gather_ps(_mm_setzero_ps(), values, i0, _mm_castsi128_ps(has0), 4);
            const __m128 v1 =
                _mm_mask_i32gather_ps(_mm_setzero_ps(), values, i1, _mm_castsi128_ps(has1), 4);
            const __m128 value = _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), frac));
            const __m256d add = _mm256_and_pd(_mm256_cvtps_pd(value), inside);
            const __m256d sum = _mm256_loadu_pd(&sums[4 * group]);
            _mm256_storeu_pd(&sums[4 * group],
                             _mm256_blendv_pd(sum, _mm256_add_pd(sum, add), live));
        }
        end = group;
    }
    std::copy(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(last - first),
              score + first);
}

bool has_avx2() noexcept {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

void phase_scores(const OnsetEnvelope& env, double period, double duration, std::size_t first,
                  std::size_t last, std::size_t g, double* score) {
    std::fill(score + first, score + last, 0.0);
    if (!(period > 0.0)) return;
#if defined(__x86_64__)
    // The vector lanes index the envelope with 32-bit integers.
    if (env.values.size() < (std::size_t(1) << 30) && has_avx2()) {
        phase_scores_avx2(env, period, duration, first, last, g, score);
        return;
    }
#endif
    const EnvelopeReader at(env);
    std::vector<double> phase(last - first);
    for (std::size_t i = first; i < last; ++i)
        phase[i - first] = period * double(i) / double(g);
    std::size_t end = last;
    for (std::size_t k = 0; end > first; ++k) {
        std::size_t i = first;
        for (; i < end; ++i) {
            const double t = phase[i - first] + double(k) * period;
            if (!(t < duration)) break;
            score[i] += at(t);
        }
        end = i;
    }
}

// The phase whose score is highest (the last of equals), refined between its neighbours.
double pick_phase(double period, const std::vector<double>& score) {
    const std::size_t g = score.size();
    std::size_t best = 0;
    for (std::size_t i = 1; i < g; ++i)
        if (score[i] >= score[best]) best = i;
    const float delta =
        parabolic_offset(score[(best + g - 1) % g], score[best], score[(best + 1) % g]);
    return period * (double(best) + double(delta)) / double(g);
}

// Runs of phases one thread scores at a time: enough runs per candidate that a few candidates
// still keep every thread busy.
constexpr std::size_t kPhaseRunsPerCandidate = 8;

}  // namespace

double best_phase(const OnsetEnvelope& env, double period, double duration) {
    std::vector<double> score(phase_steps(env, period));
    phase_scores(env, period, duration, 0, score.size(), score.size(), score.data());
    return pick_phase(period, score);
}

TempoMapEstimate estimate_tempo(std::span<const float> samples, std::uint32_t sample_rate,
                                std::optional<double> declared_bpm) {
    // 1. Onset envelope.
    if (samples.size() < kTempoFrameSize || sample_rate == 0) return default_estimate();
    return estimate_from(onset_envelope(samples, sample_rate), samples.size(), declared_bpm);
}

TempoMapEstimate estimate_tempo(std::span<const StereoFrame> frames, std::uint32_t sample_rate,
                                std::optional<double> declared_bpm) {
    if (frames.size() < kTempoFrameSize || sample_rate == 0) return default_estimate();
    return estimate_from(onset_envelope(frames, sample_rate), frames.size(), declared_bpm);
}

namespace {

TempoMapEstimate estimate_from(const OnsetEnvelope& env, std::size_t samples,
                               std::optional<double> declared_bpm) {
    const std::uint32_t sample_rate = env.sample_rate;
    const std::vector<float>& e = env.values;
    const std::size_t n = e.size();
    if (n <= 2) return default_estimate();
    const double h = env.step_seconds();

    // 2. Onsets: local maxima well above their neighbourhood's mean.
    std::vector<double> onsets;
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const std::size_t lo = j >= kOnsetHalfWindow ? j - kOnsetHalfWindow : 0;
        const std::size_t hi = std::min(j + kOnsetHalfWindow, n - 1);
        float sum = 0.0f;
        for (std::size_t i = lo; i <= hi; ++i)
            sum += e[i];
        const float mean = sum / static_cast<float>(hi - lo + 1);
        if (e[j] > mean * kOnsetFactor + kOnsetFloor && e[j] >= e[j - 1] && e[j] >= e[j + 1]) {
            const float delta = parabolic_offset(e[j - 1], e[j], e[j + 1]);
            onsets.push_back(frame_time(env, double(j) + double(delta)));
        }
    }
    const double duration = double(samples) / double(sample_rate);

    // 3. Mean-free envelope.
    if (n <= 7) return default_estimate();
    double mean = 0.0;
    for (float v : e)
        mean += v;
    mean /= double(n);
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = double(e[i]) - mean;

    // 4. Lags from 0.2 s to 1.5 s.
    const auto min_lag = std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.2 / h)), 1);
    const auto max_lag = static_cast<std::size_t>(std::ceil(1.5 / h));
    const std::size_t end = std::min(n - 2, max_lag);
    if (min_lag >= end) return default_estimate();

    // 5. Autocorrelation, a few lags in one pass: each lag's sum still runs from i = 0 up, and
    // the sums do not wait for each other.
    std::vector<double> ac(end + 1, 0.0);
    constexpr std::size_t kLagsTogether = 4;
    for (std::size_t lag = min_lag; lag <= end; lag += kLagsTogether) {
        const std::size_t lags = std::min(kLagsTogether, end + 1 - lag);
        double s[kLagsTogether] = {};
        // Below `common` every lag of the pass has its partner value.
        const std::size_t common = n - (lag + lags - 1);
        if (lags == kLagsTogether) {
            for (std::size_t i = 0; i < common; ++i)
                for (std::size_t b = 0; b < kLagsTogether; ++b)
                    s[b] += d[i] * d[i + lag + b];
        } else {
            for (std::size_t i = 0; i < common; ++i)
                for (std::size_t b = 0; b < lags; ++b)
                    s[b] += d[i] * d[i + lag + b];
        }
        for (std::size_t b = 0; b < lags; ++b) {
            for (std::size_t i = common; i + lag + b < n; ++i)
                s[b] += d[i] * d[i + lag + b];
            ac[lag + b] = s[b] / double(n - (lag + b));
        }
    }

    // 6. Its peaks, strongest first.
    struct Peak {
        std::size_t lag;
        double value;
    };
    std::vector<Peak> peaks;
    for (std::size_t lag = min_lag + 1; lag + 1 <= end; ++lag)
        if (ac[lag - 1] < ac[lag] && ac[lag] > 0.0 && ac[lag] >= ac[lag + 1])
            peaks.push_back({lag, ac[lag]});
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& a, const Peak& b) { return a.value > b.value; });
    if (peaks.size() > kMaxPeaks) peaks.resize(kMaxPeaks);

    // 7. Candidate periods: each peak, then its simple ratios.
    std::vector<Candidate> candidates;
    auto propose = [&](double period, double strength) {
        if (!(period > 0.0)) return;
        const double bpm = 60.0 / period;
        if (!(bpm >= kMinBpm && bpm <= kMaxBpm)) return;
        for (const auto& c : candidates)
            if (std::fabs(c.period - period) < h / 2.0) return;
        candidates.push_back({period, 0.0, 0.0, 0, strength});
    };
    std::vector<double> refined(peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const std::size_t l = peaks[i].lag;
        refined[i] = double(l) + double(parabolic_offset(ac[l - 1], ac[l], ac[l + 1]));
        propose(refined[i] * h, peaks[i].value);
    }
    for (std::size_t i = 0; i < peaks.size(); ++i)
        for (double k : {1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 2.0 / 3.0})
            propose(refined[i] * h * k, peaks[i].value);
    if (candidates.empty() || onsets.size() <= 1) return default_estimate();

    // 8. Phase and onset hits of every candidate; the phases, the costly step, side by side in
    // runs of phases (each phase scored as best_phase scores it).
    struct PhaseRun {
        std::size_t candidate, first, last;
    };
    std::vector<std::vector<double>> scores(candidates.size());
    std::vector<PhaseRun> runs;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const std::size_t g = phase_steps(env, candidates[c].period);
        scores[c].assign(g, 0.0);
        const std::size_t per = (g + kPhaseRunsPerCandidate - 1) / kPhaseRunsPerCandidate;
        for (std::size_t first = 0; first < g; first += per)
            runs.push_back({c, first, std::min(g, first + per)});
    }
    for_each_shared(runs.size(), n < kParallelWindows ? 1 : tempo_cores(), [&](std::size_t r) {
        const PhaseRun& run = runs[r];
        const double period = candidates[run.candidate].period;
        std::vector<double>& score = scores[run.candidate];
        phase_scores(env, period, duration, run.first, run.last, score.size(), score.data());
    });
    for (std::size_t c = 0; c < candidates.size(); ++c)
        candidates[c].phase = pick_phase(candidates[c].period, scores[c]);
    for (auto& c : candidates) {
        if (c.period > 0.0 && !onsets.empty() && c.phase < duration) {
            const double tol = std::max(0.12 * c.period, 0.01);
            std::size_t beats = 0, hits = 0;
            for (std::size_t k = 0;; ++k) {
                const double t = c.phase + double(k) * c.period;
                if (!(t < duration)) break;
                ++beats;
                if (has_onset_near(onsets, t, tol)) ++hits;
            }
            c.hits = hits;
            c.hit_fraction = beats > 0 ? double(hits) / double(beats) : 0.0;
        }
    }

    // 9. Choice among the strong candidates, nudged by the declared tempo.
    const Candidate* chosen = nullptr;
    bool declared_used = false;
    std::vector<const Candidate*> strong;
    for (const auto& c : candidates)
        if (c.hit_fraction >= kStrongHitFraction) strong.push_back(&c);
    std::stable_sort(strong.begin(), strong.end(),
                     [](const Candidate* a, const Candidate* b) { return a->period < b->period; });
    if (!strong.empty()) {
        const Candidate* top = strong.front();
        std::vector<const Candidate*> near_top;
        for (const Candidate* c : strong)
            if (double(c->hits) >= kNearTopHits * double(top->hits)) near_top.push_back(c);
        const bool declared = declared_bpm.has_value() && *declared_bpm > 0.0;
        if (declared && near_top.size() >= 2) {
            const double target = std::log(60.0 / *declared_bpm);
            double best = std::numeric_limits<double>::infinity();
            for (const Candidate* c : near_top) {
                const double dist = std::fabs(std::log(c->period) - target);
                if (!chosen || dist < best) {
                    chosen = c;
                    best = dist;
                }
            }
            declared_used = chosen != top;
        } else {
            chosen = top;
        }
    } else {
        for (const auto& c : candidates)
            if (!chosen || c.strength >= chosen->strength) chosen = &c;
    }

    // 10. Least-squares refinement of period and phase on the matched onsets.
    const double p = chosen->period, phi = chosen->phase, s = chosen->hit_fraction;
    const double tol = std::max(0.12 * p, 0.01);
    std::vector<std::pair<double, double>> matched;  // (beat number, onset time)
    for (double o : onsets) {
        const double k = std::round((o - phi) / p);
        if (std::fabs(o - (phi + k * p)) <= tol) matched.emplace_back(k, o);
    }
    const std::size_t v = matched.size();
    double p2 = p, phi2 = phi, jitter = tol;
    if (v >= 2) {
        double mk = 0.0, mo = 0.0;
        for (auto [k, o] : matched) {
            mk += k;
            mo += o;
        }
        mk /= double(v);
        mo /= double(v);
        double var = 0.0, cov = 0.0;
        for (auto [k, o] : matched) {
            var += (k - mk) * (k - mk);
            cov += (k - mk) * (o - mo);
        }
        if (var >= 1e-12) {
            const double fit_p = cov / var;
            // A fit that runs backwards or away cannot carry a beat grid; keep the searched one.
            if (fit_p > 0.0 && std::isfinite(fit_p)) {
                p2 = fit_p;
                phi2 = mo - mk * p2;
                double sq = 0.0;
                for (auto [k, o] : matched) {
                    const double r = o - (phi2 + p2 * k);
                    sq += r * r;
                }
                jitter = std::sqrt(sq / double(v));
            }
        }
    }

    // 12. Beat grid, first beat next to the searched phase and within one period.
    double first = phi2 - p2 * std::round((phi2 - phi) / p2);
    if (first < 0.0) first = 0.0;
    if (first >= p2) first = p2 - 1e-9;
    TempoMapEstimate out;
    for (std::size_t k = 0;; ++k) {
        const double t = first + double(k) * p2;
        if (!(t < duration)) break;
        out.beats.push_back(t);
    }

    // 13. Downbeats: the bar offset whose beats carry the most envelope.
    std::size_t best_offset = 0;
    double best_score = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (std::size_t m = 0; m < 4; ++m) {
        if (m >= out.beats.size()) continue;
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t b = m; b < out.beats.size(); b += 4) {
            sum += env.at(out.beats[b]);
            ++count;
        }
        const double score = sum / double(count);
        if (!any || score > best_score) {
            best_score = score;
            best_offset = m;
            any = true;
        }
    }
    if (any)
        for (std::size_t b = best_offset; b < out.beats.size(); b += 4)
            out.downbeats.push_back(out.beats[b]);

    // 14. Result.
    out.bpm = 60.0 / p2;
    const double steadiness = std::max(1.0 - std::min(jitter / (p2 * 0.5), 1.0), 0.0);
    const double coverage =
        std::min(double(v) / double(std::max<std::size_t>(onsets.size(), 1)), 1.0);
    const double confidence = s * steadiness * coverage;
    out.confidence = std::isfinite(confidence) ? std::clamp(confidence, 0.0, 1.0) : 0.0;
    out.first_beat = first;
    out.declared_used = declared_used;
    out.time_signature = "4/4";
    return out;
}

}  // namespace

}  // namespace velkor::media
