// The Library tab's column browser over a 50,000-track library of 2,000
// artists and 8,000 albums (generated here, seeded, loaded by the real store
// from "library.json"), offscreen in a 1280 × 800 window as the tab shows it:
// the first appearance (the tab made in its column mode until its three
// columns are filled and drawn), a search keystroke (the remembered list
// computed again, the choice revalidated, the three lists fed, the frame
// drawn), and the artist column scrolled end to end (each frame's time,
// median and 99th percentile, against 16.7 ms). The presenter alone is timed
// beside the shown tab for the first appearance and the keystroke.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/library_browser/column_browser.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "library_tab_rig.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_LibraryBrowserPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Publisher_CataloguePlugin)

using namespace velkor;
using library::Track;
using library_browser::ColumnBrowserPresenter;
using library_browser::LibraryView;
using library_browser::LibraryViewPresenter;

namespace {

constexpr int kTracks = 50000, kArtists = 2000, kAlbums = 8000;

// Album k belongs to artist k mod 2,000: four albums per artist, six or seven
// tracks per album.
std::vector<Track> columnLibrary() {
    const char* words[] = {"midnight", "river", "glass", "neon", "echo", "silver", "love", "city"};
    std::vector<Track> out;
    out.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i);
        const int album = i % kAlbums;
        t.artist = "Artist " + std::to_string(album % kArtists);
        t.album = "Album " + std::to_string(album);
        t.audioFileName = "song-" + std::to_string(i) + ".wav";
        t.duration = double(60 + (i * 37) % 400);
        t.bpm = i % 3 ? std::optional<double>(90 + i % 60) : std::nullopt;
        t.rating = i % 6;
        t.createdAt.secondsSinceReferenceDate = 7e8 - double(i);
        out.push_back(std::move(t));
    }
    return out;
}

struct Library : library_tab_rig::LoadedLibrary {
    Library() : LoadedLibrary([](const library::FileStore&) { return columnLibrary(); }) {}
};

Library& library() {
    static Library l;
    return l;
}

// The tab in its column mode (the mode it opens in), as the window has it.
struct ShownColumns : library_tab_rig::ShownLibraryTab {
    ColumnBrowserPresenter* columns = nullptr;
    using ShownLibraryTab::ShownLibraryTab;
    // The column browser's presenter once its three columns are filled.
    bool untilFilled() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (!columns)
                if (auto* b = window->findChild<QQuickItem*>("columnBrowser"))
                    columns = qobject_cast<ColumnBrowserPresenter*>(b->property("columns").value<QObject*>());
            if (columns && columns->trackModel()->rowCount() > 0) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return false;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() * 99 / 100];
}

// The tab made over the library until its columns are filled and drawn;
// the remembered list forgotten first, as after a start.
void BM_ColumnFirstAppearance(benchmark::State& state) {
    auto& l = library();
    for (auto _ : state) {
        library::LibraryTrackQuery::resetMemo();
        QElapsedTimer t;
        t.start();
        ShownColumns shown(l.store);
        if (!shown.window) {
            state.SkipWithError(shown.error.c_str());
            return;
        }
        if (!shown.untilFilled()) {
            state.SkipWithError("the columns were not filled");
            return;
        }
        shown.untilDrawn(0);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["artists"] = shown.columns->artistModel()->rowCount();
        state.counters["albums"] = shown.columns->albumModel()->rowCount();
    }
}
BENCHMARK(BM_ColumnFirstAppearance)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The presenter alone: made, given the tab's presenter and shown once.
void BM_ColumnPresenterAppearance(benchmark::State& state) {
    auto& l = library();
    LibraryViewPresenter tab;
    tab.setStores(&l.store, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        library::LibraryTrackQuery::resetMemo();
        ColumnBrowserPresenter c;
        c.setBrowser(&tab);
        c.appeared();
        benchmark::DoNotOptimize(c.trackModel()->rowCount());
    }
}
BENCHMARK(BM_ColumnPresenterAppearance)->Unit(benchmark::kMillisecond);

// One search keystroke on the shown tab until the next frame is drawn: the
// list computed again, the choice revalidated, the three lists fed.
void BM_ColumnSearchKeystroke(benchmark::State& state) {
    auto& l = library();
    ShownColumns shown(l.store);
    if (!shown.window || !shown.untilFilled()) {
        state.SkipWithError("the columns were not shown");
        return;
    }
    shown.untilDrawn(0);
    bool longer = false;
    for (auto _ : state) {
        const int before = shown.drawn;
        QElapsedTimer t;
        t.start();
        shown.p->setSearchText(longer ? "neon 1" : "neon");
        shown.untilDrawn(before);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        longer = !longer;
    }
    state.counters["artists_shown"] = shown.columns->artistModel()->rowCount();
}
BENCHMARK(BM_ColumnSearchKeystroke)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ColumnPresenterKeystroke(benchmark::State& state) {
    auto& l = library();
    LibraryViewPresenter tab;
    tab.setStores(&l.store, nullptr, nullptr, nullptr, nullptr, nullptr);
    ColumnBrowserPresenter c;
    c.setBrowser(&tab);
    c.appeared();
    bool longer = false;
    for (auto _ : state) {
        tab.setSearchText(longer ? "neon 1" : "neon");
        longer = !longer;
    }
    state.counters["revalidations"] = c.revalidations();
}
BENCHMARK(BM_ColumnPresenterKeystroke)->Unit(benchmark::kMillisecond);

// The artist column scrolled end to end, one step a frame: 1,000 px (every
// row new, as the flat list's scroll is measured) and 120 px (a wheel notch).
void BM_ArtistColumnScroll(benchmark::State& state) {
    auto& l = library();
    ShownColumns shown(l.store);
    if (!shown.window || !shown.untilFilled()) {
        state.SkipWithError("the columns were not shown");
        return;
    }
    auto* list = shown.window->findChild<QQuickItem*>("artistList");
    shown.untilDrawn(0);
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        const double end = list->property("contentHeight").toDouble() - list->height();
        for (double y = 0; y <= end; y += double(state.range(0))) {
            const int before = shown.drawn;
            QElapsedTimer t;
            t.start();
            list->setProperty("contentY", y);
            shown.untilDrawn(before);
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["rows"] = shown.columns->artistModel()->rowCount();
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = median(frames);
    state.counters["p99_ms"] = p99(frames);
    state.counters["budget_ms"] = 16.7;
}
BENCHMARK(BM_ArtistColumnScroll)->Arg(1000)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
