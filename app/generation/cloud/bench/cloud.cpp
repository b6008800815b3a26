// The cloud client's two heavy paths against their command-line peers, from one run:
//   BM_LandDataURL   a 50 MB WAV sent as a data URL by the chat-completions double,
//                    decoded and landed as "variant-1.wav"; peer: `base64 -d` of the
//                    same payload from a file into a file;
//   BM_Download      100 MB downloaded from the task API double into "variant-1.wav";
//                    peer: `curl -s -o` of the same address.
// Counters: ours and the peer in seconds, and peer / ours (above 1: we are faster).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::generation::cloud;
using velkor::testing::EndpointDouble;

namespace {

// Waits on the main thread while running its event loop. The client posts the arming and
// cancelling of its timers to the application's thread, so a plain blocking wait would leave those
// posts unhandled. The 100 microsecond sleep bounds how finely a finish is noticed.
template <class T>
T await(QFuture<T> f) {
    while (!f.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return f.result();
}

// Builds bytes that pass the client's WAV test: "RIFF" at 0 and "WAVE" at 8. The client then
// writes them directly and no converter runs. Needs at least 16 bytes; bytes 16 to 43 stay zero,
// and byte 44 is 44 × 31 % 251 = 109.
std::string wavOf(std::size_t bytes) {
    std::string w(bytes, '\0');
    const char head[] = "RIFF\0\0\0\0WAVEfmt ";
    // Copies 16 characters, which leaves out the literal's closing NUL.
    std::copy(head, head + 16, w.begin());
    for (std::size_t i = 44; i < bytes; ++i)
        w[i] = char(i * 31 % 251);
    return w;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Gives -1 when the command fails, which shows up as a negative peer counter. The time includes
// the start of the shell.
double timeCommand(const std::string& cmd) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return seconds(t0);
}

void BM_LandDataURL(benchmark::State& state) {
    // 50 MiB is 52,428,800 bytes, which base64 turns into 69,905,068 characters.
    const std::string wav = wavOf(50u << 20);
    const std::string payload = QByteArray::fromStdString(wav).toBase64().toStdString();
    const std::string body =
        nlohmann::json{
            {"choices",
             {{{"message",
                {{"role", "assistant"},
                 {"audio", {{{"audio_url", {{"url", "data:audio/wav;base64," + payload}}}}}}}}}}}}
            .dump();
    EndpointDouble service;
    service.set_fallback(velkor::testing::json_reply(body));
    // The public host is named in the base URL, which switches the client to the chat-completions
    // dialect; with an empty publicHost it would use the task API.
    VIRIdiziDovevIzuveza client("", "http://127.0.0.1:" + std::to_string(service.port()),
                                {.publicHost = "127.0.0.1"});
    QTemporaryDir dir;
    CloudGenerationParams p;
    p.caption = "bench";
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = await(client.generate(p, dir.filePath("job").toStdString()));
        // Covers the whole way from the request to the landed file: transfer, JSON reading,
        // decoding and writing.
        ours += seconds(t0);
        ++runs;
        if (!r) state.SkipWithError(r.error().description().c_str());
    }
    // The payload is written before the peer's clock starts, and the peer runs once against the
    // mean of our runs.
    const std::string in = dir.filePath("payload.b64").toStdString();
    std::ofstream(in, std::ios::binary) << payload;
    const double peer =
        timeCommand("base64 -d '" + in + "' > '" + dir.filePath("peer.wav").toStdString() + "'");
    state.counters["ours_s"] = ours / runs;
    state.counters["base64_d_s"] = peer;
    state.counters["peer_over_ours"] = peer / (ours / runs);
    state.SetBytesProcessed(int64_t(runs) * int64_t(wav.size()));
}
// Wall time is needed because the work happens on the client's own thread, where the CPU time of
// the main thread would miss it.
BENCHMARK(BM_LandDataURL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Download(benchmark::State& state) {
    const std::string wav = wavOf(100u << 20);
    EndpointDouble service;
    service.set_fallback(velkor::testing::status_reply(200, "OK", wav, "audio/wav"));
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    // No public host is given, so the client stays on the task API, the dialect downloadAudio
    // belongs to.
    VIRIdiziDovevIzuveza client("", base, {});
    QTemporaryDir dir;
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = await(client.downloadAudio("/out/a.wav", dir.filePath("job").toStdString()));
        ours += seconds(t0);
        ++runs;
        if (!r) state.SkipWithError(r.error().description().c_str());
    }
    // The query holds "/out/a.wav" in percent-encoded form, the same path the client is asked for
    // above.
    const double peer = timeCommand("curl -s -o '" + dir.filePath("peer.wav").toStdString() +
                                    "' '" + base + "/v1/audio?path=%2Fout%2Fa.wav'");
    state.counters["ours_s"] = ours / runs;
    state.counters["curl_s"] = peer;
    state.counters["peer_over_ours"] = peer / (ours / runs);
    state.SetBytesProcessed(int64_t(runs) * int64_t(wav.size()));
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before a client is used: timers are posted to it, and
    // await runs its events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
