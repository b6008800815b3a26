// A 3-minute, 16-track master export through the export sheet's presenter
// against the engine's own call, with the longest stall of the main thread
// during the sheet's run; and AAC from the engine against ffmpeg on the same
// master.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/export/export_dialog.hpp"
#include "velkor/studio/view_model/project_saver.hpp"

namespace {

using namespace velkor;
using namespace velkor::engine_client;

// Members are declared in the order they depend on each other, so destruction runs backwards: the
// view model goes first, then the engine, the saver and the scheduler it points to, and last the
// temporary folder.
struct Session {
    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    std::unique_ptr<studio::StudioProjectSaver> saver;
    std::shared_ptr<AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;

    Session() {
        // Set before the engine is created, because it keeps the JACK client library from starting
        // a server of its own.
        setenv("JACK_NO_START_SERVER", "1", 1);
        foundation::install_scheduler(&scheduler);
        saver = std::make_unique<studio::StudioProjectSaver>(&scheduler);
        RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made =
            RealStudioEngine::create((dir.path() + "/B.vstudio").toStdString(), false, seams);
        if (!made) std::abort();
        engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
        send(cmd::Catalog{"project.new", {{"name", "Bench"}}});
        for (int i = 0; i < 16; ++i) {
            const std::string wav = (dir.path() + "/s" + QString::number(i) + ".wav").toStdString();
            // Makes 180 seconds of a sine, from 110 Hz on track 0 to 710 Hz on track 15. At 0.05
            // the sixteen tones sum to at most 0.8 of full scale before any gain.
            const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + wav + "' synth 180 sine " +
                                    std::to_string(110 + 40 * i) + " vol 0.05 2>/dev/null";
            if (std::system(sox.c_str()) != 0) std::abort();
            const std::string tid = "t" + std::to_string(i);
            send(cmd::TrackAdd{tid, tid, i});
            // All clips start at tick 0, so the sixteen tracks sound together for the whole three
            // minutes.
            send(cmd::Catalog{"import.audio",
                              {{"sourcePath", wav}, {"targetTrackId", tid}, {"startTicks", 0}}});
        }
        studio::StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = saver.get();
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        auto f = vm->adoptFresh();
        // Pumps events instead of blocking, so that work queued to this thread can run while the
        // project is adopted.
        while (!f.isFinished())
            QCoreApplication::processEvents();
    }
    // Blocks until the engine has answered, so commands take effect in the order written. A
    // refusal aborts, since a half-built project would give timings of something else.
    void send(const StudioEngineCommand& c) {
        auto f = engine->send(c);
        f.waitForFinished();
        if (!f.result().ok) std::abort();
    }
    QString out() const { return dir.path() + "/out"; }
};

// Built on first use, before the timing loop of whichever benchmark comes first, and shared by the
// rest. The QCoreApplication must exist by then, as the constructor processes events.
Session& session() {
    static Session s;
    return s;
}

void BM_MasterExportThroughTheSheet(benchmark::State& state) {
    auto& s = session();
    double longestStall = 0;
    for (auto _ : state) {
        studio::StudioExportDialog d(*s.vm, s.out());
        d.setLoudness(StudioLoudnessTarget::streaming);
        d.setIncludeManifest(false);
        QElapsedTimer gap;
        QTimer tick;
        // Wakes the loop about every millisecond. Without it WaitForMoreEvents could sleep through
        // an idle stretch, and that sleep would be counted as a stall.
        tick.start(1);
        // Started before startExport, so the work done inside that call is part of the first gap.
        // A handler that holds the thread for 40 ms shows up as a gap of at least 40 ms.
        gap.start();
        d.startExport();
        while (d.busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longestStall = std::max(longestStall, gap.nsecsElapsed() / 1e6);
            gap.restart();
        }
        if (!d.outcome() || !d.outcome()->ok) state.SkipWithError("export failed");
    }
    // The maximum over all iterations, not an average.
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_MasterExportThroughTheSheet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Waits on the future without an event loop, which leaves the sheet's own cost as the difference.
// The WAV it writes is the input of the ffmpeg benchmark.
void BM_MasterExportEngineCall(benchmark::State& state) {
    auto& s = session();
    for (auto _ : state) {
        StudioExportRequest r;
        r.loudness = StudioLoudnessTarget::streaming;
        r.outputPath = (s.out() + "/direct.wav").toStdString();
        auto f = s.engine->exportAudio(r);
        f.waitForFinished();
        if (!f.result().ok) state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_MasterExportEngineCall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Times a whole export from the project, normalization included, whereas ffmpeg below starts from
// a finished WAV.
void BM_AacExportEngine(benchmark::State& state) {
    auto& s = session();
    for (auto _ : state) {
        StudioExportRequest r;
        r.format = StudioExportFormat::aac;
        r.loudness = StudioLoudnessTarget::streaming;
        r.outputPath = (s.out() + "/direct.m4a").toStdString();
        auto f = s.engine->exportAudio(r);
        f.waitForFinished();
        if (!f.result().ok) state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_AacExportEngine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AacFfmpegOnTheSameWav(benchmark::State& state) {
    auto& s = session();
    // Written by BM_MasterExportEngineCall, so that benchmark has to run earlier in the same
    // process; a filter that leaves it out leaves ffmpeg without input.
    const std::string wav = (s.out() + "/direct.wav").toStdString();
    const std::string m4a = (s.out() + "/ffmpeg.m4a").toStdString();
    for (auto _ : state) {
        const std::string c = "ffmpeg -v error -y -i '" + wav + "' -c:a aac '" + m4a + "'";
        if (std::system(c.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
// Real time is needed here because the encoding happens in a child process, whose CPU time is not
// the benchmark thread's.
BENCHMARK(BM_AacFfmpegOnTheSameWav)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
