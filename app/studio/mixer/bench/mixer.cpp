// The mixer's drawing and its per-poll model update: 64 strips painted into
// an image (against 8 ms of CPU), the 64 meters alone as while playing, one
// strip's EQ curve, and one poll of 64 moving meters through the strips model.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "velkor/studio/mixer/controls.hpp"
#include "velkor/studio/mixer/draw.hpp"
#include "velkor/studio/mixer/mixer_dock.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace {

using namespace velkor::studio;
using velkor::engine_client::StudioTrackSnapshot;

std::vector<StudioEqBand> bench_bands(int i) {
    return {{0, 80, 3.0 + i % 3, 0.7}, {1, 250, -2, 1}, {2, 2500, 4, 1.4}, {3, 8000, -3, 1}};
}

// Each strip into an image of its own, as the painted items each hold one,
// cleared before it is drawn as the scene graph clears an item.
void BM_Paint64Strips(benchmark::State& state) {
    std::vector<QImage> images(64, QImage(173, 260, QImage::Format_ARGB32_Premultiplied));
    std::vector<StudioEqMini> eqs(64);
    for (int i = 0; i < 64; ++i)
        eqs[i].bands = bench_bands(i);
    const QColor accent = velkor::theme::studio_token("purple");
    int frame = 0;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            images[i].fill(Qt::transparent);
            QPainter p(&images[i]);
            drawEqMini(p, QRectF(8, 30, 157, 34), eqs[i]);
            for (int k = 0; k < 3; ++k)
                drawKnob(p, QRectF(18 + k * 53, 72, 30, 30), 0.1 * k + 0.2, 200 + 40 * k, accent);
            drawFader(p, QRectF(48, 140, 22, 77), -6 + (frame + i) % 10, accent);
            drawMeterBar(p, QRectF(98, 140, 7, 96), -12 - (frame + i) % 20, -18 - (frame + i) % 20);
            p.end();
            benchmark::DoNotOptimize(images[i].constBits());
        }
        ++frame;
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    // Ours: process CPU (every thread: the raster painter slices its fills
    // across the pool) per 64 strips, against 8 ms.
    const double ours = (static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e3 +
                         static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e6) /
                        static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = 8;
    state.counters["ratio"] = ours / 8;
}
BENCHMARK(BM_Paint64Strips)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// While the transport plays only the meters move: each meter bar's painted
// item repaints, the other controls keep their pictures. Process CPU per
// 64 meters against the 8 ms of the mixer's frame.
void BM_Paint64MetersPlaying(benchmark::State& state) {
    std::vector<QImage> images(64, QImage(7, 96, QImage::Format_ARGB32_Premultiplied));
    int frame = 0;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            images[i].fill(Qt::transparent);  // as the scene graph clears an item
            QPainter p(&images[i]);
            drawMeterBar(p, QRectF(0, 0, 7, 96), -12 - (frame + i) % 20, -18 - (frame + i) % 20);
            p.end();
            benchmark::DoNotOptimize(images[i].constBits());
        }
        ++frame;
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    const double ours = (static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e3 +
                         static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e6) /
                        static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = 8;
    state.counters["ratio"] = ours / 8;
}
BENCHMARK(BM_Paint64MetersPlaying)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_CurvePathOneStrip(benchmark::State& state) {
    StudioEqMini eq;
    eq.bands = bench_bands(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(eq.curvePath(eq.bands, 157, 34));
}
BENCHMARK(BM_CurvePathOneStrip)->Unit(benchmark::kMicrosecond);

void BM_PollWith64MovingMeters(benchmark::State& state) {
    StudioMixerStripsModel model;
    std::vector<StudioTrackSnapshot> tracks(64);
    const auto mint = velkor::engine_client::random_uuid_source();
    for (int i = 0; i < 64; ++i) {
        tracks[i].id = mint();
        tracks[i].name = "Track " + std::to_string(i);
        tracks[i].eq = bench_bands(i);
    }
    model.update(tracks);
    int poll = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            tracks[i].meter.peakDB = -6 - (poll + i) % 30;
            tracks[i].meter.rmsDB = -12 - (poll + i) % 30;
        }
        model.update(tracks);
        ++poll;
    }
}
BENCHMARK(BM_PollWith64MovingMeters)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
