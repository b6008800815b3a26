// One catalogue import of a 50 MB audio file from the loopback TLS site
// double, through the store (the GET taken whole, written to the private
// temporary folder, handed to a back-end double that answers at once), next
// to curl fetching the same URL from the same double into /dev/null. The
// counters give the ratio and the peak resident memory of each (the store's
// process and curl's); the store's rise over the imports is the body's size
// plus little (the double in the same process holds its own copy before).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "publisher_bench_rig.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher;
namespace library = velkor::library;

namespace {

constexpr std::size_t kBody = 50u * 1024 * 1024;

bool spin(const std::function<bool()>& done) {
    return publisher_bench_rig::spin(done, 120000);
}

double peakMB(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct SiteBench : publisher_bench_rig::BridgeRig {
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(dir.path().toStdString());
    velkor::testing::EndpointDouble site{tls};

    SiteBench() : BridgeRig("on import_audio result {\"audio_path\":\"/stored/import.wav\"}\n") {
        velkor::testing::Reply big = velkor::testing::status_reply(
            200, "OK", std::string(kBody, 'a'), "application/octet-stream");
        site.set_fallback(big);
        const QUrl base(QString::fromStdString(site.base_url()));
        store = std::make_unique<PublisherStore>(
            PublisherConfig{base, base,
                            QSslCertificate::fromPath(QString::fromStdString(tls.cert))},
            &clock);
    }
    // The store goes before the site it talks to.
    ~SiteBench() { store.reset(); }
    std::string url() const { return site.base_url() + "/audio/big.m4a"; }
};

void BM_Import50MBThroughTheStore(benchmark::State& state) {
    SiteBench rig;
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    CatalogueTrack t;
    t.trackId = "big";
    t.title = "Big";
    t.duration = 200;  // stated: nothing to measure
    t.audioUrl = rig.url();
    const double before = peakMB(RUSAGE_SELF);  // the double's own copy of the body included
    for (auto _ : state) {
        rig.store->setImportStatesForTesting({});
        QFuture<void> f = rig.store->importCatalogueTrack(t, rig.vm.get(), &rig.lib);
        if (!spin([&] { return f.isFinished(); })) state.SkipWithError("the import did not end");
        const auto it = rig.store->importStates().find("big");
        if (it == rig.store->importStates().end() ||
            it->second != CatalogueImportState{CatalogueImportState::Step::completed})
            state.SkipWithError("the import did not complete");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBody));
    state.counters["peak_rss_MB"] = peakMB(RUSAGE_SELF);
    state.counters["peak_rise_MB"] = peakMB(RUSAGE_SELF) - before;
}
BENCHMARK(BM_Import50MBThroughTheStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Curl50MB(benchmark::State& state) {
    SiteBench rig;
    const std::string url = rig.url();
    const std::string ca = rig.tls.cert;
    // curl's own peak, as time(1) reads it from its child: a child forked from
    // this process would count this process's pages.
    const std::string peakFile = rig.dir.filePath("curl-peak").toStdString();
    double curlPeakKB = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            execl("/usr/bin/time", "time", "-f", "%M", "-o", peakFile.c_str(), "curl", "-sS",
                  "--fail", "--cacert", ca.c_str(), "-o", "/dev/null", url.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The double answers on its own thread; this one only waits.
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
        std::ifstream in(peakFile);
        double kb = 0;
        if (in >> kb) curlPeakKB = std::max(curlPeakKB, kb);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBody));
    state.counters["peak_rss_MB"] = curlPeakKB / 1024.0;
}
BENCHMARK(BM_Curl50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
