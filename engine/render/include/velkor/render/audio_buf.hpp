#pragma once
// Shared, immutable decoded audio: stereo 32-bit float frames labelled with
// the rate they are at. Held by reference count in the asset cache, compiled
// sessions and the warp cache; never changed after construction.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velkor/render/frame.hpp"

namespace velkor::render {

struct AudioBuf {
    std::string source;                 // file path or the maker's label
    std::vector<Frame2> frames;         // no spare capacity
    std::uint32_t sample_rate = 48000;  // the rate of `frames`
    std::uint32_t source_sample_rate = 48000;
    std::uint32_t source_channels = 2;

    [[nodiscard]] std::uint64_t frame_count() const noexcept { return frames.size(); }

    // Takes the frames over (spare capacity released) with the label as source;
    // `sample_rate` is the rate the frames are at (also taken as the source's).
    static std::shared_ptr<const AudioBuf> from_samples(std::vector<Frame2> frames,
                                                        std::string label,
                                                        std::uint32_t sample_rate = 48000);
};

}  // namespace velkor::render
