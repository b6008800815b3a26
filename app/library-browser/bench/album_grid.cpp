// The Library tab's grid mode over 50,000 tracks in 8,000 albums (every
// album with a picture of its own): the groups worked out again after a
// search keystroke, and the grid in a 1280 × 800 window scrolled end to end,
// first with the decode cache empty, then with it filled, frame by frame
// (budget: median 8 ms, 99th percentile 16.7 ms), with the process's resident
// memory after it (budget 600 MB at the peak). What a cell costs is measured
// apart: its artwork decoded and made into its picture (the decode threads'
// work), and on the GUI thread a page of cells' three texts, their artwork
// items with the pictures cached, and the rest of the cell's items and bindings.
#include <benchmark/benchmark.h>

#include <QAccessible>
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
#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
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
#include "velkor/library_browser/album_grid_presenter.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_LibraryBrowserPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Publisher_CataloguePlugin)

using namespace velkor;
using library::Track;
using library_browser::LibraryView;
using library_browser::LibraryViewPresenter;

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double statusMB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(want, 0) == 0) return std::stod(line.substr(want.size())) / 1024.0;
    return 0;
}

constexpr int kTracks = 50000;
constexpr int kAlbums = 8000;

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
        QDir().mkpath(files.artworkDirectory());
        for (int a = 0; a < kAlbums; ++a) {
            QImage picture(160, 160, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(a % 360, 160, 200));
            picture.save(files.artworkDirectory() + QString("/album-%1.png").arg(a));
        }
        std::vector<Track> tracks;
        tracks.reserve(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = words[i % 10] + " " + words[(i / 10) % 10] + " " + std::to_string(i);
            t.artist = "Artist " + std::to_string(i % 900);
            t.album = words[(i % kAlbums) % 10] + " Album " + std::to_string(i % kAlbums);
            t.customArtworkFileName = "album-" + std::to_string(i % kAlbums) + ".png";
            t.audioFileName = "song-" + std::to_string(i) + ".wav";
            t.duration = double(60 + (i * 37) % 400);
            t.createdAt.secondsSinceReferenceDate = 7e8 - double(i);
            tracks.push_back(std::move(t));
        }
        QDir().mkpath(files.baseDirectory());
        QFile f(files.libraryURL());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        f.close();
        store.load();
        p.setStores(&store, nullptr, nullptr, nullptr, nullptr, nullptr);
        p.setViewMode(LibraryView::LibraryViewMode::grid);
    }
};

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
    // What the process holds before any grid is shown: the records, the
    // presenter and the fixture's work (the base of the scroll's figures).
    state.counters["resident_before_grid_mb"] = statusMB("VmRSS");
}
BENCHMARK(BM_AlbumGroupsAll)->Iterations(20)->Unit(benchmark::kMillisecond);

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// An edit of the record at 25,000 with the grid shown, until the grid's
// groups and rows follow it (the store's change, the tab's list and the
// grid's regrouping, all in the call): budget 8 ms. Arg 0: a rating (no
// cell changes); 1: the track given an album of its own and back (a cell
// comes and goes, its neighbours stay).
void BM_AlbumGridFollowsAnEdit(benchmark::State& state) {
    auto& b = bench();
    b.p.setSearchText("");
    library_browser::AlbumGridPresenter grid;
    grid.setBrowser(&b.p);
    auto* model = grid.groupModel();
    const int resetsBefore = model->resets();
    int rowSignals = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++rowSignals; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++rowSignals; });
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        Track t = b.store.tracks()[25000];
        QElapsedTimer timer;
        timer.start();
        if (state.range(0) == 0) {
            b.store.setRating(t.id, (t.rating + 1) % 6);
        } else {
            static const std::optional<std::string> original = t.album;
            t.album = n % 2 == 0 ? std::optional<std::string>("An Album Of Its Own") : original;
            b.store.updateTrack(t);
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++n;
    }
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p95_ms"] = quantile(ms, 0.95);
    state.counters["p99_ms"] = quantile(ms, 0.99);
    state.counters["budget_ms"] = 8;
    state.counters["resets"] = model->resets() - resetsBefore;
    state.counters["row_signals"] = rowSignals;
}
BENCHMARK(BM_AlbumGridFollowsAnEdit)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

