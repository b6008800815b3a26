// The sounds library's speed: a scan of 20,000 files against `find | sort`,
// filtering 60,000 sounds per keystroke against one frame (16.7 ms), and a
// 50 MB download from the loopback double against curl. Each line printed at
// the end gives ours, the peer or budget, and the ratio from this run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSslCertificate>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "velkor/studio/browser/sounds_downloader.hpp"
#include "velkor/studio/browser/sounds_vault.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace fs = std::filesystem;
using namespace velkor::studio::browser;

namespace {

// The process id keeps simultaneous runs apart, and remove_all clears what an earlier process with
// the same id may have left. The static initializer runs once, so later calls do not wipe the
// fixtures.
fs::path bench_root() {
    static fs::path root = [] {
        fs::path p =
            fs::temp_directory_path() / ("velkor-sounds-bench-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return root;
}

const fs::path& scan_fixture() {
    static fs::path root = [] {
        fs::path p = bench_root() / "vault";
        // 200 packs of 100 files make the 20,000. The files are empty, so the work lies in walking
        // folders and handling names. Both scan benchmarks call this before their timed loop.
        for (int f = 0; f < 200; ++f) {
            fs::path folder = p / ("Pack " + std::to_string(f)) / "Loops";
            fs::create_directories(folder);
            for (int i = 0; i < 100; ++i)
                std::ofstream(folder / ("Loop " + std::to_string(i) + " 120bpm Am.wav"));
        }
        return p;
    }();
    return root;
}

void BM_Scan20000(benchmark::State& state) {
    const auto& root = scan_fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(StudioVaultScanner::scan(root, 60000).assets.size());
}
BENCHMARK(BM_Scan20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindSort20000(benchmark::State& state) {
    // The quotes keep a temporary path with spaces in one piece for the shell.
    const std::string cmd =
        "find '" + scan_fixture().string() + "' -type f -name '*.wav' | sort > /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
// find and sort run in child processes, whose CPU time this process's clock does not count, so
// wall time is needed. UseRealTime also adds "/real_time" to the reported name, which main looks
// up.
BENCHMARK(BM_FindSort20000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<StudioSoundAsset> many_sounds() {
    std::vector<StudioSoundAsset> out;
    // The fixed seed gives one build the same sounds on every run.
    std::mt19937 rng(7);
    const char* words[] = {"kick", "snare", "hat", "pad",   "bass",
                           "lead", "dry",   "wet", "vinyl", "tape"};
    for (int i = 0; i < 60000; ++i) {
        StudioSoundAsset a;
        // For example, i = 307 falls in "Pack 7" (307 % 300) and might get the id "Pack 7/kick dry
        // 307.wav" and so the name "kick dry 307".
        a.id = "Pack " + std::to_string(i % 300) + "/" + words[rng() % 10] + " " +
               words[rng() % 10] + " " + std::to_string(i) + ".wav";
        a.name = fs::path(a.id).stem().string();
        a.pack = "Pack " + std::to_string(i % 300);
        a.kind = StudioSoundKind(rng() % 4);
        // About two thirds get a tempo, from 80 to 159, and about half a key, so the filter also
        // meets sounds lacking either.
        if (rng() % 3) a.bpm = 80 + double(rng() % 80);
        if (rng() % 2) a.key = "A min";
        a.haystack = StudioSoundsSearch::normalize(a.name + " " + a.pack + " " + kind_word(a.kind) +
                                                   " " + a.key.value_or(""));
        out.push_back(std::move(a));
    }
    return out;
}

void BM_Filter60000PerKeystroke(benchmark::State& state) {
    // The library may call this function several times while settling the iteration count; the
    // static builds the list only once.
    static const auto sounds = many_sounds();
    const std::string typed = "kick dry";
    StudioSoundFilter f;
    f.inTempo = true;
    std::size_t n = 1;
    for (auto _ : state) {
        f.query = typed.substr(0, n);
        // Cycles through the prefixes as if typing: "k", "ki" and so on to all 8 characters, then
        // 8 % 8 + 1 starts again at 1. The reported time is thus an average over short and long
        // queries.
        n = n % typed.size() + 1;
        // The panel's own choice: pointers into the scanned sounds, nothing copied.
        benchmark::DoNotOptimize(
            StudioSoundsSearch::select(sounds, f, 120, std::string("A min")).size());
    }
}
// Without UseRealTime the name has no suffix and the figure is CPU time; main looks it up under
// the bare name.
BENCHMARK(BM_Filter60000PerKeystroke)->Unit(benchmark::kMillisecond);

struct DownloadFixture {
    // Must stay ahead of `server`, which is constructed from it.
    velkor::testing::TlsFiles tls =
        velkor::testing::make_certificate((bench_root() / "tls").string());
    velkor::testing::EndpointDouble server{tls};
    std::string body;
    fs::path vault = bench_root() / "downloads";
    DownloadFixture() {
        const std::uint32_t data = 50u << 20;
        // A 44-byte WAV header for 16-bit mono PCM: 88200 is 44100 frames of 2 bytes, and the RIFF
        // size is the data plus the 36 header bytes that follow that field. The explicit lengths
        // of 4 matter, since a plain literal would end at its first zero byte.
        body = "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) +
               std::string("\x01\x00\x01\x00", 4) + le32(44100) + le32(88200) +
               std::string("\x02\x00\x10\x00", 4) + "data" + le32(data);
        body.resize(body.size() + data, '\x11');
        velkor::testing::Reply r;
        r.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n";
        // The body is 52,428,844 bytes, so it is sent as 50 pieces of 1 MiB and a last one of 44
        // bytes.
        for (std::size_t at = 0; at < body.size(); at += 1 << 20)
            r.pieces.push_back(body.substr(at, 1 << 20));
        server.set_fallback(r);
        fs::create_directories(vault / "p");
    }
    static std::string le32(std::uint32_t v) {
        std::string s(4, '\0');
        // Lowest byte first, whatever the host's order: 44100 is 0xAC44 and becomes 44 AC 00 00.
        for (int i = 0; i < 4; ++i)
            s[std::size_t(i)] = char((v >> (8 * i)) & 0xff);
        return s;
    }
    static DownloadFixture& get() {
        // Built by whichever download benchmark runs first and shared by both, outside their timed
        // loops.
        static DownloadFixture f;
        return f;
    }
};

void BM_Download50MB(benchmark::State& state) {
    auto& f = DownloadFixture::get();
    // The double's own certificate is handed over as the authority, as curl gets it through
    // --cacert.
    auto transport = std::make_shared<StudioSoundsNetworkTransport>(
        QSslCertificate::fromPath(QString::fromStdString(f.tls.cert)));
    StudioSoundsCatalogClient client(
        transport, QUrl(QStringLiteral("https://127.0.0.1:%1").arg(f.server.port())));
    StudioSoundsDownloader d(transport, client);
    StudioSoundsCatalogAsset asset{"big", "Big", "Big", StudioSoundKind::loop, {}, {},
                                   {},    true,  {}};
    for (auto _ : state) {
        // Clears the previous iteration's file so that each one starts without it; the removal is
        // inside the timed loop.
        fs::remove(f.vault / "p/Big.wav");
        auto out = d.downloadOne(asset, "p", f.vault, "k");
        if (!out.verification.isOk()) state.SkipWithError("the download failed");
    }
    // Header included, and the same count as for curl, so the two throughput figures compare
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.body.size()));
}
BENCHMARK(BM_Download50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Curl50MB(benchmark::State& state) {
    auto& f = DownloadFixture::get();
    // Writes to its own file in the same vault, so both downloads land on the same disk.
    const std::string cmd = "curl -s --cacert '" + f.tls.cert + "' -o '" +
                            (f.vault / "curl.wav").string() +
                            "' https://127.0.0.1:" + std::to_string(f.server.port()) +
                            "/api/sounds/assets/big/download";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.body.size()));
}
BENCHMARK(BM_Curl50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the closing ratios.
class Collect : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Accumulated times are seconds over all iterations: 2 s over 40 iterations gives 50 ms.
        // The name's suffix picks the wall or CPU clock, matching how the benchmark was
        // registered. Aggregate rows are left out, and a repeat under the same name overwrites the
        // earlier value.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ms[r.benchmark_name()] =
                    (r.benchmark_name().ends_with("/real_time") ? r.real_accumulated_time
                                                                : r.cpu_accumulated_time) *
                    1e3 / double(r.iterations);
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto line = [&](const char* what, const std::string& ours, const std::string& peer,
                    const char* peerName) {
        // A --benchmark_filter run may leave out either side; the line is then dropped, and
        // operator[] never adds an empty entry.
        if (!reporter.ms.contains(ours) || !reporter.ms.contains(peer)) return;
        const double a = reporter.ms[ours], b = reporter.ms[peer];
        std::printf("%s: ours %.2f ms, %s %.2f ms, ratio %.2f\n", what, a, peerName, b, a / b);
    };
    // These names must match the registered functions plus the suffix; a renamed benchmark would
    // silently lose its line.
    line("scan of 20,000 files", "BM_Scan20000/real_time", "BM_FindSort20000/real_time",
         "find | sort");
    line("50 MB download", "BM_Download50MB/real_time", "BM_Curl50MB/real_time", "curl");
    if (reporter.ms.contains("BM_Filter60000PerKeystroke"))
        std::printf(
            "filter of 60,000 sounds per keystroke: ours %.2f ms, budget 16.70 ms, ratio %.2f\n",
            reporter.ms["BM_Filter60000PerKeystroke"],
            reporter.ms["BM_Filter60000PerKeystroke"] / 16.7);
    benchmark::Shutdown();
    // Comes after the last use of the fixtures, whose files all lie under this folder.
    fs::remove_all(bench_root());
    return 0;
}
