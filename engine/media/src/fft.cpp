#include "velkor/media/fft.hpp"

#include <fftw3.h>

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
    for (std::size_t k = 0; k < mags.size(); ++k) {
        // The squares of two floats are exact in double, so this rounds like hypotf does, at a
        // fraction of its cost; only infinities and NaN need hypotf's own rules.
        const double re = buf[k][0], im = buf[k][1];
        const float m = static_cast<float>(std::sqrt(re * re + im * im));
        mags[k] = std::isfinite(m) ? m : std::hypot(buf[k][0], buf[k][1]);
    }
    return true;
}

}  // namespace velkor::media
