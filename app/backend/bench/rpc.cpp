// The back-end bridge's client: calls per second against the back-end double
// (one and sixteen in flight), and one 64 MB line taken in 64 KiB reads, split
// alone and split and read as a reply (time, peak resident memory; 16 MB
// beside 64 MB shows the cost grows with the line, not with its square).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "velkor/backend/json_rpc_client.hpp"
#include "velkor/backend/line_buffer.hpp"
#include "velkor/backend/rpc_models.hpp"

using namespace velkor;
using namespace velkor::backend;

namespace {

// Measures the client in two ways. The call benchmark starts a child process through a link named
// python3 and times batches of overlapping requests. The long-line benchmarks need no process:
// they build one reply in memory and feed it to a fresh `LineBuffer` on each pass, so their
// difference is the cost of reading the reply.
double peak_resident_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives this in KiB, so 2048 becomes 2.0. The mark never falls within a process, so a
    // figure also covers benchmarks run earlier.
    return double(u.ru_maxrss) / 1024.0;
}

void BM_CallsInFlight(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string python = dir.path().toStdString() + "/python3";
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    // The temporary stream closes at the end of this statement, so the scenario is on disk before
    // the child starts.
    std::ofstream(python + ".scenario") << "no-record\n";
    foundation::VirtualScheduler clock;
    JSONRPCClient client(python, "-m", "velkor_backend.rpc_server", {}, &clock);
    if (!client.start()) {
        state.SkipWithError("the double did not start");
        return;
    }
    const int inFlight = int(state.range(0));
    JSONValue params(JSONValue::Object{{"prompt", "a short line"}, {"n", 3}});
    std::vector<QFuture<RPCResult>> calls;
    calls.resize(std::size_t(inFlight));
    for (auto _ : state) {
        // The whole batch is sent before the first wait; waiting inside this loop would leave just
        // one call in flight.
        for (auto& c : calls)
            c = client.send("ping", params, 30);
        for (auto& c : calls) {
            c.waitForFinished();
            if (!c.result()) state.SkipWithError("a call failed");
        }
    }
    // Counts calls, not batches: 100 iterations of 16 give 1600 items.
    state.SetItemsProcessed(state.iterations() * inFlight);
}
// Wall time, because the work is mostly waiting on another process, which this thread's CPU time
// would not show.
BENCHMARK(BM_CallsInFlight)->Arg(1)->Arg(16)->UseRealTime();

std::string long_reply(std::size_t bytes) {
    std::string line = R"({"jsonrpc":"2.0","id":"A","result":")";
    line.append(bytes, 'x');
    line += "\"}\n";
    return line;
}

void BM_LongLineSplit(benchmark::State& state) {
    // The argument is in MiB: 16 << 20 is 16777216 filler bytes, plus the JSON around them.
    const std::string line = long_reply(std::size_t(state.range(0)) << 20);
    constexpr std::size_t read = 64 * 1024;
    for (auto _ : state) {
        LineBuffer buffer;
        std::size_t seen = 0;
        // `substr` clamps at the end, so the last read may be short: the 16 MiB line takes 256
        // full reads and a small one.
        for (std::size_t at = 0; at < line.size(); at += read)
            buffer.feed(std::string_view(line).substr(at, read),
                        [&](std::string_view l) { seen += l.size(); });
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
    state.counters["peak_rss_MiB"] = peak_resident_mib();
}
BENCHMARK(BM_LongLineSplit)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_LongLineRead(benchmark::State& state) {
    const std::string line = long_reply(std::size_t(state.range(0)) << 20);
    constexpr std::size_t read = 64 * 1024;
    for (auto _ : state) {
        LineBuffer buffer;
        bool ok = false;
        for (std::size_t at = 0; at < line.size(); at += read)
            buffer.feed(std::string_view(line).substr(at, read), [&](std::string_view l) {
                // Runs once a whole line is in; the only newline is the last byte, so `ok` stays
                // false until the final read.
                ok = std::holds_alternative<RPCResponse>(read_incoming_line(l).value);
            });
        if (!ok) state.SkipWithError("the reply did not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
    state.counters["peak_rss_MiB"] = peak_resident_mib();
}
BENCHMARK(BM_LongLineRead)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Made before the benchmarks run, so the Qt classes they use have their application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
