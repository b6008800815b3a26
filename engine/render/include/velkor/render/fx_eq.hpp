#pragma once
// The four-band equaliser (also every track's channel EQ), the tanh saturator
// and the utility (gain, balance pan, stereo width, polarity).
#include <array>
#include <cstddef>
#include <cstdint>

#include "velkor/render/fx_node.hpp"

namespace velkor::render {

enum class EqBandType : std::uint8_t { LowShelf, Peaking, HighShelf };

struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // divided by a0
    bool operator==(const Biquad&) const = default;
};

// Cookbook design with one alpha for all three types; frequency raised to
// 10 Hz and limited to 0.45 x sr, Q clamped to [0.05, 10].
Biquad eq_design(EqBandType type, double sr, double freq, double gain_db, double q) noexcept;

// The frequency a design actually uses: max(10, freq) limited to 0.45 x sr.
double eq_design_freq(double sr, double freq) noexcept;

class EqBank {
  public:
    struct Band {
        EqBandValue applied{};
        float s[2][2] = {{0, 0}, {0, 0}};  // per channel: s1, s2
        Biquad cur, start, end;
        float pos = 1.0f;   // coefficient ramp position, 1 = finished
        float step = 1.0f;  // per frame
        EqBandType type = EqBandType::Peaking;
        bool flat = true;
    };

    EqBank(std::uint32_t sr, std::uint32_t ramp_frames) noexcept;

    // Bands above 3 are ignored.
    void retarget_band(std::size_t band, std::uint32_t sr, float freq, float gain_db,
                       float q) noexcept;
    // Once per block after retargeting: flushes tiny states and settles the
    // bank once every band is flat, finished and silent.
    void block_maintenance() noexcept;
    Frame2 process_frame(const Frame2& in) noexcept;
    // n consecutive frames in place, as n process_frame calls give them.
    void process_run(Frame2* io, std::size_t n) noexcept;
    // Zero state, every ramp finished at its target; targets are kept.
    void clear() noexcept;

    bool settled() const noexcept { return settled_; }
    const Band& band(std::size_t i) const noexcept { return bands_[i]; }

  private:
    std::array<Band, kEqBands> bands_;
    bool settled_ = true;
};

class EqFx final : public FxNode {
  public:
    EqFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept;
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t, float) noexcept override {}
    void reset() noexcept override;
    const EqBank& bank() const noexcept { return bank_; }

  private:
    std::uint32_t sr_;
    EqBank bank_;
};

class SaturatorFx final : public FxNode {
  public:
    SaturatorFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept;
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    void reset() noexcept override;

  private:
    LinearSmoother drive_, gain_, mix_;
    DbCache drive_db_, gain_db_;
};

class UtilityFx final : public FxNode {
  public:
    UtilityFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept;
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    void reset() noexcept override;

  private:
    LinearSmoother gain_, pan_, width_, polarity_;
    DbCache gain_db_;
    float pan_seen_ = 0.0f;
    Frame2 pan_gains_{1.0f, 1.0f};
};

}  // namespace velkor::render
