#pragma once
// The render side's audio file writers: 2-channel 32-bit float or 24-bit WAV,
// and AAC in an M4A. A library of their own, apart from the render archive, so
// that the application can write files without linking the archive's
// replacement of operator new (the audio thread's allocation guard).
//
// Each writer puts its bytes in a temporary file beside the path that replaces
// the path only when complete: it never leaves a partial file at the path and
// never removes the file that was there before it has a whole replacement.
// Every failure is one text naming the step and the path.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "velkor/render/frame.hpp"

namespace velkor::render {

// Length of the header write_wav_f32 writes before the samples.
inline constexpr std::size_t kWavF32HeaderBytes = 68;

// Writes a 2-channel 32-bit float WAV (extensible header, no other chunks). A
// file whose RIFF size would not fit in 32 bits is refused before anything is
// written. Errors: "create {}: {}", "write {}: {}", "finalize {}: {}".
std::expected<void, std::string> write_wav_f32(const std::filesystem::path& path,
                                               std::span<const Frame2> frames,
                                               std::uint32_t sample_rate);

// A 2-channel 32-bit float WAV written as its frames come, before its name is known: the bytes
// write_wav_f32 writes for the same frames, in a temporary file in the destination's folder that
// becomes the file only at commit() (and is removed when the stream goes without one).
class WavF32Stream {
  public:
    WavF32Stream();
    ~WavF32Stream();
    WavF32Stream(const WavF32Stream&) = delete;
    WavF32Stream& operator=(const WavF32Stream&) = delete;

    // Starts the temporary file in `folder`. Error: "create {}: {}".
    std::expected<void, std::string> open(const std::filesystem::path& folder,
                                          std::uint32_t sample_rate);
    // Appends frames. Errors: "write {}: {}", also for frames past the 4 GiB size limit.
    std::expected<void, std::string> write(std::span<const Frame2> frames);
    // Completes the header, syncs and renames the file to `path`, in the folder given to open().
    // Error: "finalize {}: {}".
    std::expected<void, std::string> commit(const std::filesystem::path& path);

    [[nodiscard]] std::uint64_t frames() const noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// 2-channel 24-bit PCM WAV with the extensible format chunk; samples clamped
// to -1..1, times 8388607, rounded half away from zero. Creates missing
// folders. Errors: "mkdir {}: {}", "create {}: {}", "write {}: {}",
// "finalize {}: {}"; a file beyond the 4 GiB RIFF limit is refused up front.
std::expected<void, std::string> write_wav_i24(const std::filesystem::path& path,
                                               std::span<const Frame2> frames,
                                               std::uint32_t sample_rate);
// The same bytes, written while a render still makes the frames: each
// stretch once `final(to)` has returned true for frames [0, to) (it may wait
// for them); false from it leaves no file and fails with "write {}: the
// frames ended early".
std::expected<void, std::string> write_wav_i24_as_final(
    const std::filesystem::path& path, std::span<const Frame2> frames, std::uint32_t sample_rate,
    const std::function<bool(std::uint64_t to)>& final);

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
