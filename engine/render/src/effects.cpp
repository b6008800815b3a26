/*
 * Holds the parameter tables of the built-in effects and the unit that runs one effect of a chosen
 * kind. Control values enter by key: the table gives the key's index, the index picks a cell in
 * EngineParams, and a unit later hands those parameters to its effect through load_block_targets.
 * Audio goes through run_frame, which runs the effect and crossfades it with the dry input for
 * bypass. The effect itself sits in a variant, so most FxUnit methods just visit the active
 * alternative.
 */
#include "velkor/render/effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace velkor::render {
namespace {

// Each row gives key, default, minimum, maximum and the coefficient flag that fx_key_class reads.
// A row's position is also its parameter index, and therefore its cell offset in EngineParams, so
// reordering rows changes which cell a key writes to.
constexpr FxParamSpec kEq[] = {
    {"band0Freq", 80, 20, 20000, true},   {"band0Gain", 0, -24, 24, true},
    {"band0Q", 0.71f, 0.05f, 10, true},   {"band1Freq", 400, 20, 20000, true},
    {"band1Gain", 0, -24, 24, true},      {"band1Q", 0.71f, 0.05f, 10, true},
    {"band2Freq", 2500, 20, 20000, true}, {"band2Gain", 0, -24, 24, true},
    {"band2Q", 0.71f, 0.05f, 10, true},   {"band3Freq", 8000, 20, 20000, true},
    {"band3Gain", 0, -24, 24, true},      {"band3Q", 0.71f, 0.05f, 10, true},
};
constexpr FxParamSpec kCompressor[] = {
    {"threshold", -12, -60, 0, false}, {"ratio", 4, 1, 20, false},
    {"knee", 0, 0, 24, false},         {"attack", 10, 0, 200, true},
    {"release", 100, 1, 2000, true},   {"makeup", 0, -24, 24, false},
    {"mix", 1, 0, 1, false},           {"detector", 0, 0, 1, false},
};
constexpr FxParamSpec kGate[] = {
    {"threshold", -40, -96, 0, false}, {"attack", 1, 0, 200, true},   {"hold", 10, 0, 2000, false},
    {"release", 100, 1, 2000, true},   {"range", -96, -96, 0, false}, {"detector", 0, 0, 1, false},
};
constexpr FxParamSpec kDelay[] = {
    {"time", 375, 1, 2000, false},
    {"feedback", 0.35f, 0, 0.95f, false},
    {"tone", 0.4f, 0, 0.99f, false},
    {"mix", 0.35f, 0, 1, false},
};
constexpr FxParamSpec kReverb[] = {
    {"damping", 0.35f, 0, 0.99f, false},
    {"size", 0.84f, 0, 0.98f, false},
    {"mix", 0.3f, 0, 1, false},
};
constexpr FxParamSpec kSaturator[] = {
    {"drive", 0, -24, 36, false},
    {"mix", 1, 0, 1, false},
    {"gain", 0, -24, 24, false},
};
constexpr FxParamSpec kChorus[] = {
    {"rate", 0.8f, 0.01f, 20, false},
    {"depth", 3, 0, 9, false},
    {"mix", 0.5f, 0, 1, false},
    {"spread", 0.25f, 0, 1, false},
};
constexpr FxParamSpec kUtility[] = {
    {"gain", 0, -96, 24, false},
    {"pan", 0, -1, 1, false},
    {"width", 1, 0, 2, false},
    {"polarity", 0, 0, 1, false},
};
constexpr FxParamSpec kLimiter[] = {
    {"ceiling", -1, -24, 0, false},
    {"release", 50, 1, 1000, true},
};

// Indexed by the numeric value of FxKindId, as is kNames, so both arrays have to follow the order
// of that enum.
constexpr std::array<std::span<const FxParamSpec>, kFxKinds> kTables{
    std::span<const FxParamSpec>(kEq),      std::span<const FxParamSpec>(kCompressor),
    std::span<const FxParamSpec>(kGate),    std::span<const FxParamSpec>(kDelay),
    std::span<const FxParamSpec>(kReverb),  std::span<const FxParamSpec>(kSaturator),
    std::span<const FxParamSpec>(kChorus),  std::span<const FxParamSpec>(kUtility),
    std::span<const FxParamSpec>(kLimiter),
};

constexpr std::array<std::string_view, kFxKinds> kNames{
    "eq", "compressor", "gate", "delay", "reverb", "saturator", "chorus", "utility", "limiter"};

constexpr std::string_view kBypassKey = "bypass";

}  // namespace

