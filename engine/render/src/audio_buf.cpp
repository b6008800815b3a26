#include "velkor/render/audio_buf.hpp"

#include <utility>

namespace velkor::render {

std::shared_ptr<const AudioBuf> AudioBuf::from_samples(std::vector<Frame2> frames,
                                                       std::string label) {
  auto buf = std::make_shared<AudioBuf>();
  frames.shrink_to_fit();
  buf->frames = std::move(frames);
  buf->source = std::move(label);
  return buf;
}

}  // namespace velkor::render
