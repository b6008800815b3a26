// The poll as the studio window runs it, over the real engine: one poll of an
// unchanged 64-track × 50-clip project, and one adoption of a changed one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/studio_view_model.hpp"

namespace {

using namespace velkor;
using namespace velkor::engine_client;

struct Project {
    std::filesystem::path dir;
    foundation::VirtualScheduler scheduler;
    studio::StudioProjectSaver saver{&scheduler};
    std::shared_ptr<AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    Uuid firstTrack;

    Project() {
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-bench-no-server", 1);
        std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-vm-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir = tmpl;
        foundation::install_scheduler(&scheduler);
        RealStudioEngineSeams seams;
        seams.uptime = [this] { return scheduler.uptime(); };
        seams.log = [](const std::string&) {};
        auto made = RealStudioEngine::create((dir / "Bench.vstudio").string(), false, seams);
        if (!made) std::abort();
        engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
        for (int t = 0; t < 64; ++t) {
            const std::string tid = "t" + std::to_string(t);
            engine->send(cmd::TrackAdd{tid, "Track " + std::to_string(t), t}).waitForFinished();
            for (int c = 0; c < 50; ++c)
                engine
                    ->send(cmd::Catalog{"clip.placeMidi",
                                        {{"clipId", tid + "c" + std::to_string(c)},
                                         {"trackId", tid},
                                         {"startTicks", c * 1920},
                                         {"lengthTicks", 960}}})
                    .waitForFinished();
        }
        studio::StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        vm->startPolling();
        waitForSleep();
        for (int i = 0; i < 3; ++i)
            poll();
        firstTrack = vm->snapshot()->tracks.at(0).id;
    }
    ~Project() {
        vm.reset();
        engine.reset();
        foundation::install_scheduler(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The loop is back asleep once its 33 ms delay is pending again.
    void waitForSleep() {
        while (!scheduler.hasTimerWithin(0.033))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    void poll() {
        scheduler.advance(0.033);
        waitForSleep();
    }
};

Project& project() {
    static Project p;
    return p;
}

void BM_PollUnchanged(benchmark::State& state) {
    Project& p = project();
    const uint64_t revision = p.vm->lastAdoptedRevision();
    for (auto _ : state)
        p.poll();
    if (p.vm->lastAdoptedRevision() != revision) state.SkipWithError("the project changed");
}
BENCHMARK(BM_PollUnchanged)->Unit(benchmark::kMicrosecond);

// The engine's own answer to the same question, without the view model: tells
// the view model's share of a poll from the engine client's.
void BM_EngineAnswerUnchanged(benchmark::State& state) {
    Project& p = project();
    const uint64_t revision = p.vm->lastAdoptedRevision();
    for (auto _ : state) {
        auto f = p.engine->snapshot(revision);
        f.waitForFinished();
        if (f.result().has_value()) state.SkipWithError("the project changed");
    }
}
BENCHMARK(BM_EngineAnswerUnchanged)->Unit(benchmark::kMicrosecond);

void BM_AdoptChanged(benchmark::State& state) {
    Project& p = project();
    bool muted = false;
    for (auto _ : state) {
        state.PauseTiming();
        muted = !muted;
        p.engine->send(cmd::TrackMute{p.firstTrack, muted}).waitForFinished();
        const uint64_t before = p.vm->lastAdoptedRevision();
        state.ResumeTiming();
        p.poll();
        if (p.vm->lastAdoptedRevision() == before) state.SkipWithError("nothing adopted");
    }
}
BENCHMARK(BM_AdoptChanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
