// The stem engine over 5-minute stereo stems made by sox, pulled through the
// silent output as fast as the decoders allow:
// - loading four stems (two at 44.1 kHz, two at 48 kHz) until their first
//   frames are mixed, beside ffmpeg decoding the same four files whole to
//   48 kHz floats (the ratio is the engine's time over ffmpeg's);
// - the resident memory a 6-stem 48 kHz session adds while it plays to its
//   end: at most 64 MB (the stems decoded whole would hold about 690 MB);
// - bouncing eight 3-minute stems to WAV beside `sox -m` mixing them to a
//   float WAV, and to M4A beside ffmpeg's amix encoding AAC at 256 kb/s
//   (ratios), with the GUI thread's longest stretch between two yields;
// - the resident memory a 6-stem 5-minute bounce adds: the mix held once
//   (about 115 MB) and at most 64 MB more.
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
#include "velkor/stem_sessions/engine/stem_engine.hpp"

using namespace velkor;
using namespace velkor::stem_sessions;
using namespace velkor::stem_sessions::engine;

namespace {

constexpr int stemSeconds = 300;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A 5-minute stereo stem of two tones and noise (so a codec has work), made once.
QString stem_file(const QString& name, int rate, int seconds = stemSeconds) {
    const QString path = folder().filePath(name);
    if (QFile::exists(path)) return path;
    QProcess::execute(
        "sox", {"-n", "-r", QString::number(rate), "-c", "2", "-b", "24", path, "synth",
                QString::number(seconds), "sine", "220", "sine", "331", "pinknoise", "vol", "0.4"});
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
    // Runs a bounce to its end, turning the event loop; the longest turn (GUI
    // work between two yields, the first slice counted from the call), in ms.
    double bounce(const QString& to, const store::StemSessionDocument& mix) {
        QElapsedTimer first;
        first.start();
        auto done = engine->bounce(QUrl::fromLocalFile(to), mix);
        double longest = double(first.nsecsElapsed()) / 1e6;
        while (!done.isFinished()) {
            // One turn: a slice of the render, or nothing while the file is written.
            QElapsedTimer stretch;
            stretch.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(stretch.nsecsElapsed()) / 1e6);
        }
        return done.result() ? longest : -1;
    }
    // Pulls until `frames` stem frames were mixed (the decoders set the pace).
    void mix(std::int64_t frames) {
        while (engine->renderedFrames() < frames)
            if (out->render(foundation::SilentAudioOutput::kMaxFrames) == 0) return;
    }
};

std::vector<StemEngine::StemFile> stems(const std::vector<std::pair<QString, int>>& files,
                                        int seconds = stemSeconds) {
    std::vector<StemEngine::StemFile> list;
    for (const auto& [name, rate] : files)
        list.push_back({QUuid::createUuid(), QUrl::fromLocalFile(stem_file(name, rate, seconds))});
    return list;
}

// The six-stem session the resident-memory figures play and bounce.
std::vector<StemEngine::StemFile> sixStems() {
    return stems({{"s1.wav", 48000},
                  {"s2.wav", 48000},
                  {"s3.flac", 48000},
                  {"s4.flac", 48000},
                  {"s5.wav", 48000},
                  {"s6.flac", 48000}});
}

store::StemSessionDocument mix_of(const std::vector<StemEngine::StemFile>& files) {
    store::StemSessionDocument d;
    for (const auto& f : files) {
        store::SessionStem s;
        s.id = f.stemID;
        s.gainDB = -3;
        d.stems.push_back(s);
    }
    return d;
}

double seconds_of(const QString& program, const QStringList& args) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e9;
}

// Eight 3-minute 48 kHz stereo stems; arg 0 bounces to WAV, 1 to M4A.
void BM_BounceEightStems(benchmark::State& state) {
    const bool aac = state.range(0) == 1;
    std::vector<std::pair<QString, int>> names;
    for (int i = 0; i < 8; ++i)
        names.push_back({QString("e%1.wav").arg(i), 48000});
    const auto eight = stems(names, 180);
    QStringList paths;
    for (const auto& f : eight)
        paths << f.url.toLocalFile();
    const QString theirs = folder().filePath(aac ? "theirs.m4a" : "theirs.wav");
    double tool = 0;
    if (aac) {
        QStringList args{"-v", "error", "-y"};
        for (const QString& p : paths)
            args << "-i" << p;
        args << "-filter_complex"
             << "amix=inputs=8"
             << "-c:a"
             << "aac"
             << "-b:a"
             << "256k" << theirs;
        tool = seconds_of("ffmpeg", args);
    } else {
        tool = seconds_of("sox", QStringList{"-m"} + paths +
                                     QStringList{"-e", "floating-point", "-b", "32", theirs});
    }
    Rig rig;
    rig.engine->loadStems(eight);
    const auto mix = mix_of(eight);
    double ours = 0, longest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        longest =
            std::max(longest, rig.bounce(folder().filePath(aac ? "ours.m4a" : "ours.wav"), mix));
        ours += double(t.nsecsElapsed()) / 1e9;
    }
    const double per = ours / double(state.iterations());
    state.counters["bounce_s"] = per;
    state.counters[aac ? "ffmpeg_amix_aac_s" : "sox_mix_s"] = tool;
    state.counters["ratio"] = per / tool;
    state.counters["longest_between_yields_ms"] = longest;
    state.SetLabel(aac ? "M4A, AAC 256 kb/s" : "float WAV");
}
BENCHMARK(BM_BounceEightStems)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_ResidentBouncingSixStems(benchmark::State& state) {
    const auto six = sixStems();
    double added = 0;
    for (auto _ : state) {
        Rig rig;
        rig.engine->loadStems(six);
        const double before = resident_mib("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        rig.bounce(folder().filePath("six.wav"), mix_of(six));
        added = resident_mib("VmHWM:") - before;
    }
    const double mixMiB = double(stemSeconds) * 48000 * 8 / (1024.0 * 1024.0);
    state.counters["resident_added_MiB"] = added;
    state.counters["mix_MiB"] = mixMiB;
    state.counters["over_the_mix_MiB"] = added - mixMiB;
    state.SetLabel(added - mixMiB <= 64 ? "the mix plus at most 64 MB" : "OVER the mix plus 64 MB");
}
BENCHMARK(BM_ResidentBouncingSixStems)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LoadFourStemsUntilPlayStarts(benchmark::State& state) {
    const auto four =
        stems({{"a44.flac", 44100}, {"b44.wav", 44100}, {"c48.flac", 48000}, {"d48.wav", 48000}});
    double ffmpegSeconds = 0;
    {
        QElapsedTimer t;
        t.start();
        for (const auto& s : four) {
            QProcess ffmpeg;
            ffmpeg.setStandardOutputFile(QProcess::nullDevice());
            ffmpeg.start("ffmpeg", {"-v", "error", "-i", s.url.toLocalFile(), "-f", "f32le", "-ar",
                                    "48000", "-"});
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
    const auto six = sixStems();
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
