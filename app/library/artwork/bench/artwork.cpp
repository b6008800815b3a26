// Decoding a 4000 × 3000 JPEG through the artwork cache (evicted before each
// lookup, so every one decodes) against djpeg on the same file, and drawing
// one 200-point placeholder of each pattern, against a 16.7 ms frame.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "velkor/library/artwork/album_art.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"

namespace {

// Times decoding and drawing separately, with both decoders reading the one picture made here. The
// function's statics run ffmpeg once per process, on the first call, and the temporary folder goes
// when the process exits. Both decode benchmarks call this before their timed loops, so making the
// picture is not counted.
QString photo() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + "/photo-4000x3000.jpg";
        QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=4000x3000:rate=1", "-frames:v", "1", "-q:v",
                                     "3", p});
        return p;
    }();
    return path;
}

void BM_CacheDecodeJpeg4000x3000(benchmark::State& state) {
    namespace cache = velkor::library::artwork::ArtworkDecodeCache;
    const QString p = photo();
    // A picture that is missing or unreadable ends the benchmark here, instead of timing failed
    // lookups.
    if (!cache::image(p)) {
        state.SkipWithError("the photo did not decode");
        return;
    }
    for (auto _ : state) {
        cache::evict(p);
        auto img = cache::image(p);
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_CacheDecodeJpeg4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DjpegJpeg4000x3000(benchmark::State& state) {
    const QString p = photo();
    for (auto _ : state) {
        if (QProcess::execute("djpeg", {"-outfile", "/dev/null", p}) != 0) {
            state.SkipWithError("djpeg failed (is libjpeg-turbo-progs installed?)");
            return;
        }
    }
}
// The work happens in a child process, which this process's CPU time would miss, so wall-clock
// time is used, for the cache as well to keep the two comparable. It includes starting djpeg.
BENCHMARK(BM_DjpegJpeg4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Placeholder200(benchmark::State& state) {
    const int pattern = int(state.range(0));
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        // Palette and seed stay fixed, so only the pattern differs between runs.
        velkor::library::artwork::AlbumArtGenerator::draw(p, {3, pattern, 1000}, 200);
    }
}
// Both ends are included, giving ten runs.
BENCHMARK(BM_Placeholder200)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Lives until main returns, so Qt's GUI classes have their application throughout the runs.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
