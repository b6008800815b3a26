#pragma once
// Render-side WAV files: the reader that loads the project package's 2-channel
// 32-bit float assets (and other PCM or float WAV files) into shared buffers,
// and the render side's sample-rate conversion; the writers are in
// file_writers.hpp. Every failure is one text naming the step and the path.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "velkor/render/audio_buf.hpp"
#include "velkor/render/file_writers.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::render {

// Reads a PCM (1 to 32 bits), 32-bit float or extensible WAV and folds it to
// stereo, keeping the file's own rate: the buffer's sample_rate is the rate of
// its frames. Errors: "open {}: {}", "unsupported wav format {}/{} bit in {}",
// "read {}: {}".
std::expected<std::shared_ptr<const AudioBuf>, std::string> load_wav_stereo(
    const std::filesystem::path& path);

// load_wav_stereo converted to 48,000 Hz when the file is at another rate.
std::expected<std::shared_ptr<const AudioBuf>, std::string> load_wav_stereo_48k(
    const std::filesystem::path& path);

// The media library's windowed-sinc conversion, its failure as a text
// ("resampler init: {}", "resample: {}", "resample tail: {}", "resample flush: {}").
std::expected<std::vector<Frame2>, std::string> resample_stereo_sinc(std::span<const Frame2> frames,
                                                                     std::uint32_t source_rate,
                                                                     std::uint32_t target_rate);

// The buffer itself when its frames are at `rate`, otherwise a converted copy
// with the same source, source rate and source channels. Whoever plays a
// buffer at a rate calls this first, so audio keeps its speed and pitch
// whatever rate it was stored at.
std::expected<std::shared_ptr<const AudioBuf>, std::string> audio_buf_at_rate(
    const std::shared_ptr<const AudioBuf>& buf, std::uint32_t rate);

}  // namespace velkor::render
