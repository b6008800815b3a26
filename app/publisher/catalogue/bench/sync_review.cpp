// What one change of either store costs the sync review: the pairs computed
// afresh from a page of 50 published tracks against a library of 20,000
// (each published track naming a library track spread through it, every pair
// differing in two fields), then the row identities carried over from the
// last computation, against the 8 ms frame. Times in µs.
#include <benchmark/benchmark.h>

#include "velkor/publisher/catalogue/sync_review.hpp"

using namespace velkor;
using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;

namespace {

struct SyncBenchStores {
    std::vector<CatalogueTrack> catalogue;
    std::vector<library::Track> library;
};

SyncBenchStores syncBenchStores(int published, int local) {
    SyncBenchStores s;
    s.library.reserve(std::size_t(local));
    for (int i = 0; i < local; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.audioFileName = t.title + ".wav";
        t.artist = "Artist " + std::to_string(i % 300);
        t.album = "Album " + std::to_string(i / 12);
        t.genre = "Ambient";
        t.bpm = 90 + i % 60;
        t.lyrics = std::string(400, 'l');
        s.library.push_back(std::move(t));
    }
    for (int i = 0; i < published; ++i) {
        const library::Track& l = s.library[std::size_t(i) * std::size_t(local / published) +
                                            std::size_t(local / published - 1)];
        CatalogueTrack c;
        c.trackId = "trk_" + std::to_string(i);
        c.title = l.title + " (site)";
        c.artist = *l.artist;
        c.album = *l.album;
        c.genre = "Downtempo";
        c.bpm = std::to_string(int(*l.bpm));
        c.lyrics = *l.lyrics;
        c.studioTrackId = studioTrackIdText(l.id);
        s.catalogue.push_back(std::move(c));
    }
    return s;
}

void BM_SyncItems(benchmark::State& state) {
    const SyncBenchStores s = syncBenchStores(50, int(state.range(0)));
    for (auto _ : state) {
        auto items = syncItems(s.catalogue, s.library);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_SyncItems)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_SyncItemsOnAStoreChange(benchmark::State& state) {
    const SyncBenchStores s = syncBenchStores(50, int(state.range(0)));
    std::vector<SyncItem> previous = syncItems(s.catalogue, s.library);
    for (auto _ : state) {
        std::vector<SyncItem> next = syncItems(s.catalogue, s.library);
        keepDiffIds(previous, next);
        benchmark::DoNotOptimize(next);
        previous = std::move(next);
    }
}
BENCHMARK(BM_SyncItemsOnAStoreChange)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
