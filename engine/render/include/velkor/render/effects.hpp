#pragma once
// Effect units: one of the nine effect kinds behind the FxNode contract, with
// a declicked bypass, plus the parameter-key lookups used by the graph build,
// the automation compiler and the host's mixer writes.
//
// Real-time rules: a unit is built (and its buffers sized) off the audio
// thread; every other operation, reset and take_state_from included, is safe
// on the audio thread: nothing there allocates, frees, locks or blocks.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "velkor/render/fx_delay.hpp"
#include "velkor/render/fx_dynamics.hpp"
#include "velkor/render/fx_eq.hpp"
#include "velkor/render/fx_node.hpp"
#include "velkor/render/params.hpp"

namespace velkor::render {

enum class FxKeyClass : std::uint8_t {
    PerFrame = 0,     // a key of some table, coefficient flag clear everywhere
    Coefficient = 1,  // read once per block ("band0Freq".."band3Q", "attack", "release")
    Bypass = 2,       // "bypass"
    Unknown = 3,      // no kind implements it
};

FxKeyClass fx_key_class(std::string_view key) noexcept;

// Mixer value into the parameter block. "bypass": the slot's flag becomes
// value >= 0.5 (true also when the slot is outside the table). A key of the
// kind's table: a finite value is stored unclamped in cell 32 x slot + index;
// true even when nothing was stored. Any other key: false, nothing changes.
bool set_fx_param_by_key(EngineParams& params, FxKindId kind, std::size_t slot,
                         std::string_view key, float value) noexcept;

class FxUnit {
  public:
    // Builds the kind at its defaults and sizes all of its buffers. Not for the
    // audio thread.
    FxUnit(FxKindId kind, std::uint32_t sample_rate, std::uint32_t declick_frames);

    FxKindId kind() const noexcept { return kind_; }
    std::uint32_t sample_rate() const noexcept { return sr_; }

    // The effect alone, without bypass.
    Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept;
    // Chain use: the bypass mix moves toward its target by one step, then the
    // processed frame is blended with the input (0 processed, 1 dry).
    Frame2 run_frame(const Frame2& in, const Frame2& key) noexcept;

    // run_frame over consecutive frames in place, with the kind resolved once.
    // `before(j, effect)` runs ahead of frame j (per-frame parameters); the key
    // of frame j is keys[j], silence when `silent_key`, else the input.
    template <class Before>
    void run_frames(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key,
                    Before&& before) noexcept {
        std::visit([&](auto& s) { frames_of(s, io, n, keys, silent_key, before); }, state_);
    }
    // run_frames without per-frame parameters. While the bypass stands at 0 an
    // effect with a run form takes all n frames at once, with the same result.
    void run_block(Frame2* io, std::size_t n, const Frame2* keys, bool silent_key) noexcept {
        std::visit(
            [&](auto& s) {
                if constexpr (requires { s.process_run(io, n, keys, silent_key); }) {
                    if (bypass_mix_ == 0.0f && bypass_target_ == 0.0f) {
                        s.process_run(io, n, keys, silent_key);
                        return;
                    }
                }
                frames_of(s, io, n, keys, silent_key, [](std::size_t, auto&) {});
            },
            state_);
    }

    // Block start: bypass target (1.0 or 0.0) and the effect's own targets.
    void load_block_targets(const EngineParams& params, std::size_t base, float bypass) noexcept;
    void load_block_targets(const EngineParams& params, std::size_t base) noexcept;
    void set_frame_param(std::size_t slot, float value) noexcept;
    std::uint32_t latency_frames() const noexcept;
    float take_block_meter() noexcept;
    void reset() noexcept;

    void set_bypass_target(float target) noexcept { bypass_target_ = target; }
    void snap_bypass() noexcept { bypass_mix_ = bypass_target_; }
    float bypass_mix() const noexcept { return bypass_mix_; }
    float bypass_target() const noexcept { return bypass_target_; }

    // Hand-over when a rebuilt session replaces the one that plays: this unit
    // takes the running state (delay lines, reverb rings, envelopes, filter
    // states, look-ahead buffers, smoothed values, bypass mix) of the old unit
    // with the same identity. Buffers are swapped, never copied or allocated,
    // so the old unit ends up with this unit's fresh state and is freed later
    // with its session, off the audio thread. Works only for the same kind,
    // sample rate and declick length; returns false and changes nothing
    // otherwise. Call it before the new session's load_block_targets, which
    // then moves the taken state toward the new parameters without a jump.
    bool take_state_from(FxUnit& old) noexcept;

    FxNode& node() noexcept;
    template <class T>
    T* as() noexcept {
        return std::get_if<T>(&state_);
    }

  private:
    template <class S, class Before>
    void frames_of(S& s, Frame2* io, std::size_t n, const Frame2* keys, bool silent_key,
                   Before&& before) noexcept {
        for (std::size_t j = 0; j < n; ++j) {
            before(j, s);
            const Frame2 in = io[j];
            const Frame2 key = keys ? keys[j] : (silent_key ? Frame2{0.0f, 0.0f} : in);
            bypass_mix_ = LinearSmoother::step_toward(bypass_mix_, bypass_target_, bypass_step_);
            const Frame2 out = s.process_frame(in, key);
            const float b = bypass_mix_;
            if (b == 0.0f)
                io[j] = out;
            else if (b == 1.0f)
                io[j] = in;
            else
                io[j] = {b * in[0] + (1.0f - b) * out[0], b * in[1] + (1.0f - b) * out[1]};
        }
    }

    using State = std::variant<EqFx, CompressorFx, GateFx, DelayFx, ReverbFx, SaturatorFx, ChorusFx,
                               UtilityFx, LimiterFx>;
    static State make_state(FxKindId kind, std::uint32_t sr, std::uint32_t declick);

    State state_;
    float bypass_mix_ = 0.0f;
    float bypass_step_;
    float bypass_target_ = 0.0f;
    FxKindId kind_;
    std::uint32_t sr_;
    std::uint32_t declick_;
};

}  // namespace velkor::render
