/*
 * Wraps finished stereo frames in a shared read-only buffer, asking the vector to drop spare
 * capacity first and recording the given rate as both the frames' and the source's.
 */
#include "velkor/render/audio_buf.hpp"

#include <utility>

namespace velkor::render {

std::shared_ptr<const AudioBuf> AudioBuf::from_samples(std::vector<Frame2> frames,
                                                       std::string label,
                                                       std::uint32_t sample_rate) {
    auto buf = std::make_shared<AudioBuf>();
    frames.shrink_to_fit();
    buf->frames = std::move(frames);
    buf->source = std::move(label);
    buf->sample_rate = sample_rate;
    buf->source_sample_rate = sample_rate;
    return buf;
}

}  // namespace velkor::render
