#pragma once

#include <array>
#include <memory>
#include <vector>

namespace velkor::media {

// One stereo frame: left sample, then right sample.
using StereoFrame = std::array<float, 2>;
using StereoFrames = std::vector<StereoFrame>;
// Decoded audio shared read-only between the caller and background work.
using SharedFrames = std::shared_ptr<const StereoFrames>;

}  // namespace velkor::media
