#pragma once
// Dynamics: compressor, gate, the true-peak detector and the look-ahead
// limiter (used by the limiter effect and by the master bus).
#include <array>
#include <cstdint>
#include <memory>

#include "velkor/render/fx_node.hpp"

namespace velkor::render {

class CompressorFx final : public FxNode {
  public:
    CompressorFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept;
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    float take_block_meter() noexcept override;
    void reset() noexcept override;
    float envelope() const noexcept { return env_; }

  private:
    float env_ = 0.0f;
    float ms_ = 0.0f;
    std::uint32_t sr_;
    LinearSmoother threshold_, ratio_, knee_, makeup_, mix_;
    DbCache makeup_db_;
    float attack_c_, release_c_, rms_c_;
    float meter_ = 1.0f;
    bool rms_ = false;
};

class GateFx final : public FxNode {
  public:
    GateFx(std::uint32_t sr, std::uint32_t declick_frames) noexcept;
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    float take_block_meter() noexcept override;
    void reset() noexcept override;
    float envelope() const noexcept { return env_; }
    float gain() const noexcept { return gain_; }

  private:
    float env_ = 0.0f;
    float ms_ = 0.0f;
    std::uint32_t sr_;
    float gain_ = 1.0f;
    std::uint32_t hold_count_ = 0;
    float threshold_ = 0.01f;
    float range_ = 0.0f;
    std::uint32_t hold_len_;
    float attack_c_, release_c_, env_release_c_, rms_c_;
    DbCache threshold_db_{-40.0f, 0.01f};
    DbCache range_db_{-96.0f, 0.0f};
    float meter_ = 1.0f;
    bool rms_ = false;
};

// 4x oversampled peak estimate: four polyphase branches of 12 taps from a
// 48-tap windowed sinc, each branch normalised to unity gain at DC.
class TruePeakDetector {
  public:
    TruePeakDetector() noexcept;
    float process_frame(const Frame2& x) noexcept;
    // The peaks of n consecutive frames, each as process_frame gives it, four
    // frames side by side in every operation.
    void process_run(const Frame2* x, std::size_t n, float* peaks) noexcept;
    void clear() noexcept;
    static const std::array<std::array<float, 12>, 4>& branches() noexcept;
    // process_run takes eight frames side by side where the CPU has AVX2, else four. Tests turn
    // the wide groups off to reach the narrow ones on such a machine too; nothing else does.
    static bool wide_groups() noexcept;
    static void set_wide_groups(bool on) noexcept;

  private:
    // Each channel's last 12 samples, written twice (at i and i + 12) so the
    // 12 newest always lie side by side.
    std::array<std::array<float, 24>, 2> hist_{};
    std::uint32_t pos_ = 0;
};

// Look-ahead brick-wall limiter driven by true peak; output delayed by 96 frames.
class Limiter {
  public:
    static constexpr std::uint32_t kLookahead = 96;
    static constexpr std::uint32_t kAvgTaps = 44;

    Limiter() noexcept;
    Frame2 process_frame(const Frame2& x, float ceiling, float release) noexcept;
    // n consecutive frames in place, as n process_frame calls give them.
    void process_run(Frame2* io, std::size_t n, float ceiling, float release) noexcept;
    void reset() noexcept;

    // Block readings kept for the caller: the smallest limiter gain and the
    // largest input and output true peaks since they were last cleared.
    float min_gain() const noexcept { return min_gain_; }
    float input_peak() const noexcept { return in_peak_; }
    float output_peak() const noexcept { return out_peak_; }
    void reset_min_gain() noexcept { min_gain_ = 1.0f; }
    void clear_input_peak() noexcept { in_peak_ = 0.0f; }
    void clear_output_peak() noexcept { out_peak_ = 0.0f; }

  private:
    // The gain of the frame whose input true peak is p, the line aside.
    float next_gain(float p, float ceiling, float release) noexcept;

    struct Entry {
        std::uint64_t frame;
        float gain;
    };
    std::array<Frame2, kLookahead> line_{};
    std::uint32_t line_pos_ = 0;
    std::array<Entry, 98> window_{};
    std::uint32_t head_ = 0, tail_ = 0;  // tail is one past the newest entry
    std::uint64_t counter_ = 0;
    std::array<float, kAvgTaps> avg1_{}, avg2_{};
    double sum1_ = 0.0, sum2_ = 0.0;
    std::uint32_t avg_pos_ = 0;
    float smoothed_ = 1.0f;
    float min_gain_ = 1.0f;
    TruePeakDetector in_detector_, out_detector_;
    float in_peak_ = 0.0f, out_peak_ = 0.0f;
};

class LimiterFx final : public FxNode {
  public:
    LimiterFx(std::uint32_t sr, std::uint32_t declick_frames);  // allocates the limiter
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept {
        limiter_->process_run(io, n, ceiling_, release_c_);
    }
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    std::uint32_t latency_frames() const noexcept override { return Limiter::kLookahead; }
    float take_block_meter() noexcept override;
    void reset() noexcept override;
    const Limiter& limiter() const noexcept { return *limiter_; }

  private:
    std::unique_ptr<Limiter> limiter_;
    std::uint32_t sr_;
    float ceiling_;
    DbCache ceiling_db_{-1.0f, 0.0f};
    float release_c_;
    float meter_ = 1.0f;
};

}  // namespace velkor::render
