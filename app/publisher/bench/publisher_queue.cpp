// The publish queue and the published catalogue over the real bridge and a
// back-end double that answers at once: a publish-all run of 50 candidates
// (per candidate; beside it the four bare round trips through the pipe each
// candidate's pipeline makes, so the application's own part is the
// difference), and one catalogue fetch matched against a library of N tracks
// with M catalogue tracks naming the last library tracks (linear in both).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fstream>

#include <nlohmann/json.hpp>

#include "publisher_bench_rig.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
namespace library = velkor::library;

namespace {

bool spin(const std::function<bool()>& done) {
    return publisher_bench_rig::spin(done, 120000);
}

const std::string kPipeline = std::string(publisher_bench_rig::kPipelineAnswers) +
                              "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n";

struct QueueBench : publisher_bench_rig::BridgeRig {
    explicit QueueBench(const std::string& scenario) : BridgeRig(scenario) { openSignedInStore(); }
    void setLibrary(const std::vector<library::Track>& tracks) {
        QDir().mkpath(QFileInfo(files.libraryURL()).path());
        QFile json(files.libraryURL());
        if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        json.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        json.close();
        lib.load();
    }
};

std::vector<library::Track> someTracks(std::int64_t n) {
    std::vector<library::Track> out;
    for (std::int64_t i = 0; i < n; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.audioFileName = "song-" + std::to_string(i) + ".wav";
        t.artist = "Ada";
        t.bpm = 120;
        out.push_back(std::move(t));
    }
    return out;
}

void BM_PublishAllFiftyCandidates(benchmark::State& state) {
    QueueBench rig(kPipeline);
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    std::vector<PublishCandidate> queue;
    for (const library::Track& t : someTracks(50)) {
        PublishCandidate c = PublishCandidate::from(t);
        // Art of its own on disk: the figure is the queue's, not the cover's.
        c.sourceTrack.customArtworkFileName = "own.jpg";
        queue.push_back(std::move(c));
    }
    std::ofstream((rig.files.artworkDirectory() + "/own.jpg").toStdString()) << "jpeg";
    for (auto _ : state) {
        rig.store->setCandidatesForTesting(queue);
        QFuture<void> run = rig.store->publishAll(rig.vm.get(), &rig.lib);
        if (!spin([&] { return run.isFinished(); })) state.SkipWithError("the run did not end");
    }
    for (const PublishCandidate& c : rig.store->candidates())
        if (!std::holds_alternative<PublishStatus::Published>(c.status.value))
            state.SkipWithError("a candidate was not published");
    state.SetItemsProcessed(state.iterations() * 50);
    state.counters["ms_per_candidate"] = benchmark::Counter(
        double(state.iterations()) * 50, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PublishAllFiftyCandidates)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pipe's share of one candidate: four requests answered at once.
void BM_FourRoundTrips(benchmark::State& state) {
    QueueBench rig(kPipeline);
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            auto reply = rig.vm->call("fingerprint_lookup", std::nullopt, 30);
            if (!spin([&] { return reply.isFinished(); })) state.SkipWithError("no answer");
        }
    }
}
BENCHMARK(BM_FourRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fetch of M tracks matched against N library tracks; the catalogue names
// the last M library tracks, so every search runs to the end.
void BM_FetchMatchedToLibrary(benchmark::State& state) {
    const std::int64_t n = state.range(0), m = state.range(1);
    const std::vector<library::Track> tracks = someTracks(n);
    nlohmann::json page = nlohmann::json::array();
    for (std::int64_t i = n - m; i < n; ++i)
        page.push_back({{"track_id", "site-" + std::to_string(i)},
                        {"studio_track_id", studioTrackIdText(tracks[std::size_t(i)].id)},
                        {"title", tracks[std::size_t(i)].title},
                        {"artist", "Ada"},
                        {"bpm", "120"}});
    QueueBench rig("on fetch_catalogue result " +
                   nlohmann::json{{"data", {{"tracks", page}, {"total", m}}}}.dump() + "\n");
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    rig.setLibrary(tracks);
    if (rig.lib.tracks().size() != std::size_t(n)) state.SkipWithError("the library did not load");
    for (auto _ : state) {
        QFuture<void> f = rig.store->fetchCatalogue(rig.vm.get(), &rig.lib);
        if (!spin([&] { return f.isFinished(); })) state.SkipWithError("the fetch did not end");
    }
    if (rig.store->importStates().size() != std::size_t(m))
        state.SkipWithError("not every catalogue track was matched");
}
BENCHMARK(BM_FetchMatchedToLibrary)
    ->Args({10000, 50})
    ->Args({1000, 50})
    ->Args({10000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
