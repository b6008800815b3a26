// The takes browser's cost per redraw: the filter with a search over 5,000
// takes (against one 60 Hz frame, 16.7 ms), and the keyed list model's update
// when a refresh of 5,000 takes brings one more.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <ctime>
#include <vector>

#include "offscreen_frames.hpp"

#include "velkor/studio/inspector/takes_browser.hpp"

namespace {

using namespace velkor::studio;

// Derives the fields it sets from the index alone, so every run measures the same takes. The
// filter benchmark adds its own CPU clock readings to the library's timing and reports them
// against a budget. The list benchmark turns the takes into row faces once, then times the second
// of two model updates.
std::vector<StudioTakeBrowserItem> bench_takes(int n) {
    std::vector<StudioTakeBrowserItem> out;
    out.reserve(static_cast<size_t>(n));
    const char* stems[] = {"vocals", "drums", "bass", "other", "mix"};
    for (int i = 0; i < n; ++i) {
        StudioTakeBrowserItem t;
        t.takeID = "take_" + std::to_string(i);
        t.requestID = "req_" + std::to_string(i / 4);
        t.kind = static_cast<StudioTakeKind>(i % 9);
        t.stemName = stems[i % 5];
        t.auditionable = i % 7 != 0;
        // Shuffles the order without duplicates, as 7919 shares no factor with 5000 or 5001: for n
        // = 5000, i = 1 gives 2919 and i = 2 gives 838.
        t.createdSeq = (i * 7919) % n;
        t.lineage.prompt = "heavier drums and a brighter chorus, take " + std::to_string(i);
        t.lineage.seed = static_cast<uint64_t>(i) * 104729u;
        t.lineage.model = "acestep-v15-turbo";
        t.lineage.regionStartTicks = (i % 64) * 3840;
        t.lineage.regionEndTicks = (i % 64 + 2) * 3840;
        out.push_back(std::move(t));
    }
    return out;
}

// The nanosecond part may be negative: from 1.9 s to 2.1 s is 1000 - 800 = 200 ms.
double cpu_ms(const timespec& a, const timespec& b) {
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

void BM_ApplySearchOver5000(benchmark::State& state) {
    const auto takes = bench_takes(5000);
    StudioTakesFilter filter;
    // The prompts hold "chorus" in lower case and without these spaces, so a literal match would
    // keep nothing.
    filter.search = "  Chorus ";
    size_t kept = 0;
    int runs = 0;
    std::vector<double> each;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
    for (auto _ : state) {
        timespec a{}, b{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        auto out = filter.apply(takes);
        kept = out.size();
        benchmark::DoNotOptimize(out);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        each.push_back(cpu_ms(a, b));
        ++runs;
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    // This mean includes the clock calls and freeing the result, which the per-pass samples leave
    // out.
    const double ours = cpu_ms(t0, t1) / std::max(runs, 1);
    // Half a frame: the list's own update follows in the same one.
    constexpr double kBudgetMs = 8;
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["ratio"] = ours / kBudgetMs;
    if (!each.empty()) {
        state.counters["median_ms"] = bench_frames::percentile(each, 0.5);
        state.counters["p95_ms"] = bench_frames::percentile(each, 0.95);
        state.counters["p99_ms"] = bench_frames::percentile(each, 0.99);
    }
}
BENCHMARK(BM_ApplySearchOver5000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The rows as the browser builds them, then one newer take on top.
void BM_ListUpdateWhenOneIsAdded(benchmark::State& state) {
    auto takes = bench_takes(5001);
    std::vector<StudioTakeRowFace> before, after;
    const auto grid = make_bar_grid(velkor::engine_client::StudioTimeSignature{}, 0, {});
    for (size_t i = 0; i < takes.size(); ++i) {
        auto face = studio_take_row_face(takes[i], grid);
        // Copied first, then moved: the other order would copy an emptied face.
        if (i > 0) before.push_back(face);
        after.push_back(std::move(face));
    }
    for (auto _ : state) {
        // The update changes the model, so each pass needs a fresh one, filled off the clock.
        state.PauseTiming();
        StudioTakesListModel model;
        model.update(before);
        state.ResumeTiming();
        model.update(after);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ListUpdateWhenOneIsAdded)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Built first, so Qt takes its own arguments out before the benchmark library reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
