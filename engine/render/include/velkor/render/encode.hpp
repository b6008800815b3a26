#pragma once
// Export deliverables of a bounce: a 24-bit integer WAV, AAC in an M4A file,
// and the optional normalisation to an integrated-loudness target that runs
// before either. Every writer failure is one text naming the step and the
// path; a writer never leaves a partial file at the path and never removes
// the file that was there before it has a complete replacement.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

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

// 2-channel 24-bit PCM WAV with the extensible format chunk; samples clamped
// to -1..1, times 8388607, rounded half away from zero. Creates missing
// folders. Errors: "mkdir {}: {}", "create {}: {}", "write {}: {}",
// "finalize {}: {}"; a file beyond the 4 GiB RIFF limit is refused up front.
std::expected<void, std::string> write_wav_i24(const std::filesystem::path& path,
                                               std::span<const Frame2> frames,
                                               std::uint32_t sample_rate);

// 2-channel AAC (FFmpeg's native encoder, 1024 frames per packet, at
// `bit_rate` bit/s, or the encoder's default for 0) in an M4A file at the render's rate, with the
// encoder's priming and final padding described by the edit list so that decoders give back exactly
// the frames given. Errors: "mkdir {}: {}", "ExtAudioFileCreateWithURL failed ({})", "ExtAudioFile
// set client format failed ({})", "ExtAudioFileWrite failed ({})" (FFmpeg's error text in the
// parentheses), "finalize {}: {}".
std::expected<void, std::string> encode_aac_m4a(const std::filesystem::path& path,
                                                std::span<const Frame2> frames,
                                                std::uint32_t sample_rate,
                                                std::int64_t bit_rate = 0);

}  // namespace velkor::render
