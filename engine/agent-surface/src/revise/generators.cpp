#include "velkor/agent_surface/revise/generators.hpp"

#include <cmath>

#include <fmt/format.h>

namespace velkor::agent_surface::revise {

using json = nlohmann::json;

// Matching is exact and cannot fail: "FULL", an empty text or a typo all give Standard.
QualityRung QualityRung::from_wire(std::string_view text) noexcept {
    if (text == "draft") return Draft;
    if (text == "full") return Full;
    return Standard;
}

// A value outside the three cases falls to the draft answer, here and in the switches below,
// unlike unknown text in from_wire.
std::string_view QualityRung::wire() const noexcept {
    switch (value) {
        case Draft:
            return "draft";
        case Standard:
            return "standard";
        case Full:
            return "full";
    }
    return "draft";
}

std::string_view QualityRung::model_id() const noexcept {
    switch (value) {
        case Draft:
            return "acestep-v15-turbo";
        case Standard:
            return "acestep-v15-quality";
        case Full:
            return "acestep-v15-base";
    }
    return "acestep-v15-turbo";
}

std::uint32_t QualityRung::steps() const noexcept {
    switch (value) {
        case Draft:
            return 8;
        case Standard:
            return 25;
        case Full:
            return 50;
    }
    return 8;
}

float QualityRung::amplitude() const noexcept {
    switch (value) {
        case Draft:
            return 0.04f;
        case Standard:
            return 0.045f;
        case Full:
            return 0.05f;
    }
    return 0.04f;
}

// Weight of the tone one octave up that generate() adds; at 0.0 a draft is a plain sine.
double QualityRung::harmonic() const noexcept {
    switch (value) {
        case Draft:
            return 0.0;
        case Standard:
            return 0.15;
        case Full:
            return 0.3;
    }
    return 0.0;
}

namespace {

double base_pitch(std::string_view stem) {
    if (stem == "bass") return 82.0;
    if (stem == "drums") return 110.0;
    if (stem == "other") return 220.0;
    if (stem == "vocals") return 330.0;
    return 261.63;
}

// Multiplies the stem's pitch so the operations can be told apart by ear. For bass that is 82 Hz
// for Revise, 123 Hz for Extend and 164 Hz for Layer, before detuning.
double op_factor(GenOp op) {
    switch (op) {
        case GenOp::Revise:
            return 1.0;
        case GenOp::Extend:
            return 1.5;
        case GenOp::Layer:
            return 2.0;
    }
    return 1.0;
}

}  // namespace

std::expected<std::vector<render::Frame2>, StudioError> MockGenerator::generate(
    const GenSpec& spec) const {
    // Refusing zero means a successful result holds at least one frame.
    if (spec.frames == 0) return std::unexpected(StudioError::audio("region has zero frames"));
    constexpr double kTwoPi = 6.283185307179586;
    const std::uint64_t n = spec.frames;
    // u runs from 0 to 999, which puts detune between 0.94 and just under 1.06. A u of 500 leaves
    // the pitch alone; a u of 0 takes bass from 82 to 77.08 Hz.
    const double u = static_cast<double>(mix64(spec.seed + kGolden) % 1000);
    const double detune = 1.0 + (u / 1000.0 - 0.5) * 0.12;
    const double f = base_pitch(spec.stem) * detune * op_factor(spec.op);
    const double omega = kTwoPi * f;
    // The seed is altered before mixing so that the phase does not simply follow the detune. The
    // result lies between 0 and 6.282, just short of a full turn.
    const double phi = static_cast<double>(mix64((spec.seed ^ 0xa5a5u) + kGolden) % 6283) / 1000.0;
    const double a = spec.rung.amplitude();
    const double h = spec.rung.harmonic();
    const double dn = static_cast<double>(n);

    std::vector<render::Frame2> out(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const double di = static_cast<double>(i);
        const double t = di / 48000.0;
        // Raised-cosine window that starts at silence and peaks in the middle: for n = 4 it gives
        // 0, 0.5, 1, 0.5. A single-frame region is therefore silent.
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * di / dn);
        // The peak stays below a * (1 + h), which is 0.065 at Full, far from clipping.
        const double s = a * w * (std::sin(phi + omega * t) + h * std::sin(phi + 2.0 * omega * t));
        const auto v = static_cast<float>(s);
        out[i] = {v, v};
    }
    return out;
}

// The suffix keeps mock takes distinct from real model output: Full gives "acestep-v15-base-mock".
std::string MockGenerator::model_name(QualityRung rung) const {
    return fmt::format("{}-mock", rung.model_id());
}

std::expected<std::unique_ptr<RegionGenerator>, StudioError> select_generator(const json& args) {
    if (args.is_object()) {
        // An absent or non-string "engine" selects the mock. Live names are recognized but refused
        // with a gen error, while unknown names are an invalid argument.
        if (auto it = args.find("engine"); it != args.end() && it->is_string()) {
            const auto& name = it->get_ref<const std::string&>();
            if (name == "live" || name == "gen-node" || name == "acestep")
                return std::unexpected(StudioError::gen(
                    "live generation needs a Gen Node (set VELKORS_GEN_RPC_URL and use the gen "
                    "proxy); the deterministic fixture generator is the default engine for "
                    "revise/extend/layer"));
            if (name != "mock" && name != "fixture")
                return std::unexpected(StudioError::invalid_argument(
                    fmt::format("unknown revise engine '{}' (want mock|live)", name)));
        }
    }
    return std::make_unique<MockGenerator>();
}

}  // namespace velkor::agent_surface::revise
