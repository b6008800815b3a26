// Time-stretch speed as a multiple of real time: seconds of 48 kHz input
// stretched per second of work, for both stretchers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "velkor/render/stretch.hpp"

namespace vr = velkor::render;

namespace {

// Compares two time stretchers on the same synthetic signal. music() builds a repeatable stereo
// mix, and run() passes ten seconds of it to whichever stretcher the benchmark constructed, once
// per iteration. The stretcher object is reused across iterations, so its construction is not
// timed.
std::vector<vr::Frame2> music(std::size_t n) {
    std::vector<vr::Frame2> f(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // Swings between 0 and 1 twice a second, so the signal has changing levels as well as
        // steady tones. The peak per channel stays within 0.3 + 0.2 = 0.5.
        const double env = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 2 * t);
        const float l = static_cast<float>(0.3 * env * std::sin(2 * std::numbers::pi * 220 * t) +
                                           0.2 * std::sin(2 * std::numbers::pi * 331 * t));
        const float r = static_cast<float>(0.3 * env * std::sin(2 * std::numbers::pi * 277 * t) +
                                           0.2 * std::sin(2 * std::numbers::pi * 440 * t));
        f[i] = {l, r};
    }
    return f;
}

template <class S>
void run(benchmark::State& state, S& stretcher) {
    // Benchmark arguments are integers, so the ratio is passed in percent: 150 becomes 1.5.
    const double ratio = static_cast<double>(state.range(0)) / 100.0;
    const auto in = music(48000 * 10);  // 10 s
    for (auto _ : state)
        benchmark::DoNotOptimize(stretcher.stretch(in, ratio));
    // items = seconds of input; the rate is then "x realtime".
    state.counters["x_realtime"] = benchmark::Counter(
        10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Wsola(benchmark::State& state) {
    vr::WsolaStretcher s;
    run(state, s);
}
void BM_RubberBand(benchmark::State& state) {
    vr::RubberBandStretcher s(48000);
    run(state, s);
}
BENCHMARK(BM_Wsola)->Arg(50)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RubberBand)->Arg(50)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
