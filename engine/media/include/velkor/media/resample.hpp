#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "velkor/media/audio.hpp"
#include "velkor/media/error.hpp"

namespace velkor::media {

// Fixed settings of the windowed-sinc converter.
inline constexpr std::size_t kSincLength = 128;        // taps, in input frames
inline constexpr std::size_t kSincOversampling = 256;  // table points per tap
inline constexpr double kSincCutoff = 0.95;            // of the lower Nyquist frequency
inline constexpr std::size_t kResampleChunk = 1024;    // input frames per converter call

// Frames out for n frames in: n * target / source rounded to the nearest frame, halves up.
// Requires source > 0.
std::size_t resampled_length(std::size_t n, std::uint32_t source_rate, std::uint32_t target_rate);

// The converter's own delay in output frames: floor(kSincLength * ratio / 2).
// Requires source > 0.
std::size_t resampler_delay(std::uint32_t source_rate, std::uint32_t target_rate);

// Converts a whole list of stereo frames from source_rate to target_rate. The converter's delay is
// cut away, so output frame j lies at input time j / ratio, and the result holds exactly
// resampled_length(n, source, target) frames. Errors are of the Decode case ("resampler init: ...",
// "resample: ...", "resample tail: ...", "resample flush: ..."); a rate of 0 is refused.
std::expected<StereoFrames, MediaError> resample_stereo_sinc(std::span<const StereoFrame> frames,
                                                             std::uint32_t source_rate,
                                                             std::uint32_t target_rate);

// The same conversion of frames that arrive in pieces of any size, giving what
// resample_stereo_sinc gives for all of them at once, bit for bit. Each output frame is made as
// soon as the input frames its window reaches have arrived, and only the input frames a later
// window still reaches are held.
class SincStream {
  public:
    // Refused as resample_stereo_sinc refuses the rates.
    static std::expected<SincStream, MediaError> open(std::uint32_t source_rate,
                                                      std::uint32_t target_rate);
    SincStream(SincStream&&) noexcept;
    SincStream& operator=(SincStream&&) noexcept;
    ~SincStream();

    // Takes input frames; the output frames they complete are appended to `out`.
    void push(std::span<const StereoFrame> in, StereoFrames& out);
    // No more input: appends the last output frames, up to resampled_length of all frames pushed.
    void finish(StereoFrames& out);
    std::uint64_t frames_in() const noexcept;

    // The same conversion split so that runs of output frames can be made on other threads:
    // `take` holds input frames, `cut` gives the next run of output frames they complete (with
    // `last`, every frame still to come) together with a copy of the input its windows reach, and
    // `convert` makes a run's frames into `out` (Run::frames() of them). Runs do not depend on each
    // other or on the stream, so they may be converted side by side; put in the order they were
    // cut, they are what push and finish give.
    struct Run {
        std::uint64_t first = 0, end = 0;  // output frames [first, end)
        std::uint64_t base = 0;            // the input frame input[0] is
        std::uint64_t n = 0;               // input frames from n on read as silence
        std::vector<float> input;          // interleaved stereo frames from base on
        std::size_t frames() const noexcept { return static_cast<std::size_t>(end - first); }
    };
    void take(std::span<const StereoFrame> in);
    // Fills `run` (its input's buffer is reused).
    void cut(bool last, Run& run);
    void convert(const Run& run, StereoFrame* out) const;

  private:
    SincStream();
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace velkor::media
