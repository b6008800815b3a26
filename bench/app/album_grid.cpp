// The Library tab's grid mode over 50,000 tracks in 8,000 albums (every
// album with a picture of its own): the groups worked out again after a
// search keystroke, and the grid in a 1280 × 800 window scrolled end to end,
// first with the decode cache empty, then with it filled, frame by frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/album_cell_artwork.hpp"
#include "velkor/library_browser/album_grid.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

// Builds one library in a temporary directory, loads it through the store and shares it among the
// benchmarks through bench(). Since the presenter is shared, a search text left by one benchmark
// would shrink the track list of the next, so each sets its own. The two group benchmarks call
// AlbumGrid::albumGroups on the presenter's shown tracks, while the scroll benchmark binds the
// same presenter to an AlbumGridView in a window. The plugin imports here link the static QML
// modules into the program, and main creates the application object before a benchmark can open
// that window.
Q_IMPORT_QML_PLUGIN(Velkor_LibraryBrowserPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Publisher_CataloguePlugin)

using namespace velkor;
using library::Track;
using library_browser::LibraryView;
using library_browser::LibraryViewPresenter;

namespace {

constexpr int kTracks = 50000;
constexpr int kAlbums = 8000;

// Member order matters: each member uses ones declared above it, and destruction runs in reverse,
// so the presenter goes before the store it points to and the temporary directory goes last.
struct GridBench {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock;
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    LibraryViewPresenter p;

    GridBench() {
        const std::vector<std::string> words{"midnight", "river", "glass", "neon", "echo",
                                             "silver", "love", "city", "rain", "golden"};
        // Neither QImage::save nor QFile::open creates missing directories, so both target
        // directories are made before writing.
        QDir().mkpath(files.artworkDirectory());
        for (int a = 0; a < kAlbums; ++a) {
            QImage picture(160, 160, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(a % 360, 160, 200));
            picture.save(files.artworkDirectory() + QString("/album-%1.png").arg(a));
        }
        std::vector<Track> tracks;
        tracks.reserve(kTracks);
        // Everything derives from i, so each run sees the same library apart from the ids. 50,000
        // tracks over 8,000 albums give albums 0 to 1999 seven tracks and the others six. The
        // artist varies within an album: tracks 0, 8000 and 16000 share album 0 but have artists
        // 0, 800 and 700.
        for (int i = 0; i < kTracks; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = words[i % 10] + " " + words[(i / 10) % 10] + " " + std::to_string(i);
            t.artist = "Artist " + std::to_string(i % 900);
            t.album = words[(i % kAlbums) % 10] + " Album " + std::to_string(i % kAlbums);
            t.customArtworkFileName = "album-" + std::to_string(i % kAlbums) + ".png";
            t.audioFileName = "song-" + std::to_string(i) + ".wav";
            // Gives 60 to 459, as the remainder is taken before the 60 is added.
            t.duration = double(60 + (i * 37) % 400);
            t.createdAt.secondsSinceReferenceDate = 7e8 - double(i);
            tracks.push_back(std::move(t));
        }
        QDir().mkpath(files.baseDirectory());
        QFile f(files.libraryURL());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        // Closing flushes the buffered bytes, so load() below reads the complete file.
        f.close();
        store.load();
        p.setStores(&store, nullptr, nullptr, nullptr, nullptr, nullptr);
        p.setViewMode(LibraryView::LibraryViewMode::grid);
    }
};

// The library is built on the first call. Benchmarks call this before their timed loop, which
// keeps that cost out of the results.
GridBench& bench() {
    static GridBench b;
    return b;
}

// "lo" and "lov" in turn: the filtered list (remembered answer missed) and
// its groups.
void BM_AlbumGroupsAfterKeystroke(benchmark::State& state) {
    auto& b = bench();
    bool longer = false;
    std::size_t groups = 0;
    for (auto _ : state) {
        // Among the title words only "love" contains either text, so the alternation changes the
        // query but not which titles match.
        b.p.setSearchText(longer ? "lov" : "lo");
        longer = !longer;
        const auto g = library_browser::AlbumGrid::albumGroups(b.p.shownTracks());
        groups = g.size();
        benchmark::DoNotOptimize(g.data());
    }
    state.counters["groups"] = double(groups);
    b.p.setSearchText("");
}
BENCHMARK(BM_AlbumGroupsAfterKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond);

// The groups alone, all 50,000 tracks.
void BM_AlbumGroupsAll(benchmark::State& state) {
    auto& b = bench();
    b.p.setSearchText("");
    for (auto _ : state)
        benchmark::DoNotOptimize(library_browser::AlbumGrid::albumGroups(b.p.shownTracks()));
}
BENCHMARK(BM_AlbumGroupsAll)->Iterations(20)->Unit(benchmark::kMillisecond);

// Arg 0: the decode cache emptied first; 1: one unmeasured pass first.
void BM_AlbumGridScroll(benchmark::State& state) {
    auto& b = bench();
    b.p.setSearchText("");
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.LibraryBrowser\n"
              "ApplicationWindow { width: 1280; height: 800; visible: true\n"
              " required property LibraryViewPresenter p\n"
              " AlbumGridView { objectName: \"grid\"; anchors.fill: parent; browser: p } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/bench_album_grid.qml"));
    std::unique_ptr<QObject> made(
        c.createWithInitialProperties({{"p", QVariant::fromValue<QObject*>(&b.p)}}));
    // The cast also gives null when creation failed and made is empty, so one test covers both
    // cases.
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    auto* grid = window->findChild<QQuickItem*>("grid");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // The GUI thread's own time of each frame too: on a busy machine the
    // wall time also holds the waits for a free core.
    auto threadMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    std::vector<double> cpu;
    // Steps by one window height, so each frame brings a new screenful of rows. With a content
    // height of 3000 and a grid height of 800, end is 2200 and the stops are 0, 800 and 1600. A
    // null argument scrolls without recording wall or CPU times.
    auto pass = [&](std::vector<double>* frames) {
        const double end = grid->property("contentHeight").toDouble() - grid->height();
        for (double y = 0; y <= end; y += 800) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadMs();
            grid->setProperty("contentY", y);
            QCoreApplication::processEvents();
            // grabWindow renders and reads back before returning, so the elapsed time covers the
            // whole frame.
            benchmark::DoNotOptimize(window->grabWindow());
            if (frames) {
                frames->push_back(double(t.nsecsElapsed()) / 1e6);
                cpu.push_back(threadMs() - cpu0);
            }
        }
    };
    // Cleared for both arguments, after the window has opened, so pictures decoded by an earlier
    // run or by the opening itself don't count as cached.
    library::ArtworkDecodeCache::clearForTesting();
    library_browser::AlbumCellPictures::clearForTesting();
    if (state.range(0) == 1) pass(nullptr);
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        cpu.clear();
        pass(&frames);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
    // The index stays below the size: 200 frames give 198, and with 100 or fewer it is the slowest
    // frame.
    state.counters["p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
    state.counters["gui_cpu_median_ms"] = cpu.empty() ? 0 : cpu[cpu.size() / 2];
}
// One iteration only: the caches are cleared outside the loop, so a second pass would find them
// already filled by the first and Arg 0 would no longer measure a cold start.
BENCHMARK(BM_AlbumGridScroll)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the QGuiApplication constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
