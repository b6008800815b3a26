// What one keystroke in the catalogue's search costs the derivations: the
// filter, the sorted order, the artist sections and both choice lists, over a
// page of 50 tracks and over 5,000, against the 8 ms frame; the list model
// brought from one filter's sections to another's (every disclosure open);
// one artwork square of a decoded image drawn at 56 and at 180 points; a
// click on a row's preview whose file is there, to the shared player playing
// it (load and start, on the silent output). Times in µs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/publisher/catalogue/catalogue_preview.hpp"

#include "velkor/publisher/catalogue/catalogue_artwork_draw.hpp"
#include "velkor/publisher/catalogue/catalogue_list_model.hpp"
#include "velkor/publisher/catalogue/catalogue_model.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;

namespace {

// Forty artists, a quarter of them by profile, albums of ten, every fifth track
// a variation of the one before, some accents and mixed case.
std::vector<CatalogueTrack> benchCatalogue(int n) {
    static const char* const words[] = {"Night", "Drive", "Été", "Ocean", "glass", "Résumé",
                                        "Slow", "FIRE", "river", "Echo"};
    std::vector<CatalogueTrack> out;
    const QDateTime base(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < n; ++i) {
        CatalogueTrack t;
        t.trackId = "trk_" + std::to_string(i);
        t.title = std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 40);
        if (i % 4 == 0) t.artistProfileId = "prof-" + std::to_string(i % 40);
        t.album = (i % 7 == 0) ? std::string() : "Album " + std::to_string(i / 10);
        t.genre = words[(i * 3) % 10];
        t.playCount = (i * 37) % 1000;
        t.publishedAt = base.addSecs(qint64(i) * 3600);
        if (i % 5 == 4) t.parentTrackId = "trk_" + std::to_string(i - 1);
        t.hasLossless = i % 2 == 0;
        out.push_back(std::move(t));
    }
    return out;
}

void BM_CatalogueKeystroke(benchmark::State& state) {
    const auto tracks = benchCatalogue(int(state.range(0)));
    std::vector<ArtistProfile> profiles;
    for (int i = 0; i < 40; i += 4)
        profiles.push_back({"prof-" + std::to_string(i), "Profile " + std::to_string(i), {}, {}});
    CatalogueFilter filter;
    filter.searchText = QStringLiteral("e");
    const CatalogueClock clock{QDateTime::currentDateTimeUtc(), QTimeZone::utc(),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    for (auto _ : state) {
        const TrackRefs filtered = filteredTracks(tracks, filter, clock);
        const TrackRefs sorted = sortedTracks(filtered, filter.catalogueSortOrder, clock.locale);
        auto sections = sectionsOfSorted(sorted, profiles, clock.locale);
        auto genres = availableGenres(tracks, clock.locale);
        auto albums = availableAlbums(tracks, clock.locale);
        benchmark::DoNotOptimize(sections);
        benchmark::DoNotOptimize(genres);
        benchmark::DoNotOptimize(albums);
    }
}
BENCHMARK(BM_CatalogueKeystroke)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The title order alone, the collation's share of a keystroke.
void BM_CatalogueTitleSort(benchmark::State& state) {
    const auto tracks = benchCatalogue(int(state.range(0)));
    const CatalogueClock clock{QDateTime::currentDateTimeUtc(), QTimeZone::utc(),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    const TrackRefs all = filteredTracks(tracks, {}, clock);
    for (auto _ : state) {
        auto sorted = sortedTracks(all, CatalogueSortOrder::title, clock.locale);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_CatalogueTitleSort)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The list after a search keystroke and back, every section and album open.
void BM_CatalogueListModelFilterChange(benchmark::State& state) {
    const auto tracks = benchCatalogue(int(state.range(0)));
    const CatalogueClock clock{QDateTime::currentDateTimeUtc(), QTimeZone::utc(),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    CatalogueFilter all, searched;
    searched.searchText = QStringLiteral("ocean");
    const TrackRefs sortedAll = sortedFilteredTracks(tracks, all, clock);
    const TrackRefs sortedSearched = sortedFilteredTracks(tracks, searched, clock);
    const auto wide = sectionsOfSorted(sortedAll, {}, clock.locale);
    const auto narrow = sectionsOfSorted(sortedSearched, {}, clock.locale);
    CatalogueListModel model;
    model.apply(wide);
    model.expandAllForTesting();
    bool toNarrow = true;
    for (auto _ : state) {
        model.apply(toNarrow ? narrow : wide);
        toNarrow = !toNarrow;
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_CatalogueListModelFilterChange)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// One square of an already decoded 600 x 600 picture into a row's or a card's pixels.
void BM_DrawCatalogueArtwork(benchmark::State& state) {
    const double size = double(state.range(0));
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const int px = static_cast<int>(size);
    QImage target(px, px, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        drawCatalogueArtwork(p, {picture, QStringLiteral("trk_1"), size});
    }
}
BENCHMARK(BM_DrawCatalogueArtwork)->Arg(56)->Arg(180)->Unit(benchmark::kMicrosecond);

}  // namespace

void BM_CataloguePreviewClickToPlaying(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string wav = (dir.path() + "/tone.wav").toStdString();
    const std::string m4a = (dir.path() + "/catalogue-trk_1.m4a").toStdString();
    const std::string cmd = "sox -n -r 44100 -c 2 '" + wav + "' synth 30 sine 440 && ffmpeg " +
                            "-loglevel error -y -i '" + wav + "' -c:a aac '" + m4a + "'";
    if (std::system(cmd.c_str()) != 0) {
        state.SkipWithError("sox or ffmpeg failed");
        return;
    }
    setCataloguePreviewFolderForTesting(dir.path());
    velkor::player::AudioPlayer player(std::make_unique<velkor::foundation::SilentAudioOutput>());
    CatalogueTrack t;
    t.trackId = "trk_1";
    t.title = "Night Drive";
    t.duration = 30;
    t.audioUrl = "https://127.0.0.1:9/a.m4a";
    for (auto _ : state) {
        state.PauseTiming();
        player.stop();
        state.ResumeTiming();
        toggleCataloguePlayback(t, &player, nullptr, "CatalogueRow");
        if (!player.isPlaying()) state.SkipWithError("the preview did not start");
    }
    player.stop();
    setCataloguePreviewFolderForTesting(std::nullopt);
}
BENCHMARK(BM_CataloguePreviewClickToPlaying)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