std::span<const FxParamSpec> fx_param_table(FxKindId kind) noexcept {
    const auto i = static_cast<std::size_t>(kind);
    return i < kFxKinds ? kTables[i] : std::span<const FxParamSpec>{};
}

std::string_view fx_kind_name(FxKindId kind) noexcept {
    const auto i = static_cast<std::size_t>(kind);
    return i < kFxKinds ? kNames[i] : std::string_view{};
}

std::optional<std::size_t> fx_param_index(FxKindId kind, std::string_view key) noexcept {
    const auto table = fx_param_table(kind);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key) return i;
    return std::nullopt;
}

float fx_param_value(FxKindId kind, std::size_t slot, float raw) noexcept {
    const auto table = fx_param_table(kind);
    if (slot >= table.size()) return 0.0f;
    const FxParamSpec& s = table[slot];
    // NaN has to be caught before the clamp, because its comparisons are all false and std::clamp
    // would return it unchanged. Infinities need no such test and land on the minimum or maximum.
    if (std::isnan(raw)) return s.def;
    return std::clamp(raw, s.min, s.max);
}

// Classifies a key without knowing the effect kind, so it searches all tables. One coefficient row
// settles the answer at once, while a per-frame match only counts after no table has flagged the
// key: "release" gives Coefficient, "mix" gives PerFrame.
FxKeyClass fx_key_class(std::string_view key) noexcept {
    if (key == kBypassKey) return FxKeyClass::Bypass;
    bool found = false;
    for (const auto& table : kTables) {
        for (const auto& s : table) {
            if (s.key != key) continue;
            if (s.coefficient) return FxKeyClass::Coefficient;
            found = true;
        }
    }
    return found ? FxKeyClass::PerFrame : FxKeyClass::Unknown;
}

// Returns whether the key is known for this kind, not whether anything was stored: a non-finite
// value or a slot past kMaxFxSlots is dropped and still yields true. Here slot is the effect's
// place, and the table index picks the cell within it, so "ratio" on a compressor in slot 2 goes
// to cell 2 * kFxCellsPerSlot + 1. The value is stored without clamping; fx_param_value does that.
bool set_fx_param_by_key(EngineParams& params, FxKindId kind, std::size_t slot,
                         std::string_view key, float value) noexcept {
    if (key == kBypassKey) {
        params.set_fx_bypass(slot, value >= 0.5f);  // ignored beyond the table
        return true;
    }
    const auto index = fx_param_index(kind, key);
    if (!index) return false;
    if (std::isfinite(value) && slot < kMaxFxSlots)
        params.set_fx_param(slot * kFxCellsPerSlot + *index, value);
    return true;
}

// ---- FxUnit -------------------------------------------------------------------

FxUnit::State FxUnit::make_state(FxKindId kind, std::uint32_t sr, std::uint32_t d) {
    switch (kind) {
        case FxKindId::Eq:
            return State(std::in_place_type<EqFx>, sr, d);
        case FxKindId::Compressor:
            return State(std::in_place_type<CompressorFx>, sr, d);
        case FxKindId::Gate:
            return State(std::in_place_type<GateFx>, sr, d);
        case FxKindId::Delay:
            return State(std::in_place_type<DelayFx>, sr, d);
        case FxKindId::Reverb:
            return State(std::in_place_type<ReverbFx>, sr, d);
        case FxKindId::Saturator:
            return State(std::in_place_type<SaturatorFx>, sr, d);
        case FxKindId::Chorus:
            return State(std::in_place_type<ChorusFx>, sr, d);
        case FxKindId::Utility:
            return State(std::in_place_type<UtilityFx>, sr, d);
        case FxKindId::Limiter:
        default:
            return State(std::in_place_type<LimiterFx>, sr, d);
    }
}

