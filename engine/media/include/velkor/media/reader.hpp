#pragma once
// A file read a piece at a time in its own rate and channels, with seeking: what a player pulls
// from while it plays, holding only the piece in hand, never the whole song.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

#include "velkor/media/error.hpp"

namespace velkor::media {

struct AudioFileInfo {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;  // as the track declares it (at least one)
    double duration = 0;         // seconds, as the container states it; 0 when it states none
};

// Opens and refuses files as decode_to_stereo does. One thread at a time.
class AudioFileReader {
  public:
    static std::expected<std::unique_ptr<AudioFileReader>, MediaError> open(
        const std::filesystem::path& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFileInfo& info() const;
    // The file's length in frames as the stream states it (its frame count, else its duration at
    // its rate); 0 when it states none. Reading may end sooner, in a truncated file.
    std::uint64_t length_frames() const;
    // Up to `frames` interleaved float frames of info().channels samples into `out`; how many
    // came, 0 at the end. Damaged packets are skipped; a file that cannot be read further ends.
    std::expected<std::size_t, MediaError> read(float* out, std::size_t frames);
    // The same frames as read(), one buffer per channel: `channels[c]` receives up to `frames`
    // samples of channel c; info().channels buffers are given.
    std::expected<std::size_t, MediaError> read_planar(float* const* channels, std::size_t frames);
    // The next read starts at `frame` (from the start of the file); past the end it reads nothing.
    std::expected<void, MediaError> seek(std::uint64_t frame);
    // The frame the next read starts at.
    std::uint64_t position() const;

  private:
    struct State;
    explicit AudioFileReader(std::unique_ptr<State> state);
    // Hands the next decoded frames, up to `frames`, to take(interleaved, first frame, count).
    template <class Take>
    std::expected<std::size_t, MediaError> pull(std::size_t frames, Take&& take);
    std::unique_ptr<State> state_;
};

}  // namespace velkor::media
