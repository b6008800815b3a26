// One candidate through the publish pipeline over the real bridge and a
// back-end double that answers at once (convert, fingerprint, lookup,
// publish: four round trips through the pipe), and the generated cover alone:
// painted at 1024 x 1024, encoded as JPEG and written.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fstream>

#include "publisher_bench_rig.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
namespace foundation = velkor::foundation;
namespace library = velkor::library;

namespace {

bool spin(const std::function<bool()>& done) {
    return publisher_bench_rig::spin(done, 60000);
}

struct PipelineBench : publisher_bench_rig::BridgeRig {
    PipelineBench() : BridgeRig(publisher_bench_rig::kPipelineAnswers) { openSignedInStore(); }
};

void BM_PublishOneCandidate(benchmark::State& state) {
    PipelineBench rig;
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    library::Track track;
    track.id = QUuid::createUuid();
    track.title = "Night Drive";
    track.audioFileName = "night.wav";
    track.artist = "Ada";
    PublishCandidate c = PublishCandidate::from(track);
    // Its own artwork on disk, so the figure is the pipeline's, not the cover's.
    c.sourceTrack.customArtworkFileName = "own.jpg";
    std::ofstream((rig.files.artworkDirectory() + "/own.jpg").toStdString()) << "jpeg";
    for (auto _ : state) {
        rig.store->setCandidatesForTesting({c});
        QFuture<void> run =
            rig.store->publishTrackForTesting(0, "kc-bench", rig.vm.get(), &rig.lib);
        if (!spin([&] { return run.isFinished(); })) state.SkipWithError("the run did not end");
    }
    const auto* done =
        std::get_if<PublishStatus::Published>(&rig.store->candidates().front().status.value);
    if (!done) state.SkipWithError("the candidate was not published");
}
BENCHMARK(BM_PublishOneCandidate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderGeneratedCover(benchmark::State& state) {
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    foundation::install_log_sink([](const std::string&) {});
    const QUuid id = QUuid::createUuid();
    for (auto _ : state) {
        auto path = PublisherStore::renderProceduralArtwork(id);
        if (!path) state.SkipWithError("no cover written");
        benchmark::DoNotOptimize(path);
    }
    foundation::install_log_sink({});
}
BENCHMARK(BM_RenderGeneratedCover)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
