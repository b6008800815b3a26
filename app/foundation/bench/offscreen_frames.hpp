#pragma once
// What the window benchmarks share: the q-th quantile of frame times, and a
// main that runs the benchmarks in an offscreen window on the GUI thread.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <vector>

namespace bench_frames {

inline double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// Offscreen, rendered on this thread, so a frame is done when it is swapped.
inline int run_offscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_frames
