#include "velkor/media/fft.hpp"

#include <fftw3.h>
#include <immintrin.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace velkor::media {
namespace {

// FFTW's planner and plan destruction are not thread-safe; only execution is.
std::mutex& planner_mutex() {
    static std::mutex m;
    return m;
}

// The magnitude of one bin: the squares of two floats are exact in double, so this rounds like
// hypotf does, at a fraction of its cost; only infinities and NaN need hypotf's own rules.
float magnitude_of(float re_f, float im_f) {
    const double re = re_f, im = im_f;
    const float m = static_cast<float>(std::sqrt(re * re + im * im));
    return std::isfinite(m) ? m : std::hypot(re_f, im_f);
}

// magnitude_of for bins [0, count) of interleaved complex values, four at a time: the same
// operations in double, each correctly rounded as the scalar ones are. A group holding a value
// that is not finite is redone one bin at a time.
__attribute__((target("avx2"))) void magnitudes_avx2(const float* bins, std::size_t count,
                                                     float* mags) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d lo = _mm256_cvtps_pd(_mm_loadu_ps(bins + 2 * k));      // re0 im0 re1 im1
        const __m256d hi = _mm256_cvtps_pd(_mm_loadu_ps(bins + 2 * k + 4));  // re2 im2 re3 im3
        // [|0|^2, |2|^2, |1|^2, |3|^2], each the one rounded sum of two exact squares.
        const __m256d sums = _mm256_hadd_pd(_mm256_mul_pd(lo, lo), _mm256_mul_pd(hi, hi));
        const __m256d ordered = _mm256_permute4x64_pd(sums, 0b11011000);
        const __m128 m = _mm256_cvtpd_ps(_mm256_sqrt_pd(ordered));
        _mm_storeu_ps(mags + k, m);
        // A finite float has an exponent below all ones.
        const __m128i bits = _mm_castps_si128(m);
        const __m128i exp = _mm_and_si128(bits, _mm_set1_epi32(0x7f800000));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(exp, _mm_set1_epi32(0x7f800000))) != 0)
            for (std::size_t j = k; j < k + 4; ++j)
                mags[j] = magnitude_of(bins[2 * j], bins[2 * j + 1]);
    }
    for (; k < count; ++k)
        mags[k] = magnitude_of(bins[2 * k], bins[2 * k + 1]);
}

bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

}  // namespace

struct PlannedFft::Plan {
    fftwf_plan plan = nullptr;
    ~Plan() {
        if (plan) {
            std::lock_guard lock(planner_mutex());
            fftwf_destroy_plan(plan);
        }
    }
};

std::vector<float> hann_window(std::size_t n) {
    if (n <= 1) return {1.0f};
    std::vector<float> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(0.5 -
                                  0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n)));
    return w;
}

PlannedFft::PlannedFft(std::size_t n) : size_(n), window_(hann_window(n)) {
    if (n == 0) return;
    auto* buf = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    if (!buf) return;  // magnitude() then gives empty lists
    for (std::size_t i = 0; i < n; ++i)
        buf[i][0] = buf[i][1] = 0.0f;
    buffer_ = buf;
    plan_ = std::make_shared<Plan>();
    std::lock_guard lock(planner_mutex());
    // FFTW_ESTIMATE leaves the buffer untouched and plans in microseconds.
    plan_->plan = fftwf_plan_dft_1d(static_cast<int>(n), buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
}

PlannedFft::~PlannedFft() {
    plan_.reset();
    if (buffer_) fftwf_free(buffer_);
}

PlannedFft::PlannedFft(PlannedFft&& o) noexcept
    : size_(o.size_), window_(std::move(o.window_)), plan_(std::move(o.plan_)), buffer_(o.buffer_) {
    o.buffer_ = nullptr;
    o.size_ = 0;
}

PlannedFft& PlannedFft::operator=(PlannedFft&& o) noexcept {
    if (this != &o) {
        plan_.reset();
        if (buffer_) fftwf_free(buffer_);
        size_ = o.size_;
        window_ = std::move(o.window_);
        plan_ = std::move(o.plan_);
        buffer_ = o.buffer_;
        o.buffer_ = nullptr;
        o.size_ = 0;
    }
    return *this;
}

std::vector<float> PlannedFft::magnitude(std::span<const float> frame) {
    if (frame.size() != size_) return {};
    if (size_ == 0) return {0.0f};
    if (!plan_ || !plan_->plan) return {};
    std::vector<float> mags(size_ / 2 + 1);
    magnitude_into(frame, mags);
    return mags;
}

bool PlannedFft::magnitude_into(std::span<const float> frame, std::span<float> mags) {
    if (frame.size() != size_ || mags.size() != size_ / 2 + 1 || size_ == 0) return false;
    if (!plan_ || !plan_->plan) return false;
    auto* buf = static_cast<fftwf_complex*>(buffer_);
    for (std::size_t i = 0; i < size_; ++i) {
        buf[i][0] = frame[i] * window_[i];
        buf[i][1] = 0.0f;
    }
    fftwf_execute(plan_->plan);
    if (have_avx2()) {
        magnitudes_avx2(&buf[0][0], mags.size(), mags.data());
        return true;
    }
    for (std::size_t k = 0; k < mags.size(); ++k)
        mags[k] = magnitude_of(buf[k][0], buf[k][1]);
    return true;
}

}  // namespace velkor::media
