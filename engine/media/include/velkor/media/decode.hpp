#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "velkor/media/audio.hpp"
#include "velkor/media/error.hpp"

namespace velkor::media {

struct DecodedAudio {
    StereoFrames frames;            // at sample_rate
    std::string source_path;        // the path (or label) that was decoded
    std::uint32_t sample_rate = 0;  // the rate the caller asked for
    std::uint32_t source_sample_rate = 0;
    std::uint16_t source_channels = 0;  // as the audio track declares it
};

// What the audio track declares, read without decoding it.
struct AudioProbe {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    double duration = 0;  // seconds, as the container states it; 0 when it states none
    bool operator==(const AudioProbe&) const = default;
};

// Opens the file as decode_to_stereo would and stops before the first packet; fails as it would.
std::expected<AudioProbe, MediaError> probe(const std::filesystem::path& path);

// Read buffer of the media stream, in bytes.
inline constexpr std::size_t kDecodeReadBuffer = 65536;

// Decodes WAV (integer PCM, float, A-law, µ-law), AIFF, MP3, AAC (ADTS, MP4/M4A), ALAC, FLAC and
// Ogg Vorbis to stereo frames at sample_rate. Damaged packets are skipped; a file that ends early
// or cannot be read further keeps what was decoded before. Channels after the second are dropped.
std::expected<DecodedAudio, MediaError> decode_to_stereo(const std::filesystem::path& path,
                                                         std::uint32_t sample_rate);

// Receives the decoded frames at the asked rate as they become final: in order, each frame once,
// exactly the frames of the result, one call at a time (from the decoding thread or the thread
// converting beside it). A decode that fails may have handed some frames before it failed.
using FrameSink = std::function<void(std::span<const StereoFrame>)>;

// The same over bytes already in memory (for example the bytes that were just hashed). `name`
// stands for the path in messages and DecodedAudio::source_path, and its extension is the
// prober's hint. The bytes are read in place, not copied, and must outlive the call.
// `converters`: the threads that convert the rate beside the decoder (0: the decoder converts as
// it goes); the frames are the same however many there are.
std::expected<DecodedAudio, MediaError> decode_bytes_to_stereo(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               std::uint32_t sample_rate,
                                                               const FrameSink& frames_ready = {},
                                                               std::size_t converters = 1);

// Receives bytes of a file in file order.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// The same over an open regular file `fd` (left open), read where the demuxer asks rather than
// held whole: every byte of the file, to its end, is handed to `seen` once and in order, the bytes
// the demuxer passes over read after the decode. `read_failed` tells whether the file could not be
// read to its end; what was decoded before is kept as for a file that ends early.
std::expected<DecodedAudio, MediaError> decode_watched_file(int fd, std::string_view name,
                                                            std::uint32_t sample_rate,
                                                            const ByteSink& seen, bool& read_failed,
                                                            const FrameSink& frames_ready = {},
                                                            std::size_t converters = 1);

// Folds interleaved samples of `channels` channels (0 taken as 1) to stereo: a run of one sample s
// (mono, or a short last run) becomes (s, s); otherwise the first two samples of each run are
// kept and the rest dropped.
StereoFrames fold_to_stereo(std::span<const float> interleaved, std::size_t channels);

}  // namespace velkor::media
