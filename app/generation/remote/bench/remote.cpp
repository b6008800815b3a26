// One generation whose audio is 200 MB, from the loopback server double:
// the client's whole flow (submit, one poll, download, write) against
// `curl -s -o` fetching the same audio URL. Prints both and their ratio from
// one run, then the Google Benchmark figures.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "generation_server_double.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"

namespace {

using namespace velkor::generation::remote;
using namespace velkor::generation::testing;

// Times two ways of fetching the same audio by wall clock: the service driven through a full
// generation, and a `curl` child process. `main` makes the Qt application, then one `Bench`, and
// publishes its address in a global because the benchmark functions receive only their state. The
// server, the virtual scheduler and the output folder are shared by all runs and live until `main`
// returns. `main` first makes one direct comparison and then hands over to the registered
// benchmarks, which call the same two methods.
constexpr size_t kAudioBytes = 200u * 1024 * 1024;

struct Bench {
    GenerationServerDouble server;
    velkor::foundation::VirtualScheduler clock;
    QTemporaryDir out;
    Bench() {
        std::string audio(kAudioBytes, '\x5a');
        server.http.set_fallback(status_reply(200, "OK", audio, "audio/wav"));
    }
    // Each call scripts one submission and one completed poll, so the flow waits once before it
    // downloads. That wait runs on the virtual clock, while the returned seconds come from the
    // steady clock.
    double generate() {
        server.submitReplies({json_reply(R"({"id":"big"})")});
        server.pollReplies("big", {json_reply(R"({"status":"completed"})")});
        RemoteGenerationService svc(server.url(), "k", {&clock, {}});
        RemoteGenerationParams p;
        const auto start = std::chrono::steady_clock::now();
        // With `false` the flow skips the library POST, leaving submit, poll, download and write
        // inside the timing.
        auto f = svc.generate(p, out.path(), false);
        drive(f, clock);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!f.result())
            std::fprintf(stderr, "generate failed: %s\n", f.result().error().description().c_str());
        return s;
    }
    double curl() {
        const QString url =
            QString::fromStdString(server.url() + jobs_path("big") + "/audio?variant=0");
        const auto start = std::chrono::steady_clock::now();
        QProcess::execute("curl", {"-s", "-o", out.filePath("curl.wav"), url});
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

Bench* bench = nullptr;

void BM_Generate200MB(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(bench->generate());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAudioBytes));
}
// Manual time makes the figure the seconds the method returned, leaving out the scripting of
// replies and the construction of the service.
BENCHMARK(BM_Generate200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Curl200MB(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(bench->curl());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAudioBytes));
}
BENCHMARK(BM_Curl200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the first generation, since the service posts its timers to the
    // application object.
    QCoreApplication app(argc, argv);
    Bench b;
    bench = &b;
    const double ours = b.generate();
    const double peer = b.curl();
    // A ratio above 1 means the client was slower: 0.30 s against 0.20 s prints 1.50.
    std::printf("generate 200 MB: %.3f s; curl -s -o: %.3f s; ratio %.2f\n", ours, peer,
                ours / peer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
