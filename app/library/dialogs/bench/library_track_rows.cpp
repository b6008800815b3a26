// The library track row over 10,000 tracks (seeded, every third with a
// custom picture that decodes): the faces of every row computed by its
// presenter; a ListView of the 10,000 rows in a 1280 × 800 offscreen window
// scrolled end to end (each frame's wall and thread CPU time, median, 95th
// and 99th percentile, against the 16.7 ms frame); and the wait from a library
// change (one shown row's rating, a dataChanged) to the next frame drawn.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QAbstractListModel>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/dialogs/library_track_row_presenter.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)

using namespace velkor;
using library::Track;

namespace {

constexpr int kTracks = 10000;

double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The rows as the Library tab's list hands them out.
class RowModel : public QAbstractListModel {
  public:
    std::vector<Track> tracks;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(tracks.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const Track& t = tracks[std::size_t(index.row())];
        switch (role) {
            case Qt::UserRole: return library::dialogs::rowTrackMap(t);
            case Qt::UserRole + 1: return index.row() == 3;  // playing
            case Qt::UserRole + 2: return index.row() % 7 == 0;  // published
        }
        return {};
    }
    QHash<int, QByteArray> roleNames() const override {
        return {{Qt::UserRole, "track"}, {Qt::UserRole + 1, "isPlaying"},
                {Qt::UserRole + 2, "isPublished"}};
    }
    void changed(int row) { emit dataChanged(index(row), index(row)); }
};

struct Bench {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    RowModel model;
    Bench() {
        QDir().mkpath(files.artworkDirectory());
        std::mt19937 rng(7);
        for (int p = 0; p < 50; ++p) {
            QImage img(300, 300, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(p * 7, 180, 200));
            img.save(files.artworkDirectory() + QString("/art-%1.jpg").arg(p), "JPEG");
        }
        for (int i = 0; i < kTracks; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i);
            t.audioFileName = t.title + ".wav";
            t.duration = double(rng() % 600) + 0.5;
            t.rating = std::int64_t(rng() % 6);
            t.createdAt = {7.0e8 + double(i) * 3600};
            if (i % 2) t.artist = "Artist " + std::to_string(i % 40);
            if (i % 3) t.album = "Album " + std::to_string(i % 90);
            if (i % 4) t.bpm = 80 + double(rng() % 8000) / 100;
            if (i % 5) t.key = "C minor";
            if (i % 3 == 0) t.customArtworkFileName = "art-" + std::to_string(i % 50) + ".jpg";
            model.tracks.push_back(std::move(t));
        }
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_RowFacesForEveryTrack(benchmark::State& state) {
    auto& b = bench();
    for (auto _ : state) {
        for (const Track& t : b.model.tracks) {
            library::dialogs::LibraryTrackRowPresenter p;
            p.setLibrary(&b.store);
            p.setTrack(library::dialogs::rowTrackMap(t));
            benchmark::DoNotOptimize(p.faces());
        }
    }
    state.counters["per_row_us"] = benchmark::Counter(
        double(kTracks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RowFacesForEveryTrack)->Unit(benchmark::kMillisecond);

void BM_RowListScrollAndChange(benchmark::State& state) {
    auto& b = bench();
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
              "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
              " required property var rows\n required property LibraryStore library\n"
              " ListView { objectName: \"list\"; anchors.fill: parent; clip: true; spacing: 2\n"
              "  topMargin: 8; bottomMargin: 8; cacheBuffer: 8; model: win.rows\n"
              "  delegate: LibraryTrackRow {\n"
              "   width: 1256; x: 12; library: win.library; isSelected: false;"
              " selectionMode: false; isChecked: false; publishedTrack: null;"
              " isAnalyzing: false } } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/bench_track_rows.qml"));
    std::unique_ptr<QObject> made(c.createWithInitialProperties(
        {{"rows", QVariant::fromValue<QObject*>(&b.model)},
         {"library", QVariant::fromValue(&b.store)}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    auto* list = window->findChild<QQuickItem*>("list");
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    std::vector<double> frames, cpuFrames;
    for (auto _ : state) {
        frames.clear();
        cpuFrames.clear();
        const double end = list->property("contentHeight").toDouble() - list->height();
        // About a screen a frame: every row is built once on the way down.
        for (double y = 0; y <= end; y += 700) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            list->setProperty("contentY", y);
            // Posted events only: the window's own frame timer is left to fire outside
            // the timed span, so the picture below is the frame's one drawing, as the
            // application draws a frame once (processEvents would let the timer draw it
            // first and the picture draw it again).
            QCoreApplication::sendPostedEvents();
            // The rows that left are deleted as the application's event loop
            // deletes them at its next turn; this loop runs outside any
            // exec(), where a later deletion never comes, so every row made
            // would stay alive (and each new one cost more).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            benchmark::DoNotOptimize(window->grabWindow());
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
            cpuFrames.push_back(threadCpuMs() - c0);
        }
    }
    auto at = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * q))];
    };
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = at(frames, 0.5);
    state.counters["p95_ms"] = at(frames, 0.95);
    state.counters["p99_ms"] = at(frames, 0.99);
    state.counters["cpu_median_ms"] = at(cpuFrames, 0.5);
    state.counters["cpu_p95_ms"] = at(cpuFrames, 0.95);
    state.counters["cpu_p99_ms"] = at(cpuFrames, 0.99);

    // A library change to a shown row, to the frame that shows it.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 5000), Q_ARG(int, 0));
    QCoreApplication::processEvents();
    std::vector<double> waits;
    for (int i = 0; i < 20; ++i) {
        Track& t = b.model.tracks[5001];
        t.rating = (t.rating + 1) % 6;
        QElapsedTimer w;
        w.start();
        b.model.changed(5001);
        QCoreApplication::sendPostedEvents();  // the picture is the frame's one drawing
        benchmark::DoNotOptimize(window->grabWindow());
        waits.push_back(double(w.nsecsElapsed()) / 1e6);
    }
    state.counters["change_median_ms"] = at(waits, 0.5);
    state.counters["change_max_ms"] = at(waits, 1.0);
}
BENCHMARK(BM_RowListScrollAndChange)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