// Arg 0: the decode cache emptied first; 1: one unmeasured pass first (its
// pictures are far more than the cell cache holds, so the second pass makes
// them all again); 2: the rows whose pictures fit the cache, scrolled twice,
// the second pass measured.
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
    std::vector<double> cpu, update, render;
    // Arg 2 keeps to the rows whose pictures the cell cache holds at once (a
    // quarter of it spare), as a person scrolling back and forth over part
    // of the library would; the other two go end to end.
    const double pictureBytes = 160.0 * (160 + library_browser::AlbumCellPictures::shadowOffset) * 4;
    const double cachedRows = std::floor(0.75 * double(library_browser::AlbumCellPictures::byteLimit) /
                                         pictureBytes / grid->property("columns").toDouble());
    const double stretch = state.range(0) == 2 ? cachedRows * grid->property("cellHeight").toDouble()
                                               : grid->property("contentHeight").toDouble();
    // Every shown cell's picture shown (a cell that goes before its picture
    // is made skips the making, so a fast pass alone leaves most unmade).
    // The shown cells, and those still without their picture (the rows put
    // away for reuse are hidden, and neither drawn nor waited for).
    std::function<void(QQuickItem*, int&, int&)> countPictures = [&](QQuickItem* from, int& all,
                                                                     int& waiting) {
        for (QQuickItem* c : from->childItems()) {
            if (!c->isVisible()) continue;
            if (c->objectName() == "cellPicture") {
                ++all;
                if (!c->property("ready").toBool()) ++waiting;
            }
            countPictures(c, all, waiting);
        }
    };
    int cellsDrawn = 0, cellsUnpictured = 0;
    std::function<bool(QQuickItem*)> pictured = [&](QQuickItem* from) {
        for (QQuickItem* c : from->childItems()) {
            if (!c->isVisible()) continue;
            if (c->objectName() == "cellPicture" && !c->property("ready").toBool()) return false;
            if (!pictured(c)) return false;
        }
        return true;
    };
    auto pass = [&](std::vector<double>* frames, bool waitForPictures = false) {
        const double end = std::min(stretch, grid->property("contentHeight").toDouble()) - grid->height();
        for (double y = 0; y <= end; y += 800) {
            if (waitForPictures) {
                grid->setProperty("contentY", y);
                QElapsedTimer waited;
                waited.start();
                while (!pictured(grid) && waited.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                continue;
            }
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadMs();
            grid->setProperty("contentY", y);
            // Posted events only: the window's own frame timer is left to fire outside
            // the timed span, so the picture below is the frame's one drawing, as the
            // application draws a frame once (processEvents would let the timer draw it
            // first and the picture draw it again).
            QCoreApplication::sendPostedEvents();
            const double updated = double(t.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(window->grabWindow());
            // The cells scrolled away go as the application's event loop
            // would delete them; processEvents alone keeps them all.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (frames) {
                frames->push_back(double(t.nsecsElapsed()) / 1e6);
                countPictures(grid, cellsDrawn, cellsUnpictured);
                cpu.push_back(threadMs() - cpu0);
                update.push_back(updated);
                render.push_back(frames->back() - updated);
            }
        }
    };
    library::artwork::ArtworkDecodeCache::clearForTesting();
    library_browser::AlbumCellPictures::clearForTesting();
    if (state.range(0) >= 1) pass(nullptr, state.range(0) == 2);
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        cpu.clear();
        update.clear();
        render.clear();
        pass(&frames);
    }
    for (auto* v : {&frames, &cpu, &update, &render})
        std::sort(v->begin(), v->end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["p95_ms"] = frames.empty() ? 0 : frames[frames.size() * 95 / 100];
    state.counters["p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
    state.counters["budget_median_ms"] = 8;
    state.counters["budget_p99_ms"] = 16.7;
    state.counters["budget_peak_resident_mb"] = 600;
    state.counters["gui_cpu_median_ms"] = cpu.empty() ? 0 : cpu[cpu.size() / 2];
    // The cells made and laid out (the contentY change and its events), then
    // the frame drawn and read back.
    state.counters["update_median_ms"] = update.empty() ? 0 : update[update.size() / 2];
    state.counters["render_median_ms"] = render.empty() ? 0 : render[render.size() / 2];
    // Held by the process after the pass, and its peak since it started (the
    // fixture's 8,000 pictures and 50,000 records included).
    state.counters["resident_mb"] = statusMB("VmRSS");
    state.counters["peak_resident_mb"] = statusMB("VmHWM");
    // Of the cells in the frames drawn, the share drawn without their
    // picture yet (made on the decode threads, shown a moment later).
    state.counters["unpictured_share"] = cellsDrawn ? double(cellsUnpictured) / cellsDrawn : 0;
    state.counters["rows_scrolled"] = std::floor(stretch / grid->property("cellHeight").toDouble());
    state.counters["cell_pictures_mb"] =
        double(library_browser::AlbumCellPictures::byteCount()) / 1048576.0;
    state.counters["decoded_full_size_mb"] =
        double(library::artwork::ArtworkDecodeCache::byteCount()) / 1048576.0;
}
BENCHMARK(BM_AlbumGridScroll)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// One part of a cell, 35 of them (a page of the 1280 x 800 grid) made anew
// and drawn, per iteration: the time to make them and the frame after.
//   0: the three texts, laid out and elided as the cell has them;
//   1: the artwork item, its picture already in the cache;
//   2: the rest: the cell's items, handlers, the inactive loader, the hidden
//      plate and the accessible names, with their bindings;
//   3: the three texts without their accessible role and name (what those
//      attached objects cost beside 0).
// The second argument 1: with accessibility on, as under a screen reader.
void BM_AlbumCellParts(benchmark::State& state) {
    auto& b = bench();
    static const char* parts[] = {
        "Item { width: 176; height: 256; required property int index\n"
        " x: (index % 7) * 180; y: Math.floor(index / 7) * 256\n"
        " Text { id: n; x: 8; y: 174; width: 160; text: 'midnight Album ' + index; font.bold: true;"
        " elide: Text.ElideRight; maximumLineCount: 1; Accessible.role: Accessible.StaticText;"
        " Accessible.name: text }\n"
        " Text { id: a; x: 8; y: n.y + n.height + 6; width: 160; text: 'Artist ' + index;"
        " font.pixelSize: 11; elide: Text.ElideRight; maximumLineCount: 1; color: 'grey';"
        " Accessible.role: Accessible.StaticText; Accessible.name: text }\n"
        " Text { x: 8; y: a.y + a.height + 6; text: '7 tracks'; font.pixelSize: 10; opacity: 0.75;"
        " color: 'grey'; Accessible.role: Accessible.StaticText; Accessible.name: text } }",
        "Item { width: 176; height: 256; required property int index\n"
        " x: (index % 7) * 180; y: Math.floor(index / 7) * 256\n"
        " AlbumCellArtwork { x: 8; y: 8; width: 160; height: 160; size: 160;"
        " imageURL: root.folder + '/album-' + index + '.png';"
        " type: ({artist: 'Artist ' + index, album: 'Album ' + index}) } }",
        "Item { id: cell; width: 176; height: 256; required property int index\n"
        " x: (index % 7) * 180; y: Math.floor(index / 7) * 256\n"
        " Accessible.role: Accessible.Cell; Accessible.name: 'Album ' + index\n"
        " Item { x: Math.round((cell.width - width) / 2); width: 176; height: 230\n"
        "  Rectangle { anchors.fill: parent; visible: false; radius: 14;"
        " color: Qt.rgba(0.2, 0.4, 0.8, 0.1) }\n"
        "  HoverHandler { }\n"
        "  Item { x: 8; y: 8; width: 160; height: 160; TapHandler { }\n"
        "   Loader { anchors.fill: parent; active: false;"
        " sourceComponent: Rectangle { radius: 12 } } } } }",
        "Item { width: 176; height: 256; required property int index\n"
        " x: (index % 7) * 180; y: Math.floor(index / 7) * 256\n"
        " Text { id: n; x: 8; y: 174; width: 160; text: 'midnight Album ' + index; font.bold: true;"
        " elide: Text.ElideRight; maximumLineCount: 1;"
        " }\n"
        " Text { id: a; x: 8; y: n.y + n.height + 6; width: 160; text: 'Artist ' + index;"
        " font.pixelSize: 11; elide: Text.ElideRight; maximumLineCount: 1; color: 'grey';"
        " }\n"
        " Text { x: 8; y: a.y + a.height + 6; text: '7 tracks'; font.pixelSize: 10; opacity: 0.75;"
        " color: 'grey'; } }",
    };
    QAccessible::setActive(state.range(1) == 1);
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(QByteArray("import QtQuick\nimport Velkor.LibraryBrowser\n"
                         "Window { id: root; width: 1280; height: 800; visible: true\n"
                         " property string folder\n property int count: 0\n"
                         " Repeater { objectName: 'cells'; model: root.count; delegate: ") +
                  parts[state.range(0)] + " } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/bench_album_cell_parts.qml"));
    std::unique_ptr<QObject> made(c.createWithInitialProperties(
        {{"folder", QUrl::fromLocalFile(b.files.artworkDirectory()).toString()}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    auto page = [&](int n) {
        window->setProperty("count", n);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The pictures into the cache first, as a warm scroll has them.
    page(35);
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    page(0);
    std::vector<double> make, frame;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        page(35);
        make.push_back(double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(window->grabWindow());
        frame.push_back(double(t.nsecsElapsed()) / 1e6 - make.back());
        state.PauseTiming();
        page(0);
        state.ResumeTiming();
    }
    QAccessible::setActive(false);
    std::sort(make.begin(), make.end());
    std::sort(frame.begin(), frame.end());
    state.counters["make_median_ms"] = make[make.size() / 2];
    state.counters["frame_median_ms"] = frame[frame.size() / 2];
}
BENCHMARK(BM_AlbumCellParts)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// The decode threads' work for one cell: the 160 px file decoded for the
// square and made into the cell's picture (the cache passed by).
void BM_AlbumCellPictureMade(benchmark::State& state) {
    auto& b = bench();
    int i = 0;
    for (auto _ : state) {
        const QString path =
            b.files.artworkDirectory() + QString("/album-%1.png").arg(i++ % kAlbums);
        const auto image = library::artwork::ArtworkDecodeCache::imageToFill(path, 160);
        benchmark::DoNotOptimize(library_browser::AlbumCellPictures::make(
            image, library::artwork::AlbumArtwork{"A", "B"}, 160, 160));
    }
}
BENCHMARK(BM_AlbumCellPictureMade)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
