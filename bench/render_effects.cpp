// Cost of each effect per frame: one unit at 48 kHz with settings that make
// it work, 64-frame blocks with block targets, automation of one per-frame key.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "velkor/render/effects.hpp"

namespace vr = velkor::render;

namespace {

constexpr std::uint32_t kSr = 48000;
// At 48 kHz a block of 64 frames lasts about 1.33 ms.
constexpr std::size_t kBlock = 64;

// Builds parameters for a single slot, number 0, which BM_Effect then loads from. Every cell is
// first filled with NaN, so only the keys set below hold numbers; filling later would wipe them
// out.
std::unique_ptr<vr::EngineParams> settings(vr::FxKindId kind) {
    auto p = std::make_unique<vr::EngineParams>(1);
    for (std::size_t c = 0; c < vr::kFxCellsPerSlot; ++c)
        p->set_fx_param(c, std::numeric_limits<float>::quiet_NaN());
    auto set = [&](std::string_view k, float v) { vr::set_fx_param_by_key(*p, kind, 0, k, v); };
    // There is no default: a kind without a case keeps NaN in all its cells.
    switch (kind) {
        case vr::FxKindId::Eq:
            set("band0Gain", 4);
            set("band1Gain", -3);
            set("band2Gain", 2);
            set("band3Gain", -5);
            break;
        case vr::FxKindId::Compressor:
            set("threshold", -24);
            set("knee", 6);
            break;
        case vr::FxKindId::Gate:
            set("threshold", -30);
            break;
        case vr::FxKindId::Delay:
            set("feedback", 0.6f);
            break;
        case vr::FxKindId::Reverb:
            set("mix", 0.5f);
            break;
        case vr::FxKindId::Saturator:
            set("drive", 12);
            break;
        case vr::FxKindId::Chorus:
            set("depth", 5);
            break;
        case vr::FxKindId::Utility:
            set("width", 1.4f);
            set("pan", 0.3f);
            break;
        case vr::FxKindId::Limiter:
            set("ceiling", -6);
            break;
    }
    return p;
}

// Stereo noise from a fixed seed, so every run processes the same samples. The unsigned
// multiplication wraps around by definition.
std::vector<vr::Frame2> signal(std::size_t n) {
    std::vector<vr::Frame2> v(n);
    unsigned s = 12345;
    for (auto& f : v) {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits, the least random ones of such a generator, leaves 24, which a
        // float holds exactly. Dividing by 2^24 and subtracting 0.5 gives [-0.5, 0.5): 8388608
        // becomes 0. The factor 1.6 below widens that to [-0.8, 0.8).
        const float a = static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
        s = s * 1664525u + 1013904223u;
        const float b = static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
        f = {a * 1.6f, b * 1.6f};
    }
    return v;
}

void BM_Effect(benchmark::State& state) {
    const auto kind = static_cast<vr::FxKindId>(state.range(0));
    state.SetLabel(std::string(vr::fx_kind_name(kind)));
    vr::FxUnit unit(kind, kSr, 240);
    auto params = settings(kind);
    const auto in = signal(kBlock * 64);
    const auto table = vr::fx_param_table(kind);
    std::size_t automated = 0;
    // Finds the first parameter not marked as a coefficient, the one to automate per frame. If all
    // are marked, the index ends at the table's size and the loop below automates nothing.
    while (automated < table.size() && table[automated].coefficient)
        ++automated;
    std::size_t pos = 0;
    float acc = 0.0f;
    for (auto _ : state) {
        // Targets are loaded once per block, so their cost is spread over 64 frames, while the
        // automated parameter is set anew for each frame.
        unit.load_block_targets(*params, 0, 0.0f);
        for (std::size_t f = 0; f < kBlock; ++f) {
            if (automated < table.size()) {
                // The value sits 40% of the way up the range: from 0 to 10 it would be 4.
                const auto& s = table[automated];
                unit.set_frame_param(automated, s.min + (s.max - s.min) * 0.4f);
            }
            const auto y = unit.run_frame(in[pos], in[pos]);
            acc += y[0];
            // The input holds 64 whole blocks, so the wrap to 0 falls on a block boundary.
            pos = pos + 1 == in.size() ? 0 : pos + 1;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
    // The inverted rate is seconds per frame: 64,000 frames in 0.64 ms give 1e-8, which the
    // console prints as 10n.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// DenseRange includes its upper end, hence the - 1.
BENCHMARK(BM_Effect)->DenseRange(0, static_cast<int>(vr::kFxKinds) - 1);

void BM_MasterLimiter(benchmark::State& state) {
    vr::Limiter lim;
    const auto in = signal(4096);
    std::size_t pos = 0;
    float acc = 0.0f;
    for (auto _ : state) {
        acc += lim.process_frame(in[pos], 0.5f, 0.9995f)[0];
        // The mask wraps only because the signal's length, 4096, is a power of two: 4095 + 1
        // becomes 0. Change both together.
        pos = (pos + 1) & 4095;
    }
    benchmark::DoNotOptimize(acc);
    // One iteration is one frame here, so no block factor is needed.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MasterLimiter);

void BM_ChannelEqSettled(benchmark::State& state) {
    // No setting is changed after construction, so the loop measures the bank as it was built.
    vr::EqBank eq(kSr, 240);
    const auto in = signal(4096);
    std::size_t pos = 0;
    float acc = 0.0f;
    for (auto _ : state) {
        acc += eq.process_frame(in[pos])[0];
        pos = (pos + 1) & 4095;
    }
    benchmark::DoNotOptimize(acc);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChannelEqSettled);

}  // namespace

BENCHMARK_MAIN();
