// The assistant's costs on the GUI thread and through the remote back end:
//   BM_PollAppliedTurn   one poll of a turn whose 20,000 events are already
//                        applied, against the 125 ms poll period and a 16.7 ms frame;
//   BM_DockUndoUnderToolCalls  the GUI thread's wait in a dock undo while
//                        another caller's tool calls keep taking the host lock;
//   BM_RemoteDeltas      50,000 deltas (about 5 MB) streamed through the remote
//                        back end, in MB/s, with `curl -sN` on the same endpoint as peer.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/copilot_backends.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"
#include "velkor/assistant/tarvix.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor;
using namespace velkor::assistant;
using nlohmann::json;

namespace {

// Measures three costs of the assistant: polling a turn that is already applied, undoing while
// another thread keeps calling tools, and streaming a long reply through the remote back end. The
// first uses a back end that returns one fixed document, so only the model's own work on it is
// timed. The second builds a real engine in a temporary folder, and the third reads from a local
// endpoint double. Each benchmark prepares its data before the timed loop. The streaming one also
// installs process-wide settings and secrets, which it must take out again before its locals end.
class FixedDocument final : public StudioCopilotBackend {
  public:
    // Handed out whole on each poll, so after the first one the model meets only events it has
    // already seen.
    std::string document;
    bool isAvailable() const override { return true; }
    CopilotResult<uint64_t> send(const StudioCopilotSendRequest&) override { return 1; }
    CopilotResult<std::string> poll(uint64_t) override { return document; }
    CopilotResult<void> cancel(uint64_t) override { return {}; }
    CopilotResult<void> clearHistory() override { return {}; }
    CopilotResult<bool> undo() override { return false; }
};

void BM_PollAppliedTurn(benchmark::State& state) {
    foundation::VirtualScheduler clock;
    auto backend = std::make_unique<FixedDocument>();
    json events = json::array();
    for (int i = 0; i < 20000; ++i) {
        // Every group of four holds a tool start, its finish and two text pieces. For example, i =
        // 5 starts call c5 and i = 6 finishes it, using i - 1 for the id. Over 20,000 events that
        // makes 5,000 calls and 10,000 text deltas.
        if (i % 4 == 1)
            events.push_back({{"seq", i},
                              {"type", "tool_call_started"},
                              {"call_id", "c" + std::to_string(i)},
                              {"tool", "studio_snapshot"},
                              {"tier", "read"},
                              {"args_summary", "{}"}});
        else if (i % 4 == 2)
            events.push_back({{"seq", i},
                              {"type", "tool_call_finished"},
                              {"call_id", "c" + std::to_string(i - 1)},
                              {"ok", true},
                              {"result_summary", "ok"}});
        else
            events.push_back({{"seq", i}, {"type", "text_delta"}, {"text", "some words "}});
    }
    // The turn id matches the 1 that send() returns and that pollOnce() is given. The state stays
    // "running", so the document never reports the turn as finished.
    backend->document = json{{"turn_id", 1}, {"state", "running"}, {"events", events}}.dump();
    StudioCopilotModel::Seams seams;
    seams.scheduler = &clock;
    seams.arguments = QStringList{};
    StudioCopilotModel model(std::move(backend), nullptr, seams);
    model.sendText("go");
    // Kept outside the timed loop, since applying the events is the cost this benchmark leaves
    // out.
    model.pollOnce(1);  // applies all 20,000
    for (auto _ : state)
        model.pollOnce(1);
    state.counters["events"] = 20000;
    state.SetLabel("budgets: 125 ms poll period, 16.7 ms frame");
}
BENCHMARK(BM_PollAppliedTurn)->Unit(benchmark::kMillisecond);

void BM_DockUndoUnderToolCalls(benchmark::State& state) {
    QTemporaryDir dir;
    engine_client::RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto made = engine_client::RealStudioEngine::create(dir.filePath("Bench.vstudio").toStdString(),
                                                        false, seams);
    if (!made) {
        state.SkipWithError("no engine");
        return;
    }
    const engine_client::EngineClient& client = (*made)->copilotClient();
    for (int t = 0; t < 64; ++t) {
        const std::string tid = "t" + std::to_string(t);
        (void)client.submit("track.add", {{"trackId", tid}, {"name", "Track " + tid}});
        // Gives 3,200 clips in all, which makes the snapshot large. Clips start 3840 ticks apart
        // and last 1920, so they do not overlap: the first ends at 1920 and the second begins at
        // 3840.
        for (int c = 0; c < 50; ++c)
            (void)client.submit("clip.placeMidi", {{"clipId", tid + "c" + std::to_string(c)},
                                                   {"trackId", tid},
                                                   {"startTicks", c * 3840},
                                                   {"lengthTicks", 1920}});
    }
    FfiCopilotBackend backend(client);
    std::atomic<bool> stop{false};
    // The thread uses client and stop by reference, so it must be joined before either goes out of
    // scope.
    std::thread caller([&] {
        while (!stop.load())
            (void)client.tool("studio_snapshot", json::object());
    });
    int n = 0;
    for (auto _ : state) {
        // Each undo needs a fresh edit to take back, and adding it must not count as undo time.
        // The counter keeps the track ids distinct: u0, u1 and so on.
        state.PauseTiming();
        (void)client.submit("track.add", {{"trackId", "u" + std::to_string(n++)}, {"name", "U"}});
        state.ResumeTiming();
        benchmark::DoNotOptimize(backend.undo());
    }
    // The flag has to be set before join(), or the loop would never end. Destroying a thread that
    // is still joinable would terminate the program.
    stop.store(true);
    caller.join();
    state.SetLabel("64 x 50 clips; another thread's studio_snapshot tool calls hold the lock");
}
// Time spent waiting for a lock uses almost no CPU, so only wall-clock time shows the wait.
BENCHMARK(BM_DockUndoUnderToolCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds a stream of server-sent events: one data line per delta, each closed by a blank line,
// with [DONE] as the end marker.
std::string sse_body(int deltas) {
    std::string body;
    const std::string word(60, 'w');
    for (int i = 0; i < deltas; ++i)
        body += "data: " + json{{"choices", {{{"delta", {{"content", word}}}}}}}.dump() + "\n\n";
    return body + "data: [DONE]\n\n";
}

void BM_RemoteDeltas(benchmark::State& state) {
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("d.ini"));
    // The installed pointer refers to a local object, as does the secret store's below, so both
    // are reset at the end of the function.
    foundation::install_defaults(&defaults);
    foundation::InMemorySecretStore secrets;
    foundation::KeychainStore::install(&secrets);
    (void)TarvixKeychain::item().set("bench-key-123");
    velkor::testing::EndpointDouble endpoint;
    const std::string body = sse_body(50000);
    velkor::testing::Reply reply = velkor::testing::sse({});
    // Pieces of 64 KiB, as a server's writes would arrive.
    for (std::size_t at = 0; at < body.size(); at += 65536)
        reply.pieces.push_back(body.substr(at, 65536));
    endpoint.set_fallback(reply);
    // The address is known only once the endpoint exists, and it is stored before the back end is
    // made.
    defaults.setValue(TarvixConfig::kBaseKey, QString::fromStdString(endpoint.base_url()));
    TarvixCopilotBackend backend;
    for (auto _ : state) {
        auto id = backend.send({"go", StudioCopilotRoute::tarvix("agent"), {}});
        // Polled as the dock polls (its 125 ms period shortened to 20 ms), so
        // the polls' own copies do not crowd out the turn they watch.
        for (;;) {
            // Nothing here runs an event loop, so pending Qt events are delivered by hand between
            // polls.
            QCoreApplication::processEvents();
            // The state leads the document; reading it needs no parse.
            const std::string doc = *backend.pollIfKnown(*id);
            // Any state other than running ends the wait, a failed turn included. Looking at the
            // first 64 characters avoids searching a document that grows with the reply.
            if (doc.substr(0, 64).find(R"("state":"running")") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        backend.clearHistory();
    }
    // Counts the whole stream, JSON and event framing included, which is also what curl receives.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));

    // The peer: curl reading the same stream to /dev/null, once.
    const std::string cmd =
        "curl -sN -o /dev/null -X POST -d '{}' '" + endpoint.base_url() + "/chat/completions'";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A missing or failing curl just leaves the counter out. As an example, 5,000,000 bytes in 0.5
    // seconds gives 10 MB/s.
    if (rc == 0) state.counters["curl_MBps"] = double(body.size()) / 1e6 / secs;
    foundation::KeychainStore::install(nullptr);
    foundation::install_defaults(nullptr);
}
// The loop sleeps between polls, so CPU time would overstate the throughput.
BENCHMARK(BM_RemoteDeltas)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since the streaming one processes Qt events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
