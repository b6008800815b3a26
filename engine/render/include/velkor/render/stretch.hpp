#pragma once
// Time-stretchers behind one interface: the program's own WSOLA stretcher and
// an adapter over the Rubber Band library. Both run on the control side (the
// warp cache), never on the audio thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "velkor/render/audio_buf.hpp"

namespace velkor::render {

inline constexpr double kMinStretch = 0.25;
inline constexpr double kMaxStretch = 4.0;

// True when |ratio - 1| < 0.0001, so the input is used unchanged (or when the
// ratio is not a number at all). 1.00005 is unity, 1.0001 is not; the session
// compiler uses the same test to decide whether a clip is warped.
[[nodiscard]] bool stretch_is_identity(double ratio) noexcept;

// Output length for n input frames: max(round(r x n), 1) with r clamped to
// 0.25..4, rounding half away from zero.
[[nodiscard]] std::uint64_t stretched_length(std::uint64_t n, double ratio) noexcept;

class Stretcher {
  public:
    virtual ~Stretcher() = default;
    [[nodiscard]] virtual std::string_view name() const noexcept = 0;
    [[nodiscard]] virtual std::vector<Frame2> stretch(std::span<const Frame2> frames,
                                                      double ratio) = 0;
};

// Waveform-similarity overlap-add: Hann-windowed segments placed where they
// best match what is already written, then level-matched to the input.
class WsolaStretcher final : public Stretcher {
  public:
    [[nodiscard]] std::string_view name() const noexcept override { return "wsola"; }
    [[nodiscard]] std::vector<Frame2> stretch(std::span<const Frame2> frames,
                                              double ratio) override;
};

// Rubber Band (R3 engine, offline, its default settings otherwise) for 2
// channels at the sample rate; its output is padded with silence or trimmed to
// the exact output length.
class RubberBandStretcher final : public Stretcher {
  public:
    explicit RubberBandStretcher(std::uint32_t sample_rate);
    ~RubberBandStretcher() override;
    [[nodiscard]] std::string_view name() const noexcept override { return "rubberband"; }
    [[nodiscard]] std::vector<Frame2> stretch(std::span<const Frame2> frames,
                                              double ratio) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// WSOLA above a ratio of 2.0, Rubber Band otherwise.
[[nodiscard]] std::unique_ptr<Stretcher> make_stretcher(double ratio, std::uint32_t sample_rate);

}  // namespace velkor::render
