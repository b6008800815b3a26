// What one redraw of the album view and of the statistics costs over a page
// of 50 tracks and over 5,000, against the 8 ms frame: the albums across
// artists with every header's values and compact rows' faces, and the
// statistics (figures, top twenty, genres, months). Times in µs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "velkor/publisher/catalogue/catalogue_album_model.hpp"
#include "velkor/publisher/catalogue/catalogue_stats.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;

namespace {

// Albums of ten with every seventh track a single, ten genres in two cases,
// a publish date every 9 hours over several years, a fifth without one.
std::vector<CatalogueTrack> viewsBenchCatalogue(int n) {
    static const char* const words[] = {"Night", "Drive", "Été", "Ocean", "glass",
                                        "Résumé", "Slow", "FIRE", "river", "Echo"};
    std::vector<CatalogueTrack> out;
    const QDateTime base(QDate(2021, 1, 1), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < n; ++i) {
        CatalogueTrack t;
        t.trackId = "trk_" + std::to_string(i);
        t.title = std::string(words[i % 10]) + " " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 40);
        t.album = (i % 7 == 0) ? std::string() : "Album " + std::to_string(i / 10);
        t.genre = i % 11 == 0 ? std::string() : words[(i * 3) % 10];
        t.bpm = std::to_string(80 + i % 90);
        t.musicalKey = i % 3 ? "Am" : "";
        t.duration = 90 + (i * 13) % 300 + 0.5;
        t.playCount = (i * 37) % 1000;
        if (i % 5) t.publishedAt = base.addSecs(qint64(i) * 9 * 3600);
        out.push_back(std::move(t));
    }
    return out;
}

TrackRefs viewsBenchRefs(const std::vector<CatalogueTrack>& tracks) {
    TrackRefs out;
    for (const CatalogueTrack& t : tracks)
        out.push_back(&t);
    return out;
}

const QLocale kViewsBenchLocale(QLocale::English, QLocale::UnitedStates);

void BM_CatalogueAlbumRedraw(benchmark::State& state) {
    const auto tracks = viewsBenchCatalogue(int(state.range(0)));
    const TrackRefs sorted = viewsBenchRefs(tracks);
    const std::set<QString> collapsed = {QStringLiteral("Album 3")};
    for (auto _ : state) {
        auto groups = groupTracksByAlbum(sorted, kViewsBenchLocale);
        auto rows = catalogueAlbumRows(groups, collapsed, QTimeZone::utc());
        // The texts of the blocks a screen shows (a dozen), as the view asks for them.
        for (std::size_t i = 0; i < rows.size() && i < 12; ++i) {
            auto span = albumDateSpan(rows[i].header.firstDay, rows[i].header.lastDay,
                                      kViewsBenchLocale);
            benchmark::DoNotOptimize(span);
            for (const AlbumTrackFaces& f : rows[i].tracks)
                if (f.day) benchmark::DoNotOptimize(catalogueDayText(*f.day, kViewsBenchLocale));
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CatalogueAlbumRedraw)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The grouping alone, to tell it from the headers and rows.
void BM_CatalogueAlbumGroupsOnly(benchmark::State& state) {
    const auto tracks = viewsBenchCatalogue(int(state.range(0)));
    const TrackRefs sorted = viewsBenchRefs(tracks);
    for (auto _ : state) {
        auto groups = groupTracksByAlbum(sorted, kViewsBenchLocale);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_CatalogueAlbumGroupsOnly)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_CatalogueStats(benchmark::State& state) {
    const auto tracks = viewsBenchCatalogue(int(state.range(0)));
    const TrackRefs sorted = viewsBenchRefs(tracks);
    for (auto _ : state) {
        auto stats = catalogueStats(sorted, QTimeZone::utc(), kViewsBenchLocale);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_CatalogueStats)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
