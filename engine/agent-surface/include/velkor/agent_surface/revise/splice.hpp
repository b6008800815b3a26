#pragma once
// The region splice: generated audio written into a copy of a clip's whole
// asset, both edges of the region blended with equal-power crossfades, so
// generated audio is never heard outside the region and the seams do not
// click. Pure: no host, no errors, one allocation.
#include <cstdint>
#include <span>
#include <vector>

#include "velkor/render/frame.hpp"

namespace velkor::agent_surface::revise {

// Frames per second every crossfade length is counted at.
inline constexpr double kCrossfadeFrameRate = 48000.0;
// 5 ms at 48 kHz: no seam is shorter.
inline constexpr std::uint64_t kCrossfadeMinFrames = 240;
inline constexpr double kCrossfadeFloorMs = 5.0;
inline constexpr double kDefaultCrossfadeMs = 20.0;

// A copy of `source` as long as `source`, with `generated` written from
// `start` on (what falls past the end is dropped), faded in and out over
// min(crossfade_frames, n / 2) frames each.
std::vector<render::Frame2> splice_region(std::span<const render::Frame2> source,
                                          std::span<const render::Frame2> generated,
                                          std::uint64_t start, std::uint64_t crossfade_frames);

// round(max(ms, 5) / 1000 * 48000), halves away from zero, at least 240.
std::uint64_t crossfade_frames_for_ms(double ms) noexcept;
// The crossfade of a region: min(region_frames / 2, c), at least 1 when the
// region has a frame.
std::uint64_t region_crossfade_frames(double ms, std::uint64_t region_frames) noexcept;

}  // namespace velkor::agent_surface::revise
