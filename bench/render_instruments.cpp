// Instrument rendering cost in ns per frame: each instrument with a steady
// stream of overlapping notes, and a synth with all 32 voices sounding.
#include <benchmark/benchmark.h>

#include <vector>

#include "velkor/render/instruments.hpp"

namespace vr = velkor::render;

namespace {

// Measures what one frame of instrument output costs. noise() generates repeatable sample content,
// make() wraps one of three instruments in an InstrumentNode, and BM_Instrument feeds that node
// timed note events while pulling frames from it. BM_Synth32Voices bypasses the node and drives a
// Synth directly with notes that are never released. Both render 256 frames per iteration and
// derive ns_per_frame from that count.
std::shared_ptr<const vr::AudioBuf> noise(std::size_t frames, std::uint32_t seed) {
    std::vector<vr::Frame2> f(frames);
    for (auto& x : f) {
        // Unsigned arithmetic wraps modulo 2^32, so a given seed always yields the same samples.
        seed = seed * 1664525u + 1013904223u;
        // Dropping 8 bits leaves a 24-bit integer, which a float holds exactly; dividing by 2^24
        // and subtracting 0.5 puts v in [-0.5, 0.5).
        const float v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        x = {v, -v};
    }
    return vr::AudioBuf::from_samples(std::move(f), "noise");
}

vr::InstrumentNode make(int kind) {
    switch (kind) {
        case 0:
            return vr::InstrumentNode("d", vr::Synth(48000), {});
        case 1: {
            auto m = std::make_shared<vr::SampleMap>();
            m->zones.push_back({noise(96000, 3), 1.0f, 60, 0, 127});
            return vr::InstrumentNode("d", vr::Sampler(m, 48000), {});
        }
        default: {
            std::vector<std::optional<vr::DrumPad>> pads(16);
            // Seeds 1 to 16 give each pad its own noise, and the last field runs from -1.0 at i =
            // 0 to 0.875 at i = 15.
            for (int i = 0; i < 16; ++i)
                pads[i] = vr::DrumPad{noise(24000, i + 1), 0.8f, (i - 8) / 8.0f};
            return vr::InstrumentNode(
                "d", vr::DrumRack(std::make_shared<vr::DrumKit>(pads, 36), 48000), {});
        }
    }
}

// A note every 1500 frames (32 per second), each held ~0.5 s: about 16 voices.
void BM_Instrument(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    auto node = make(kind);
    vr::InstrumentParams p;
    p[vr::kWaveform] = 1;
    node.snap_to(p);
    // Both counters live outside the loop, so the note pattern continues across the 256-frame
    // batches; key is the id the next note will get.
    std::uint64_t frame = 0, key = 1;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i, ++frame) {
            if (frame % 1500 == 0)
                node.note_on(static_cast<std::uint8_t>(36 + key % 16), key, p, 0.8f), ++key;
            // Key 1 starts at frame 0 and is released at frame 23250, when key has reached 17. Its
            // pitch comes round again only at frame 24000, so two held notes never share a pitch.
            if (frame % 1500 == 750 && key > 16) node.note_off(key - 16);
            benchmark::DoNotOptimize(node.render_frame(p));
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 256),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(kind == 0 ? "synth" : kind == 1 ? "sampler" : "drum rack");
}
BENCHMARK(BM_Instrument)->Arg(0)->Arg(1)->Arg(2);

// 32 held saw voices with the cutoff sweeping (filter redesign every frame).
void BM_Synth32Voices(benchmark::State& state) {
    vr::Synth synth(48000);
    vr::InstrumentParams p;
    p[vr::kWaveform] = 1;
    p[vr::kSustain] = 1;
    for (unsigned i = 0; i < 32; ++i)
        synth.note_on(static_cast<std::uint8_t>(40 + i), i + 1, p, 0.7f);
    const bool sweep = state.range(0) != 0;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // frame is a multiple of 256 here, so the cutoff changes once per iteration: 12000 on the
        // first, 800 on the second, and so on.
        if (sweep) p[vr::kCutoff] = (frame / 256) % 2 ? 800.0f : 12000.0f;
        for (int i = 0; i < 256; ++i, ++frame)
            benchmark::DoNotOptimize(synth.render_frame(p));
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 256),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = static_cast<double>(synth.pool().active_count());
    state.SetLabel(sweep ? "cutoff sweeping" : "steady cutoff");
}
BENCHMARK(BM_Synth32Voices)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
