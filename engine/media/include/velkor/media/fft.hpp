#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace velkor::media {

// Periodic Hann window: 0.5 - 0.5 cos(2 pi i / n); a single 1.0 for n of 0 or 1.
std::vector<float> hann_window(std::size_t n);

// A reusable forward transform of one fixed size: Hann-windowed magnitude spectrum.
// Not safe for concurrent use of one object; separate objects may run on separate threads.
class PlannedFft {
  public:
    explicit PlannedFft(std::size_t n);
    ~PlannedFft();
    PlannedFft(PlannedFft&&) noexcept;
    PlannedFft& operator=(PlannedFft&&) noexcept;
    PlannedFft(const PlannedFft&) = delete;
    PlannedFft& operator=(const PlannedFft&) = delete;

    std::size_t size() const { return size_; }
    const std::vector<float>& window() const { return window_; }

    // frame must hold exactly size() samples; returns size()/2 + 1 unnormalised magnitudes
    // (bins 0 to size()/2). A frame of any other length gives an empty list.
    std::vector<float> magnitude(std::span<const float> frame);
    // The same into `mags` (size()/2 + 1 of them), allocating nothing; false, with `mags` left
    // alone, when either length is wrong or the transform could not be planned.
    bool magnitude_into(std::span<const float> frame, std::span<float> mags);

  private:
    struct Plan;
    std::size_t size_ = 0;
    std::vector<float> window_;
    std::shared_ptr<Plan> plan_;
    void* buffer_ = nullptr;  // size_ complex floats, owned
};

}  // namespace velkor::media
