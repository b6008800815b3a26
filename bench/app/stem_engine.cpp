// The stem engine over 5-minute stereo stems made by sox, pulled through the
// silent output as fast as the decoders allow:
// - loading four stems (two at 44.1 kHz, two at 48 kHz) until their first
//   frames are mixed, beside ffmpeg decoding the same four files whole to
//   48 kHz floats (the ratio is the engine's time over ffmpeg's);
// - the resident memory a 6-stem 48 kHz session adds while it plays to its
//   end: at most 64 MB (the stems decoded whole would hold about 690 MB).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/stem_sessions/stem_engine.hpp"

using namespace velkor;
using namespace velkor::stem_sessions;

namespace {

constexpr int stemSeconds = 300;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A 5-minute stereo stem of two tones and noise (so a codec has work), made once.
QString stem_file(const QString& name, int rate) {
    const QString path = folder().filePath(name);
    if (QFile::exists(path)) return path;
    QProcess::execute("sox", {"-n", "-r", QString::number(rate), "-c", "2", "-b", "24", path,
                              "synth", QString::number(stemSeconds), "sine", "220", "sine", "331",
                              "pinknoise", "vol", "0.4"});
    return path;
}

double resident_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kib = 0;
        if (key == field && status >> kib) return kib / 1024.0;
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

struct Rig {
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    foundation::SilentAudioOutput* out = nullptr;
    std::unique_ptr<StemEngine> engine;
    Rig() {
        auto output = std::make_unique<foundation::SilentAudioOutput>();
        out = output.get();
        engine = std::make_unique<StemEngine>(std::move(output), &scheduler, &toasts,
                                              [](const std::string&) {});
    }
    // Pulls until `frames` stem frames were mixed (the decoders set the pace).
    void mix(std::int64_t frames) {
        while (engine->renderedFrames() < frames)
            if (out->render(foundation::SilentAudioOutput::kMaxFrames) == 0) return;
    }
};

std::vector<StemEngine::StemFile> stems(const std::vector<std::pair<QString, int>>& files) {
    std::vector<StemEngine::StemFile> list;
    for (const auto& [name, rate] : files)
        list.push_back({QUuid::createUuid(), QUrl::fromLocalFile(stem_file(name, rate))});
    return list;
}

void BM_LoadFourStemsUntilPlayStarts(benchmark::State& state) {
    const auto four = stems({{"a44.flac", 44100}, {"b44.wav", 44100}, {"c48.flac", 48000},
                             {"d48.wav", 48000}});
    double ffmpegSeconds = 0;
    {
        QElapsedTimer t;
        t.start();
        for (const auto& s : four) {
            QProcess ffmpeg;
            ffmpeg.setStandardOutputFile(QProcess::nullDevice());
            ffmpeg.start("ffmpeg", {"-v", "error", "-i", s.url.toLocalFile(), "-f", "f32le",
                                    "-ar", "48000", "-"});
            ffmpeg.waitForFinished(-1);
        }
        ffmpegSeconds = double(t.nsecsElapsed()) / 1e9;
    }
    Rig rig;
    double engineSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        rig.engine->loadStems(four);
        rig.engine->play();
        rig.mix(1);
        engineSeconds += double(t.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        rig.engine->unload();
        state.ResumeTiming();
    }
    const double perLoad = engineSeconds / double(state.iterations());
    state.counters["ms_until_play"] = perLoad * 1e3;
    state.counters["ffmpeg_whole_ms"] = ffmpegSeconds * 1e3;
    state.counters["ratio"] = perLoad / ffmpegSeconds;
    state.SetLabel("four 5-minute stereo stems; ffmpeg decodes them whole to 48 kHz f32");
}
BENCHMARK(BM_LoadFourStemsUntilPlayStarts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResidentWhilePlayingSixStems(benchmark::State& state) {
    const auto six = stems({{"s1.wav", 48000}, {"s2.wav", 48000}, {"s3.flac", 48000},
                            {"s4.flac", 48000}, {"s5.wav", 48000}, {"s6.flac", 48000}});
    double added = 0;
    for (auto _ : state) {
        Rig rig;
        const double before = resident_mib("VmRSS:");
        // The peak from here on.
        std::ofstream("/proc/self/clear_refs") << "5";
        rig.engine->loadStems(six);
        rig.engine->play();
        rig.mix(std::int64_t(stemSeconds) * 48000);
        added = resident_mib("VmHWM:") - before;
        rig.engine->unload();
    }
    state.counters["resident_added_MiB"] = added;
    state.counters["limit_MiB"] = 64;
    state.SetLabel(added <= 64 ? "within 64 MB" : "OVER 64 MB");
}
BENCHMARK(BM_ResidentWhilePlayingSixStems)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
