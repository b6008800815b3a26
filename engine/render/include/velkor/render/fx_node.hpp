#pragma once
// The contract every insert effect implements, the nine effect kinds and the
// table of their parameter keys (slot, default, range, coefficient flag).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "velkor/render/fx_common.hpp"
#include "velkor/render/params.hpp"

namespace velkor::render {

// Order is the index used by every table (and matches the project's effect kinds).
enum class FxKindId : std::uint8_t {
    Eq = 0,
    Compressor = 1,
    Gate = 2,
    Delay = 3,
    Reverb = 4,
    Saturator = 5,
    Chorus = 6,
    Utility = 7,
    Limiter = 8,
};
inline constexpr std::size_t kFxKinds = 9;

struct FxParamSpec {
    std::string_view key;
    float def;
    float min;
    float max;
    bool coefficient;  // sets a filter/envelope coefficient: read once per block, never per frame
};

// The parameter table of a kind, in slot order.
std::span<const FxParamSpec> fx_param_table(FxKindId kind) noexcept;

// Wire name of a kind ("eq", "compressor", ...).
std::string_view fx_kind_name(FxKindId kind) noexcept;

// Position of `key` in the kind's table, or nothing ("bypass" has no slot).
std::optional<std::size_t> fx_param_index(FxKindId kind, std::string_view key) noexcept;

// A raw cell value made usable: NaN gives the key's default, anything else is
// clamped to the key's range. A slot beyond the table gives 0.
float fx_param_value(FxKindId kind, std::size_t slot, float raw) noexcept;

// Reads slot `slot` of an effect whose cells start at `base` (slot x 32).
inline float read_fx_param(const EngineParams& p, std::size_t base, FxKindId kind,
                           std::size_t slot) noexcept {
    return fx_param_value(kind, slot, p.fx_param(base + slot));
}

// Every effect processor. All operations run on the audio thread and never
// allocate, free, lock or block.
class FxNode {
  public:
    virtual ~FxNode() = default;
    // One stereo frame; `key` is the sidechain frame, or the input itself.
    virtual Frame2 process_frame(const Frame2& in, const Frame2& key) noexcept = 0;
    // Start of a block: reads the effect's cells from `base`, NaN as default,
    // clamps the rest, and sets targets (coefficient keys become coefficients).
    virtual void load_block_targets(const EngineParams& params, std::size_t base) noexcept = 0;
    // One per-frame key, already clamped; coefficient slots are ignored.
    virtual void set_frame_param(std::size_t slot, float value) noexcept = 0;
    // The delay the effect adds to the signal.
    virtual std::uint32_t latency_frames() const noexcept { return 0; }
    // The smallest linear gain applied since the last call; restarts at 1.0.
    virtual float take_block_meter() noexcept { return 1.0f; }
    // Clears the signal state and jumps every smoothed value to its target.
    virtual void reset() noexcept = 0;

  protected:
    FxNode() = default;
    FxNode(const FxNode&) = default;
    FxNode(FxNode&&) noexcept = default;
    FxNode& operator=(const FxNode&) = default;
    FxNode& operator=(FxNode&&) noexcept = default;
};

// process_frame over n frames in place, the key of frame j keys[j], silence
// when `silent_key`, else the input. Compiled beside an effect's own
// process_frame, the frame's work inlines into the loop.
template <class Fx>
inline void process_each_frame(Fx& fx, Frame2* io, std::size_t n, const Frame2* keys,
                               bool silent_key) noexcept {
    for (std::size_t j = 0; j < n; ++j) {
        const Frame2 in = io[j];
        const Frame2 key = keys ? keys[j] : (silent_key ? Frame2{0.0f, 0.0f} : in);
        io[j] = fx.process_frame(in, key);
    }
}

// A gain cached on the last dB value, so a repeating per-frame value costs no
// power computation. `floor_db`: at or below it the gain is 0.
struct DbCache {
    float db = 0.0f;
    float gain = 1.0f;
    float get(float new_db, float floor_db = -1e30f) noexcept {
        if (new_db != db) {
            db = new_db;
            gain = new_db <= floor_db ? 0.0f : db_to_gain(new_db);
        }
        return gain;
    }
};

}  // namespace velkor::render
