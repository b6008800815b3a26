// The poll as the studio window runs it, over the real engine, on a 64-track ×
// 50-clip project: an idle poll, a poll while the transport plays over an
// unchanged project, and the adoption of a one-command change. Each prints
// the CPU the engine worker and the GUI thread spent together per poll
// ("ours", the reported time), the budget and their ratio. BM_ResidentWhilePlaying
// runs 3,000 polls of a playing transport and prints the resident size at the
// start and at the end against the 400 MB budget.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace {

using namespace velkor;
using namespace velkor::engine_client;

// The CPU clock of one thread of this process, by its kernel id (the form
// glibc's pthread_getcpuclockid builds).
clockid_t thread_clock(pid_t tid) {
    return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
}

double clock_seconds(clockid_t c) {
    timespec ts{};
    if (clock_gettime(c, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The kernel id of this process's thread with the given name, 0 when none.
pid_t thread_named(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) {
            found = static_cast<pid_t>(std::atol(e->d_name));
            break;
        }
    }
    closedir(dir);
    return found;
}

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Project {
    std::filesystem::path dir;
    foundation::VirtualScheduler scheduler;
    studio::StudioProjectSaver saver{&scheduler};
    std::shared_ptr<AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    Uuid firstTrack;
    clockid_t gui = 0;
    clockid_t worker = 0;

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
        gui = thread_clock(static_cast<pid_t>(gettid()));
        const pid_t w = thread_named("velkor-engine");
        if (w == 0) std::abort();
        worker = thread_clock(w);
    }
    ~Project() {
        vm.reset();
        engine.reset();
        foundation::install_scheduler(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The loop is back asleep once its 33 ms delay is pending again. Blocks
    // between events, so the GUI thread's CPU is the poll's alone.
    void waitForSleep() {
        while (!scheduler.hasTimerWithin(0.033))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void poll() {
        scheduler.advance(0.033);
        waitForSleep();
    }
    double cpu() const { return clock_seconds(gui) + clock_seconds(worker); }
    // One poll, its worker and GUI-thread CPU in seconds.
    double timedPoll() {
        const double before = cpu();
        poll();
        return cpu() - before;
    }
    void setPlaying(bool on) {
        if (on)
            engine->send(cmd::TransportPlay{}).waitForFinished();
        else
            engine->send(cmd::TransportStop{}).waitForFinished();
        poll();
        poll();
    }
};

Project& project() {
    static Project p;
    return p;
}

void report(benchmark::State& state, double oursMs, double budgetMs) {
    state.counters["ours_ms"] = oursMs;
    state.counters["budget_ms"] = budgetMs;
    state.counters["ratio"] = oursMs / budgetMs;
}

// Poll CPU per iteration is the reported time (manual time), averaged.
void BM_PollUnchanged(benchmark::State& state) {
    Project& p = project();
    p.setPlaying(false);
    const uint64_t revision = p.vm->lastAdoptedRevision();
    double total = 0;
    for (auto _ : state) {
        const double s = p.timedPoll();
        total += s;
        state.SetIterationTime(s);
    }
    if (p.vm->lastAdoptedRevision() != revision) state.SkipWithError("the project changed");
    report(state, total * 1e3 / static_cast<double>(state.iterations()), 1.0);
}
BENCHMARK(BM_PollUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The transport plays, nothing else moves: every poll hands out a snapshot.
void BM_PollPlayingUnchanged(benchmark::State& state) {
    Project& p = project();
    p.setPlaying(true);
    const uint64_t revision = p.vm->lastAdoptedRevision();
    double total = 0;
    for (auto _ : state) {
        const double s = p.timedPoll();
        total += s;
        state.SetIterationTime(s);
    }
    if (p.vm->lastAdoptedRevision() != revision) state.SkipWithError("the project changed");
    if (!p.vm->snapshot()->transport.isPlaying) state.SkipWithError("not playing");
    p.setPlaying(false);
    report(state, total * 1e3 / static_cast<double>(state.iterations()), 3.0);
}
BENCHMARK(BM_PollPlayingUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The engine's own answer to an idle poll's question, without the view model.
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

// One mute, then the poll that adopts it; only the poll is counted.
void BM_AdoptChanged(benchmark::State& state) {
    Project& p = project();
    bool muted = false;
    double total = 0;
    for (auto _ : state) {
        muted = !muted;
        p.engine->send(cmd::TrackMute{p.firstTrack, muted}).waitForFinished();
        const uint64_t before = p.vm->lastAdoptedRevision();
        const double s = p.timedPoll();
        total += s;
        state.SetIterationTime(s);
        if (p.vm->lastAdoptedRevision() == before) state.SkipWithError("nothing adopted");
    }
    report(state, total * 1e3 / static_cast<double>(state.iterations()), 25.0);
}
BENCHMARK(BM_AdoptChanged)->UseManualTime()->Unit(benchmark::kMillisecond);

// 3,000 polls of a playing transport (about 100 s of the studio): resident
// size at the start and at the end, against 400 MB.
void BM_ResidentWhilePlaying(benchmark::State& state) {
    Project& p = project();
    p.setPlaying(true);
    double start = 0, end = 0;
    for (auto _ : state) {
        start = resident_mb();
        for (int i = 0; i < 3000; ++i)
            p.poll();
        end = resident_mb();
    }
    p.setPlaying(false);
    state.counters["start_mb"] = start;
    state.counters["end_mb"] = end;
    state.counters["budget_mb"] = 400;
    state.counters["ratio"] = end / 400;
    state.counters["growth_mb"] = end - start;
}
BENCHMARK(BM_ResidentWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
