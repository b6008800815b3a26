// The stem session's mix as the output pulls it: 16 stereo stems through
// their volume, gain and pan, the bus and the master gain, with the levels of
// every stem and of the master measured, 256 frames a read. The budget is
// the read's share of real time at 48 kHz (256 frames = 5.3 ms); the figure
// printed is the time of one read in µs and its fraction of that budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "velkor/stem_sessions/stem_mix_graph.hpp"

using namespace velkor::stem_sessions;

namespace {

// A stereo stem that loops over a second of noise-like samples, as a ring
// that always has its frames ready.
class LoopInput final : public StemMixInput {
  public:
    explicit LoopInput(unsigned seed) : samples_(48000 * 2) {
        unsigned x = seed * 2654435761u + 1;
        for (float& s : samples_) {
            x = x * 1664525u + 1013904223u;
            s = (float(x >> 8) / float(1u << 24) - 0.5f) * 0.5f;
        }
    }
    std::int64_t read(float* out, std::int64_t frames) override {
        const std::int64_t total = std::int64_t(samples_.size() / 2);
        for (std::int64_t done = 0; done < frames;) {
            const std::int64_t n = std::min(frames - done, total - at_);
            std::copy_n(samples_.data() + at_ * 2, n * 2, out + done * 2);
            done += n;
            at_ = (at_ + n) % total;
        }
        return frames;
    }
    std::uint16_t channels() const override { return 2; }

  private:
    std::vector<float> samples_;
    std::int64_t at_ = 0;
};

void BM_StemMix16Stems256Frames(benchmark::State& state) {
    std::vector<std::shared_ptr<StemMixInput>> inputs;
    for (unsigned i = 0; i < 16; ++i)
        inputs.push_back(std::make_shared<LoopInput>(i));
    StemMixGraph graph(std::move(inputs));
    for (size_t i = 0; i < graph.size(); ++i) {
        graph.stem(i).gainDB = -3.0f + float(i % 5);
        graph.stem(i).pan = float(int(i % 7) - 3) / 3.0f;
    }
    graph.masterGainDB() = -1.5f;
    graph.running() = true;
    std::vector<float> out(256 * 2);
    for (auto _ : state) {
        graph.read(out.data(), 256);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    constexpr double budgetSeconds = 256.0 / 48000.0;
    state.counters["us_per_read"] =
        benchmark::Counter(double(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["budget_fraction"] =
        benchmark::Counter(double(state.iterations()) * budgetSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("budget 5.3 ms a read (256 frames at 48 kHz)");
}
BENCHMARK(BM_StemMix16Stems256Frames);

}  // namespace

BENCHMARK_MAIN();
