#pragma once
// Export deliverables of a bounce: the optional normalisation to an
// integrated-loudness target that runs before the file is written by one of
// file_writers.hpp's writers (a 24-bit integer WAV or AAC in an M4A file).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "velkor/render/file_writers.hpp"
#include "velkor/render/final_frames.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::render {

enum class LoudnessTarget : std::uint8_t { None, Streaming, Club, Broadcast };

// Trims white space and ignores ASCII case: "streaming" or "stream", "club",
// "broadcast"; anything else is None.
LoudnessTarget loudness_target_from_wire(std::string_view text);
// "none", "streaming", "club", "broadcast".
std::string_view loudness_target_wire(LoudnessTarget target);
// Integrated loudness goal in LUFS (not finite for None).
float loudness_target_lufs(LoudnessTarget target);

struct LoudnessReport {
    float before = 0.0f;  // LUFS of the input
    float gain = 0.0f;    // dB applied in total
    float after = 0.0f;   // LUFS of the frames as they leave (clipped if `clipped`)
    float peak = 0.0f;    // dBFS of the largest absolute sample as they leave
    LoudnessTarget target = LoudnessTarget::None;
    // The gain pushed samples beyond full scale; they were clipped to +-1 (as
    // every writer would store them) and `after` and `peak` are those of the
    // clipped frames, so they describe the file that gets written.
    bool clipped = false;
    std::uint64_t clipped_samples = 0;
};

// Changes the frames in place: gain (goal - loudness) dB, once more if the
// result is more than 0.1 LU off, then a clip to +-1 if any sample went over.
// Silence, or no target, leaves the frames alone. Never fails.
LoudnessReport normalize_to_target(std::span<Frame2> frames, std::uint32_t sample_rate,
                                   LoudnessTarget target);
// Lets a caller read the frames on another thread while they are measured
// after a gain, to write the file they become (the clip to full scale at the
// end changes no sample that a writer's own clamp would not): `gained` after
// each gain, `settled` before the frames change again (another gain, the
// clip), by when the caller must be done reading them.
struct GainWatch {
    std::function<void(std::span<const Frame2>)> gained;
    std::function<void()> settled;
};

// The same with the frames' integrated loudness already measured (`before`,
// integrated_lufs of them, as a LoudnessFollower gives it during the render).
// Without a target or with silence no gain is made and `watch` is not called.
LoudnessReport normalize_measured(std::span<Frame2> frames, std::uint32_t sample_rate,
                                  LoudnessTarget target, float before, const GainWatch& watch = {});

// write_wav_i24 of frames a render is still writing, on a thread of its own
// ("velkor-wav-out") that converts and writes each stretch once it is final,
// so that the file is done soon after the render's last block. The bytes are
// write_wav_i24's of the finished frames; a follower dropped before result()
// leaves no file.
class WavI24Follower {
  public:
    // Follows `frames` (which must outlive the follower); none is final yet.
    WavI24Follower(std::filesystem::path path, std::span<const Frame2> frames,
                   std::uint32_t sample_rate);
    ~WavI24Follower();
    WavI24Follower(const WavI24Follower&) = delete;
    WavI24Follower& operator=(const WavI24Follower&) = delete;

    // The first `frames` frames are final. Never blocks.
    void advance(std::uint64_t frames) noexcept;
    // Waits until the file is written; write_wav_i24's errors. Once only.
    [[nodiscard]] std::expected<void, std::string> result();

  private:
    std::filesystem::path path_;
    std::span<const Frame2> frames_;
    std::expected<void, std::string> written_;
    FrameFollower follower_;
};

}  // namespace velkor::render
