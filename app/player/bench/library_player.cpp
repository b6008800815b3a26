// Decoding ahead a 10-minute FLAC (made with sox), beside `ffmpeg -v quiet -i song.flac -f null -`
// on the same file in the same run: the streaming reader alone, and the player (its decoding
// thread filling the ring, the silent output pulled as fast as it gives). Counters: our seconds,
// ffmpeg's, the ratio (ours / ffmpeg; below 1 is faster), and the process's resident memory at
// its highest while the song was read, against the 202 MiB the song takes as floats.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/ids.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/media/reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Song {
    QTemporaryDir dir;
    std::string path;
    Song() {
        path = dir.path().toStdString() + "/song.flac";
        // A tone on the left, pink noise on the right: noise keeps FLAC from compressing it away.
        const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + path +
                                "' synth 600 sine 220 pinknoise vol 0.4 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sox could not make the FLAC");
    }
};

Song& song() {
    static Song s;
    return s;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double ffmpeg_seconds() {
    const std::string cmd = "ffmpeg -v quiet -i '" + song().path + "' -f null -";
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return seconds_since(t0);
}

// The process's resident set now, in MB.
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

constexpr double kSongFloatMB = 600.0 * 44100 * 2 * sizeof(float) / (1024.0 * 1024.0);

void report(benchmark::State& state, double ours, double theirs, double before, double peak) {
    state.counters["ours_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_growth_mb"] = peak - before;
    state.counters["song_as_floats_mb"] = kSongFloatMB;
}

void BM_ReaderDecodeAhead(benchmark::State& state) {
    song();
    double ours = 0, theirs = 0, before = resident_mb(), peak = before;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto reader = velkor::media::AudioFileReader::open(song().path);
        if (!reader) {
            state.SkipWithError(reader.error().message().c_str());
            return;
        }
        std::vector<float> piece(4096 * 2);
        size_t frames = 0, n = 0;
        while ((n = (*reader)->read(piece.data(), 4096).value_or(0)) > 0) {
            frames += n;
            if ((frames & ((1 << 20) - 1)) < 4096) peak = std::max(peak, resident_mb());
        }
        ours += seconds_since(t0);
        benchmark::DoNotOptimize(frames);
        theirs += ffmpeg_seconds();
    }
    const auto runs = double(state.iterations());
    report(state, ours / runs, theirs / runs, before, peak);
}
BENCHMARK(BM_ReaderDecodeAhead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlayerDecodeAhead(benchmark::State& state) {
    song();
    velkor::foundation::VirtualScheduler clock;
    velkor::foundation::ToastManager toasts(velkor::foundation::random_uuid_source(), &clock);
    double ours = 0, theirs = 0, before = resident_mb(), peak = before;
    for (auto _ : state) {
        velkor::player::AudioPlayer player(
            std::make_unique<velkor::foundation::SilentAudioOutput>(), &clock, &toasts);
        auto& out = static_cast<velkor::foundation::SilentAudioOutput&>(player.output());
        const auto t0 = Clock::now();
        player.load(QUrl::fromLocalFile(QString::fromStdString(song().path)));
        if (player.loadFailed()) {
            state.SkipWithError("the player could not open the FLAC");
            return;
        }
        player.play();
        int64_t frames = 0;
        while (out.playing()) {
            const int64_t got = out.render(4096);
            frames += got;
            if (got == 0) std::this_thread::yield();
            if ((frames & ((1 << 20) - 1)) < 4096) peak = std::max(peak, resident_mb());
        }
        ours += seconds_since(t0);
        benchmark::DoNotOptimize(frames);
        player.stop();
        theirs += ffmpeg_seconds();
    }
    const auto runs = double(state.iterations());
    report(state, ours / runs, theirs / runs, before, peak);
}
BENCHMARK(BM_PlayerDecodeAhead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
