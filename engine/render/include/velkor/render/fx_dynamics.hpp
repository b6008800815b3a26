#pragma once
// Dynamics: compressor, gate, the true-peak detector and the look-ahead
// limiter (used by the limiter effect and by the master bus).
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "velkor/render/fx_node.hpp"

namespace velkor::render {

// db_to_gain of n values, gain[i] = db_to_gain(db[i]) to the bit: the same double operations in
// vector lanes, four values side by side (eight where the CPU has AVX2), and the scalar form for
// any value whose lane leaves the table's range or lands inside its rounding guard band.
void db_to_gain_run(const float* db, float* gain, std::size_t n) noexcept;
// Whether db_to_gain_run takes eight values at a time. Tests turn the wide groups off to reach the
// narrow ones on an AVX2 machine too; nothing else does.
bool db_to_gain_wide() noexcept;
void set_db_to_gain_wide(bool on) noexcept;

// ms_to_coef(ms, sr) kept with the time it was worked out for: a block whose attack or release
// has not moved costs no exp.
struct CoefCache {
    float ms = std::numeric_limits<float>::quiet_NaN();  // nothing worked out yet
    float coef = 0.0f;
    float get(float new_ms, std::uint32_t sr) noexcept {
        if (!(new_ms == ms)) {
            ms = new_ms;
            coef = ms_to_coef(new_ms, sr);
        }
        return coef;
    }
};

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
    // The gain curve for threshold, ratio and knee standing still, with what depends on them
    // alone worked out once (fx_dynamics.cpp); the run form keeps the last one it used.
    struct Curve {
        float threshold = 0.0f, ratio = 0.0f, knee = 0.0f;
        float slope = 0.0f, half = 0.0f, twice = 0.0f;
        float quiet_below = 0.0f;
        bool valid = false;
        void set(float threshold, float ratio, float knee) noexcept;
        bool holds(float thr, float rat, float kn) const noexcept {
            return valid && thr == threshold && rat == ratio && kn == knee;
        }
        float gain_db(float env) const noexcept;
    };

    float env_ = 0.0f;
    float ms_ = 0.0f;
    std::uint32_t sr_;
    LinearSmoother threshold_, ratio_, knee_, makeup_, mix_;
    DbCache makeup_db_;
    float attack_c_, release_c_, rms_c_;
    CoefCache attack_coef_, release_coef_;
    float meter_ = 1.0f;
    bool rms_ = false;
    Curve curve_;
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
    CoefCache attack_coef_, release_coef_;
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
    // The history as process_run over the same frames leaves it, with no peaks worked out.
    void push(const Frame2* x, std::size_t n) noexcept;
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
    // largest input and output true peaks since they were last cleared. The
    // output's is taken only once asked for (before the first frame, or
    // before a reset), as no meter of the engine reads it: its detector is
    // as costly as the input's, which the gain needs.
    void measure_output_peak(bool on) noexcept { measure_out_ = on; }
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
    // The input peak of each frame in the line. While the gain stands at exactly 1 the output
    // is the line's frames themselves, so the output detector would give the peaks they had
    // at the input: a run takes them from here. unity_run_ counts the last frames (up to 12,
    // the detector's reach) whose gain was 1.
    std::array<float, kLookahead> line_peaks_{};
    std::uint32_t unity_run_ = 0;
    bool measure_out_ = false;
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
    void measure_output_peak(bool on) noexcept { limiter_->measure_output_peak(on); }

  private:
    std::unique_ptr<Limiter> limiter_;
    std::uint32_t sr_;
    float ceiling_;
    DbCache ceiling_db_{-1.0f, 0.0f};
    float release_c_;
    CoefCache release_coef_;
    float meter_ = 1.0f;
};

}  // namespace velkor::render
