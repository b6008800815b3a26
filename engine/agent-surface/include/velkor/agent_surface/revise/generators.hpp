#pragma once
// Region generators: the request record a draft tool hands to a generator,
// the quality rungs, the deterministic fixture generator that the engine
// carries, and the choice of generator by a tool's "engine" argument.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::agent_surface::revise {

// The quality level a take is rendered at: draft, standard, full.
struct QualityRung {
    enum Value : std::uint8_t { Draft, Standard, Full };
    Value value = Draft;

    constexpr QualityRung(Value v = Draft) noexcept : value(v) {}  // NOLINT: reads as the enum
    // "draft" and "full" exactly; every other text is standard.
    static QualityRung from_wire(std::string_view text) noexcept;

    std::string_view wire() const noexcept;
    std::string_view model_id() const noexcept;
    std::uint32_t steps() const noexcept;
    // The fixture's level and second-harmonic level.
    float amplitude() const noexcept;
    double harmonic() const noexcept;

    friend bool operator==(QualityRung, QualityRung) = default;
};

enum class GenOp : std::uint8_t { Revise, Extend, Layer };

struct GenSpec {
    std::string stem;  // a stem name, or "mix" for a full-mix take
    std::string instruction;
    std::vector<render::Frame2> context;
    std::uint64_t frames = 0;
    std::uint64_t seed = 0;
    GenOp op = GenOp::Revise;
    QualityRung rung;
};

class RegionGenerator {
  public:
    virtual ~RegionGenerator() = default;
    // Exactly `spec.frames` frames.
    virtual std::expected<std::vector<render::Frame2>, StudioError> generate(
        const GenSpec& spec) const = 0;
    // One of the devices "gen.landed" admits.
    virtual std::string device() const = 0;
    virtual std::string model_name(QualityRung rung) const = 0;
    virtual std::string label() const = 0;
};

// A windowed tone whose pitch, detune and phase follow from the stem, the
// operation, the rung and the seed: every draft audible, different from its
// siblings, and repeated exactly by the same request.
class MockGenerator final : public RegionGenerator {
  public:
    std::expected<std::vector<render::Frame2>, StudioError> generate(
        const GenSpec& spec) const override;
    std::string device() const override { return "cpu"; }
    std::string model_name(QualityRung rung) const override;
    std::string label() const override { return "mock-fixture"; }
};

// The golden-ratio increment of SplitMix64.
inline constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// The output step of SplitMix64.
constexpr std::uint64_t mix64(std::uint64_t z) noexcept {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}

// The seed of variant k (from 0): Mix64(base XOR ((k + 1) * G)).
constexpr std::uint64_t variant_seed(std::uint64_t base, std::uint64_t k) noexcept {
    return mix64(base ^ ((k + 1) * kGolden));
}

// The generator the "engine" member of a tool's arguments names: the fixture
// when absent or not a string, "mock" or "fixture"; a gen error for the live
// names; invalid_argument for anything else.
std::expected<std::unique_ptr<RegionGenerator>, StudioError> select_generator(
    const nlohmann::json& args);

}  // namespace velkor::agent_surface::revise