// An out-of-range kind becomes Limiter in kind_ as well as in make_state, which keeps the tag and
// the active alternative in agreement. The max with 1 avoids dividing by zero; 480 declick frames
// give a bypass step of 1/480 per frame.
FxUnit::FxUnit(FxKindId kind, std::uint32_t sample_rate, std::uint32_t declick_frames)
    : state_(make_state(kind, sample_rate, declick_frames)),
      bypass_step_(1.0f / static_cast<float>(std::max<std::uint32_t>(1, declick_frames))),
      kind_(static_cast<std::size_t>(kind) < kFxKinds ? kind : FxKindId::Limiter),
      sr_(sample_rate),
      declick_(declick_frames) {}

// The reference points into state_, so it must not outlive this unit.
FxNode& FxUnit::node() noexcept {
    return std::visit([](auto& s) -> FxNode& { return s; }, state_);
}

Frame2 FxUnit::process_frame(const Frame2& in, const Frame2& key) noexcept {
    return std::visit([&](auto& s) { return s.process_frame(in, key); }, state_);
}

Frame2 FxUnit::run_frame(const Frame2& in, const Frame2& key) noexcept {
    bypass_mix_ = LinearSmoother::step_toward(bypass_mix_, bypass_target_, bypass_step_);
    // The effect runs even when fully bypassed, so its internal state keeps following the input
    // and is current when bypass ends.
    const Frame2 out = process_frame(in, key);
    const float b = bypass_mix_;
    if (b == 0.0f) return out;
    if (b == 1.0f) return in;
    // Linear crossfade per channel: with b at 0.25, an input of 1.0 and an output of 0.5 give 0.25
    // + 0.375 = 0.625.
    return {b * in[0] + (1.0f - b) * out[0], b * in[1] + (1.0f - b) * out[1]};
}

void FxUnit::load_block_targets(const EngineParams& params, std::size_t base,
                                float bypass) noexcept {
    // Only the target changes here; run_frame moves bypass_mix_ towards it one step per frame.
    bypass_target_ = bypass;
    load_block_targets(params, base);
}

void FxUnit::load_block_targets(const EngineParams& params, std::size_t base) noexcept {
    std::visit([&](auto& s) { s.load_block_targets(params, base); }, state_);
}

void FxUnit::set_frame_param(std::size_t slot, float value) noexcept {
    std::visit([&](auto& s) { s.set_frame_param(slot, value); }, state_);
}

std::uint32_t FxUnit::latency_frames() const noexcept {
    return std::visit([](const auto& s) { return s.latency_frames(); }, state_);
}

float FxUnit::take_block_meter() noexcept {
    return std::visit([](auto& s) { return s.take_block_meter(); }, state_);
}

// Resets the effect alone, leaving the bypass mix and its target as they were.
void FxUnit::reset() noexcept {
    std::visit([](auto& s) { s.reset(); }, state_);
}

bool FxUnit::take_state_from(FxUnit& old) noexcept {
    // The effect was built from kind, sample rate and declick length, so all three must match
    // before its state can move across. On false neither unit has been changed.
    if (&old == this || old.kind_ != kind_ || old.sr_ != sr_ || old.declick_ != declick_ ||
        old.state_.index() != state_.index())
        return false;
    // Same alternative on both sides: the variant swaps the two effects member
    // by member, and their buffers (vectors, the limiter's pointer) trade
    // owners without allocating.
    state_.swap(old.state_);
    // The crossfade position travels with the effect, so a fade in progress continues from the
    // same point instead of jumping. The old unit receives this unit's state in return.
    std::swap(bypass_mix_, old.bypass_mix_);
    return true;
}

}  // namespace velkor::render
