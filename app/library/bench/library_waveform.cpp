// The waveform bars of a file. Extraction: a 10-minute 48 kHz stereo WAV and
// its FLAC (made with sox) reduced to 200 values, beside
// `ffmpeg -threads 1 -i f -f f32le - > /dev/null` on the same file in the same
// run (the decode floor: the same floats, thrown away). Counters: our seconds,
// ffmpeg's and the ratio (ours / ffmpeg; below 1 is faster). Loading: 1,000
// one-second files loaded by 1,000 objects through the waveform pool at once,
// the whole batch in wall time and the GUI thread's CPU time per file (its
// load call plus the publication of its result).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkor/library/waveform_data.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velkor::library::WaveformData;

void run_or_throw(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

struct LongFiles {
    QTemporaryDir dir;
    std::string wav, flac;
    LongFiles() {
        wav = dir.path().toStdString() + "/long.wav";
        flac = dir.path().toStdString() + "/long.flac";
        // A tone on the left, pink noise on the right: noise keeps FLAC from compressing it away.
        run_or_throw("sox -n -r 48000 -c 2 -b 16 '" + wav +
                     "' synth 600 sine 220 pinknoise vol 0.4 2>/dev/null");
        run_or_throw("sox '" + wav + "' '" + flac + "'");
    }
};

LongFiles& long_files() {
    static LongFiles f;
    return f;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void extraction_beside_ffmpeg(benchmark::State& state, const std::string& path) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::vector<float> values = WaveformData::extractSamples(url, 200);
        ours += seconds_since(t0);
        if (values.size() != 200) throw std::runtime_error("not 200 values");
        benchmark::DoNotOptimize(values.data());
        t0 = Clock::now();
        run_or_throw("ffmpeg -v quiet -threads 1 -i '" + path + "' -f f32le - > /dev/null");
        theirs += seconds_since(t0);
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["ffmpeg_s"] = theirs / n;
    state.counters["ratio"] = ours / theirs;
}

void BM_WaveformExtractWav(benchmark::State& state) {
    extraction_beside_ffmpeg(state, long_files().wav);
}
BENCHMARK(BM_WaveformExtractWav)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WaveformExtractFlac(benchmark::State& state) {
    extraction_beside_ffmpeg(state, long_files().flac);
}
BENCHMARK(BM_WaveformExtractFlac)->Unit(benchmark::kMillisecond)->Iterations(5);

struct ManyFiles {
    QTemporaryDir dir;
    std::vector<QUrl> urls;
    ManyFiles() {
        const std::string one = dir.path().toStdString() + "/0.wav";
        run_or_throw("sox -n -r 44100 -c 2 -b 16 '" + one +
                     "' synth 1 sine 300-3000 vol 0.5 2>/dev/null");
        for (int i = 0; i < 1000; ++i) {
            const QString path = dir.path() + "/" + QString::number(i) + ".wav";
            if (i > 0 && !QFile::copy(QString::fromStdString(one), path))
                throw std::runtime_error("copy failed");
            urls.push_back(QUrl::fromLocalFile(path));
        }
    }
};

void BM_WaveformThousandObjectsThroughThePool(benchmark::State& state) {
    static ManyFiles files;
    double gui = 0, wall = 0;
    for (auto _ : state) {
        WaveformData::clearCacheForTesting();
        std::vector<std::unique_ptr<WaveformData>> objects;
        for (std::size_t i = 0; i < files.urls.size(); ++i)
            objects.push_back(std::make_unique<WaveformData>());
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_seconds();
        // Asleep between publications: the loop ends with the last one.
        QEventLoop loop;
        for (const auto& o : objects)
            QObject::connect(o.get(), &WaveformData::isLoadingChanged, &loop, [&loop] {
                if (WaveformData::loadsRunning() == 0) loop.quit();
            });
        for (std::size_t i = 0; i < objects.size(); ++i)
            objects[i]->load(files.urls[i], 200);
        if (WaveformData::loadsRunning() > 0) loop.exec();
        gui += thread_cpu_seconds() - c0;
        wall += seconds_since(t0);
        for (const auto& o : objects)
            if (o->samples().size() != 200) throw std::runtime_error("a file was not read");
    }
    const double n = double(state.iterations());
    state.counters["batch_wall_s"] = wall / n;
    state.counters["gui_cpu_us_per_file"] = gui / n / double(files.urls.size()) * 1e6;
}
BENCHMARK(BM_WaveformThousandObjectsThroughThePool)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
