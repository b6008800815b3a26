// Tempo and key of a 5-minute song, and waveform tiles of it at the three resolutions the studio
// keeps. The song is synthesized here: a chord progression in A minor over a 120 BPM beat.
// Counter x_realtime: seconds of audio analysed per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "velkor/media/key.hpp"
#include "velkor/media/tempo.hpp"
#include "velkor/media/tiles.hpp"

namespace {

// The product with kSeconds is taken in double: 300.0 * 48000 gives 14,400,000 frames.
constexpr std::uint32_t kRate = 48000;
constexpr double kSeconds = 300.0;

// Both buffers carry the same signal: the tempo and key runs read the mono one, the tile runs the
// stereo one, so they must be filled together.
struct Song {
    std::vector<float> mono;
    velkor::media::StereoFrames stereo;

    Song() {
        const auto n = static_cast<std::size_t>(kSeconds * kRate);
        mono.resize(n);
        stereo.resize(n);
        // Am, F, C, G, one bar (2 s) each.
        const double chords[4][3] = {{220.0, 261.63, 329.63},
                                     {174.61, 220.0, 261.63},
                                     {261.63, 329.63, 392.0},
                                     {196.0, 246.94, 293.66}};
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / kRate;
            // Truncating t / 2 gives the bar number, and % 4 repeats the progression: at t = 9 s
            // the bar is 4, which wraps to row 0, Am.
            const auto& c = chords[static_cast<std::size_t>(t / 2.0) % 4];
            double s = 0.0;
            // The phase comes from the absolute time, so a note shared by two chords runs on
            // unbroken across the bar line. Three sines of 0.12 and a beat of at most 0.5 keep the
            // sum under 0.86, inside full scale.
            for (double f : c)
                s += 0.12 * std::sin(2 * std::numbers::pi * f * t);
            // Time since the last beat. It returns to 0 every 0.5 s, which makes the 120 BPM.
            const double beat = std::fmod(t, 0.5);
            s += 0.5 * std::exp(-60.0 * beat) * std::sin(2 * std::numbers::pi * 70.0 * beat);
            mono[i] = float(s);
            stereo[i] = {float(s), float(0.9 * s)};
        }
    }
};

// The song is built on the first call, before a benchmark enters its timed loop, and later
// benchmarks reuse it.
const Song& song() {
    static Song s;
    return s;
}

void realtime(benchmark::State& state) {
    // kIsRate divides the total by the elapsed time: 10 iterations in 2 s give 3000 / 2 = 1500.
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Tempo(benchmark::State& state) {
    const auto& s = song();
    double bpm = 0.0;
    for (auto _ : state) {
        auto est = velkor::media::estimate_tempo(s.mono, kRate, std::nullopt);
        // Copied out because est ends with the iteration; the counter shows the last estimate.
        bpm = est.bpm;
        benchmark::DoNotOptimize(est.beats.data());
    }
    realtime(state);
    state.counters["bpm"] = bpm;
}
BENCHMARK(BM_Tempo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Key(benchmark::State& state) {
    const auto& s = song();
    double minor = 0.0;
    for (auto _ : state) {
        auto key = velkor::media::estimate_key(s.mono, kRate);
        minor = key.minor ? 1.0 : 0.0;
        benchmark::DoNotOptimize(key.confidence);
    }
    realtime(state);
    state.counters["minor"] = minor;
}
BENCHMARK(BM_Key)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tiles(benchmark::State& state) {
    const auto& s = song();
    const auto spb = static_cast<std::uint32_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto tile = velkor::media::compute_tile(s.stereo, spb);
        auto encoded = velkor::media::encode_tile(tile);
        // Encoding is timed together with computing the tile. The size kept is that of the last
        // iteration.
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    realtime(state);
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_Tiles)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
