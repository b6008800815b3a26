#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "velkor/media/audio.hpp"
#include "velkor/media/error.hpp"

namespace velkor::media::detail {

// resample_stereo_sinc on the instruction set the processor offers, or with `baseline` on the
// SSE2 code every x86-64 processor runs (so that both can be checked on one machine).
std::expected<StereoFrames, MediaError> resample_stereo_sinc_on(std::span<const StereoFrame> frames,
                                                                std::uint32_t source_rate,
                                                                std::uint32_t target_rate,
                                                                bool baseline);

}  // namespace velkor::media::detail
