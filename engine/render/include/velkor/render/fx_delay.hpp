#pragma once
// Time-based effects: the ping-pong delay bus and its effect, the comb and
// all-pass reverb bus and its effect, the two-voice chorus, and the fixed
// compensation delay of routing edges. Every buffer is sized at construction
// from the sample rate; processing and reset only touch it in place.
#include <cstdint>
#include <vector>

#include "velkor/render/fx_node.hpp"

namespace velkor::render {

class DelayBus {
  public:
    // Lines of 2 x sr frames (16 below 9 Hz); the tap is 1 for 0 frames, else
    // min(frames, len - 1).
    DelayBus(std::uint32_t sr, std::uint32_t delay_frames, std::uint32_t ramp_frames);
    Frame2 process_frame(const Frame2& in, std::uint32_t delay_frames, float feedback,
                         float tone) noexcept;
    // n consecutive frames, as n process_frame calls give them; `out` may be `in`.
    void process_run(const Frame2* in, Frame2* out, std::size_t n, std::uint32_t delay_frames,
                     float feedback, float tone) noexcept;
    // Silent lines and filters, the tap settled at `delay_frames`, feedback and
    // tone at the given values. Touches the buffers in place.
    void reset(std::uint32_t delay_frames, float feedback, float tone) noexcept;
    // n frames of silent input while the lines and filters have only ever
    // held silence: the output is silence and the state (write position, tap
    // fade, smoothers) moves on as n processed frames would move it. False,
    // and nothing done, when the bus may hold sound.
    bool skip_silence(std::size_t n, std::uint32_t delay_frames, float feedback,
                      float tone) noexcept;

    std::uint32_t length() const noexcept { return len_; }
    std::uint32_t current_delay() const noexcept { return cur_; }
    std::uint32_t previous_delay() const noexcept { return prev_; }
    float crossfade() const noexcept { return xfade_; }

  private:
    std::uint32_t clamp_tap(std::uint32_t frames) const noexcept;

    std::vector<float> left_, right_;
    std::uint32_t len_;
    std::uint32_t write_ = 0;
    std::uint32_t cur_, prev_;
    float xfade_ = 1.0f, xfade_step_;
    LinearSmoother feedback_, tone_;
    float lp_l_ = 0.0f, lp_r_ = 0.0f;
    bool silent_ = true;  // nothing but silence has entered since the last reset
};

class DelayFx final : public FxNode {
  public:
    DelayFx(std::uint32_t sr, std::uint32_t declick_frames);
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    void reset() noexcept override;

    // Delay time in frames for a time in ms, clamped to the key's 1..2000 ms
    // range first: max(1, floor(ms * 0.001 * sr)).
    static std::uint32_t time_to_frames(float ms, std::uint32_t sr) noexcept;
    std::uint32_t delay_target() const noexcept { return delay_target_; }
    const DelayBus& bus() const noexcept { return bus_; }

  private:
    DelayBus bus_;
    LinearSmoother mix_;
    std::uint32_t sr_;
    std::uint32_t delay_target_;
    float feedback_ = 0.35f, tone_ = 0.4f;
};

class ReverbBus {
  public:
    ReverbBus(std::uint32_t sr, std::uint32_t ramp_frames);
    Frame2 process_frame(const Frame2& in, float damping, float size) noexcept;
    // n consecutive frames, as n process_frame calls give them, a channel's
    // four combs side by side and the all-passes across frames; `out` may be
    // `in`.
    void process_run(const Frame2* in, Frame2* out, std::size_t n, float damping,
                     float size) noexcept;
    // Silent lines and filters, damping and size at the given values.
    void reset(float damping, float size) noexcept;
    // As DelayBus::skip_silence.
    bool skip_silence(std::size_t n, float damping, float size) noexcept;

    // Comb lengths (channel, index 0..3) and all-pass lengths (channel, 0..1).
    std::uint32_t comb_length(int ch, int i) const noexcept { return lines_[ch][i].len; }
    std::uint32_t allpass_length(int ch, int i) const noexcept { return lines_[ch][4 + i].len; }

  private:
    struct Line {
        std::uint32_t offset = 0, len = 1, pos = 0;
    };
    float& at(Line& l) noexcept { return buf_[l.offset + l.pos]; }

    std::vector<float> buf_;  // every ring of both channels, back to back
    Line lines_[2][6];        // four combs, then two all-passes
    float lp_[2][4] = {};
    LinearSmoother damping_, size_;
    bool silent_ = true;  // nothing but silence has entered since the last reset
};

class ReverbFx final : public FxNode {
  public:
    ReverbFx(std::uint32_t sr, std::uint32_t declick_frames);
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2*, bool) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    void reset() noexcept override;
    const ReverbBus& bus() const noexcept { return bus_; }

  private:
    ReverbBus bus_;
    LinearSmoother mix_;
    float damping_ = 0.35f, size_ = 0.84f;
};

class ChorusFx final : public FxNode {
  public:
    ChorusFx(std::uint32_t sr, std::uint32_t declick_frames);
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept override;
    void process_run(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept override;
    void set_frame_param(std::size_t slot, float value) noexcept override;
    void reset() noexcept override;
    std::uint32_t length() const noexcept { return len_; }

  private:
    std::vector<float> left_, right_;
    std::uint32_t len_;
    std::uint32_t write_ = 0;
    LinearSmoother rate_, depth_, mix_;
    float sr_;
    double phase_ = 0.0;
    float spread_ = 0.25f;
};

// Fixed delay of n stereo frames; n = 0 passes frames through.
class CompDelay {
  public:
    explicit CompDelay(std::uint32_t frames);
    Frame2 process(const Frame2& in) noexcept;
    // n consecutive frames in place, as n process calls give them.
    void process_run(Frame2* io, std::size_t n) noexcept;
    // process_run over a copy of n frames of `in`, added into `dst` (which is not `in`), in one
    // pass.
    void add_run(const Frame2* in, Frame2* dst, std::size_t n) noexcept;
    std::uint32_t length() const noexcept { return static_cast<std::uint32_t>(ring_.size()); }
    // Takes over the running ring of an older line of the same length (swap,
    // no allocation); false and nothing changed otherwise.
    bool take_state_from(CompDelay& old) noexcept;

  private:
    std::vector<Frame2> ring_;
    std::uint32_t pos_ = 0;
};

}  // namespace velkor::render
