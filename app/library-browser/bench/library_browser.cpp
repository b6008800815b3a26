// The Library tab over a 50,000-track library (generated here, seeded, loaded
// by the real store from "library.json"): a read of the filtered list that
// the remembered answer serves, a search keystroke (the list computed again
// and the flat list's rows rebuilt), each of the eight orders computed,
// the values offered for artist and genre, the flat list scrolled end to end
// offscreen (each frame's time, median, 95th and 99th percentile, against 16.7 ms)
// and a rating given while the list is scrolled to row 25,000 (no reset);
// the Delete key on the tab's own view removing the current track (the store
// hands the library file's write to its writer thread at once), timed until
// the next frame is drawn; a
// search keystroke with the header and the flat list shown; Auto-Organize of
// 5,000 and 50,000 tracks that all move, then again with all in place.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "library_tab_rig.hpp"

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

constexpr int kTracks = 50000;

double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// How long this thread has waited, runnable, for a core (Linux's scheduler
// statistics): time a loaded or shared core takes from a measured turn.
double threadRunQueueMs() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return 0;
    unsigned long long run = 0, wait = 0;
    const int read = std::fscanf(f, "%llu %llu", &run, &wait);
    std::fclose(f);
    return read == 2 ? double(wait) / 1e6 : 0;
}

std::vector<Track> browserLibrary() {
    std::mt19937 rng(20261218);
    const std::vector<std::string> words{"midnight", "river", "glass", "neon",  "echo",
                                         "silver",   "love",  "city",  "rain",  "golden",
                                         "wild",     "heart", "velvet", "orbit", "static"};
    const std::vector<std::string> genres{"Synthwave", "Ambient", "Jazz", "House",
                                          "Techno",    "Soul",    "Folk", "Pop"};
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    std::vector<Track> out;
    out.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = pick(words) + " " + pick(words) + " " + std::to_string(i);
        t.caption = pick(words) + " " + pick(words);
        t.artist = "Artist " + std::to_string(i % 900);
        t.album = "Album " + std::to_string(i % 3000);
        if (i % 4) t.genre = pick(genres);
        t.lyrics = pick(words) + " " + pick(words) + " " + pick(words) + " " + pick(words);
        t.audioFileName = "song-" + std::to_string(i) + ".wav";
        t.duration = double(60 + (i * 37) % 400);
        t.rating = i % 6;
        t.createdAt.secondsSinceReferenceDate = 7e8 - double(i);
        out.push_back(std::move(t));
    }
    return out;
}

struct BrowserBench : library_tab_rig::LoadedLibrary {
    LibraryViewPresenter p;

    BrowserBench() : LoadedLibrary([](const library::FileStore&) { return browserLibrary(); }) {
        p.setStores(&store, nullptr, nullptr, nullptr, nullptr, nullptr);
        p.setViewMode(LibraryView::LibraryViewMode::flat);
    }
};

BrowserBench& bench() {
    static BrowserBench b;
    return b;
}

// What the tab reads (the remembered list shared), and the copy a caller of
// the copying form pays on top.
void BM_FilteredTracksMemoHit(benchmark::State& state) {
    auto& b = bench();
    b.p.setSearchText("");
    b.p.setSortBy(LibraryView::SortOption::dateNewest);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.p.filteredTracksShared());
}
BENCHMARK(BM_FilteredTracksMemoHit)->Unit(benchmark::kMicrosecond);

void BM_FilteredTracksMemoHitCopied(benchmark::State& state) {
    auto& b = bench();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.p.filteredTracks());
}
BENCHMARK(BM_FilteredTracksMemoHitCopied)->Unit(benchmark::kMillisecond);

// One keystroke: the text changes, the list is computed and the rows rebuilt.
void BM_SearchKeystroke(benchmark::State& state) {
    auto& b = bench();
    b.p.setSortBy(LibraryView::SortOption::dateNewest);
    bool longer = false;
    for (auto _ : state) {
        b.p.setSearchText(longer ? "lov" : "lo");
        longer = !longer;
    }
    state.counters["shown"] = double(b.p.filteredCount());
    b.p.setSearchText("");
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// Each order computed afresh over the whole library (the memo forgotten each time).
void BM_SortOrder(benchmark::State& state) {
    auto& b = bench();
    const auto order = LibraryView::allCases<LibraryView::SortOption>()[std::size_t(state.range(0))];
    b.p.setSearchText("");
    b.p.setSortBy(order);
    state.SetLabel(std::string(LibraryView::rawValue(order)));
    for (auto _ : state) {
        library::LibraryTrackQuery::resetMemo();
        benchmark::DoNotOptimize(b.p.filteredTracksShared());
    }
}
BENCHMARK(BM_SortOrder)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_AvailableFilterValues(benchmark::State& state) {
    auto& b = bench();
    const auto type = state.range(0) == 0   ? LibraryView::FilterType::artist
                      : state.range(0) == 1 ? LibraryView::FilterType::genre
                                            : LibraryView::FilterType::album;
    state.SetLabel(std::string(LibraryView::rawValue(type)));
    b.p.setFilterType(type);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.p.availableFilterValues());
    b.p.setFilterType(LibraryView::FilterType::all);
}
BENCHMARK(BM_AvailableFilterValues)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The flat list in a 1280 × 800 window: frames while scrolling end to end,
// then a rating given at row 25,000.
void BM_FlatListScroll(benchmark::State& state) {
    auto& b = bench();
    b.p.setSearchText("");
    b.p.setFilterType(LibraryView::FilterType::all);
    b.p.setSortBy(LibraryView::SortOption::dateNewest);
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
              "import Velkor.LibraryBrowser\n"
              "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
              " required property LibraryViewPresenter p\n"
              " required property int buffer\n"
              " ListView { objectName: \"list\"; anchors.fill: parent; clip: true; spacing: 2\n"
              "  leftMargin: 12; rightMargin: 12; topMargin: 8; bottomMargin: 8\n"
              "  reuseItems: true; cacheBuffer: win.buffer; model: win.p.trackList.tracks\n"
              "  delegate: LibraryTrackRow { required property string trackId; width: 1256 } } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/bench_library_list.qml"));
    std::unique_ptr<QObject> made(c.createWithInitialProperties(
        {{"p", QVariant::fromValue<QObject*>(&b.p)}, {"buffer", int(state.range(0))}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    auto* list = window->findChild<QQuickItem*>("list");
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The list must hold the library before it is scrolled: an empty list
    // scrolls nothing and would report no frames as a figure.
    const int wanted = b.p.filteredCount();
    for (int i = 0; i < 1000 && list->property("count").toInt() < wanted; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const int held = list->property("count").toInt();
    if (wanted < kTracks || held < wanted) {
        state.SkipWithError(("the list holds " + std::to_string(held) + " of " +
                             std::to_string(kTracks) + " tracks")
                                .c_str());
        return;
    }
    // Each frame in wall time and in the GUI thread's CPU time (what compares
    // on a loaded machine), and its CPU time split three ways: the list's
    // update (delegates rebound, laid out), the frame's drawing (scene graph
    // synchronised and drawn by the software renderer, on this thread, for the
    // picture) and the rest of the picture's taking.
    double sceneStart = -1, sceneCpu = 0;
    QObject timing;  // the two connections' lifetime
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, &timing,
                     [&] { sceneStart = threadCpuMs(); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterRendering, &timing, [&] {
        if (sceneStart >= 0) sceneCpu += threadCpuMs() - sceneStart;
        sceneStart = -1;
    }, Qt::DirectConnection);
    std::vector<double> frames, cpuFrames, updateCpu, renderCpu, grabCpu;
    for (auto _ : state) {
        frames.clear();
        cpuFrames.clear();
        updateCpu.clear();
        renderCpu.clear();
        grabCpu.clear();
        const double end = list->property("contentHeight").toDouble() - list->height();
        for (double y = 0; y <= end; y += 1000) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            sceneCpu = 0;
            list->setProperty("contentY", y);
            // Posted events only: the window's own frame timer is left to fire outside
            // the timed span, so the picture below is the frame's one drawing, as the
            // application draws a frame once (processEvents would let the timer draw it
            // first and the picture draw it again).
            QCoreApplication::sendPostedEvents();
            const double c1 = threadCpuMs();
            const double early = sceneCpu;  // a drawing before the picture's, if any
            benchmark::DoNotOptimize(window->grabWindow());
            const double c2 = threadCpuMs();
            const double rendered = sceneCpu;
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
            cpuFrames.push_back(c2 - c0);
            updateCpu.push_back(c1 - c0 - early);
            renderCpu.push_back(rendered);
            grabCpu.push_back(c2 - c1 - (rendered - early));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto p99 = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() * 99 / 100];
    };
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = median(frames);
    state.counters["p95_ms"] = bench_frames::percentile(frames, 0.95);
    state.counters["p99_ms"] = p99(frames);
    state.counters["cpu_p95_ms"] = bench_frames::percentile(cpuFrames, 0.95);
    state.counters["cpu_median_ms"] = median(cpuFrames);
    state.counters["cpu_p99_ms"] = p99(cpuFrames);
    state.counters["update_cpu_median_ms"] = median(updateCpu);
    state.counters["render_cpu_median_ms"] = median(renderCpu);
    state.counters["grab_cpu_median_ms"] = median(grabCpu);
    QObject::disconnect(window, nullptr, &timing, nullptr);

    // Ratings at row 25,000 while the list shows it, each until the frame
    // after it is drawn.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 25000),
                              Q_ARG(int, 0 /* ListView.Beginning */));
    // The jump's own work first, and the scroll bar's fade after the scroll
    // run out, so that each sample is the rating's.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double before = list->property("contentY").toDouble();
    std::vector<double> rating, ratingCpu, ratingUpdateCpu;
    bool reset = false;
    for (int i = 0; i < 21; ++i) {
        const Track& t = *b.p.shownTracks()[25000];
        QElapsedTimer r;
        r.start();
        const double rc0 = threadCpuMs();
        b.p.trackList()->setRating(t.id.toString(), int((t.rating + 1) % 6));
        QCoreApplication::sendPostedEvents();  // the picture is the frame's one drawing
        const double rc1 = threadCpuMs();
        benchmark::DoNotOptimize(window->grabWindow());
        rating.push_back(double(r.nsecsElapsed()) / 1e6);
        ratingCpu.push_back(threadCpuMs() - rc0);
        ratingUpdateCpu.push_back(rc1 - rc0);
        reset = reset || b.p.trackList()->trackModel()->lastChange() ==
                             library_browser::FilteredTrackListModel::Change::reset;
    }
    // Wall time and the GUI thread's CPU time (what compares on a loaded machine).
    library_tab_rig::reportSpread(state, "rating", rating, 8);
    library_tab_rig::reportSpread(state, "rating_cpu", ratingCpu, 8);
    state.counters["rating_update_cpu_median_ms"] = median(ratingUpdateCpu);
    state.counters["rating_reset"] = reset;
    state.counters["rating_scroll_kept"] = list->property("contentY").toDouble() == before;
}
// The list as the tab has it (margins, a buffer of the top margin), and with
// Qt's default buffer of 320 px for comparison in the same process.
BENCHMARK(BM_FlatListScroll)->Arg(8)->Arg(320)->Iterations(1)->Unit(benchmark::kMillisecond);

// The tab as the window has it, over the bench's store, its own presenter
// returned, in the flat mode; the bench's presenter stops following the
// store meanwhile.
struct ShownTab : library_tab_rig::ShownLibraryTab {
    explicit ShownTab(library::LibraryStore& store) : ShownLibraryTab(store) {
        if (!p) return;
        p->setViewMode(LibraryView::LibraryViewMode::flat);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

// The Delete key on the tab as the window has it (its own presenter over the
// bench's store, the flat list with the current track in view): the key's
// handling, the file removed on the store's worker, the record's removal
// landed, the library file's write handed to the store's writer thread, and
// the frame that follows drawn.
void BM_DeleteKeyUntilNextFrame(benchmark::State& state) {
    auto& b = bench();
    b.p.setLibraryObject(nullptr);  // only the tab's own presenter follows the store
    ShownTab tab(b.store);
    if (!tab.window) {
        state.SkipWithError(tab.error.c_str());
        return;
    }
    tab.window->findChild<QQuickItem*>("trackAreaFrame")->forceActiveFocus();
    // The key's time in its two parts, to tell a slow landing (the file's removal on
    // the store's worker and the record's removal) from a slow frame after it.
    std::vector<double> wall, cpu, landed, frame, queued;
    for (auto _ : state) {
        // One key at a time: the last one's write (on the store's writer
        // thread) is done before the next key comes.
        b.store.waitForSaves();
        tab.p->moveSelection(LibraryViewPresenter::Down);  // the first row current
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const int before = tab.drawn;
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        const double q0 = threadRunQueueMs();
        const std::size_t held = b.store.tracks().size();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(tab.window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(tab.window, &release);
        int drawnBefore = before;
        while (b.store.tracks().size() == held) {
            drawnBefore = tab.drawn;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        landed.push_back(double(t.nsecsElapsed()) / 1e6);
        tab.untilDrawn(drawnBefore);
        cpu.push_back(threadCpuMs() - c0);
        queued.push_back(threadRunQueueMs() - q0);
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        frame.push_back(wall.back() - landed.back());
        state.SetIterationTime(wall.back() / 1e3);
    }
    state.counters["tracks_left"] = double(b.store.tracks().size());
    library_tab_rig::reportSpread(state, "key", wall, 100);
    library_tab_rig::reportSpread(state, "key_cpu", cpu, 100);
    library_tab_rig::reportSpread(state, "key_landed", landed, 100);
    library_tab_rig::reportSpread(state, "key_frame", frame, 100);
    // The slowest key's two parts.
    const auto worst = std::size_t(std::max_element(wall.begin(), wall.end()) - wall.begin());
    state.counters["key_worst_landed_ms"] = landed[worst];
    state.counters["key_worst_frame_ms"] = frame[worst];
    // The GUI thread's wait for a core: the tail on a shared core.
    library_tab_rig::reportSpread(state, "key_queued", queued, 100);
    state.counters["key_worst_cpu_ms"] = cpu[worst];
    state.counters["key_worst_queued_ms"] = queued[worst];
    tab.made.reset();
    b.p.setLibraryObject(&b.store);
}
BENCHMARK(BM_DeleteKeyUntilNextFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The store's own share of it: one record's file removed on the worker, the
// record removed and the library file's write handed over once landed, with
// no tab following.
void BM_StoreRemoveTrack(benchmark::State& state) {
    auto& b = bench();
    b.p.setLibraryObject(nullptr);
    for (auto _ : state) {
        const Track t = b.store.tracks().front();
        const auto removed = b.store.removeTrack(t);
        while (!removed.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    b.p.setLibraryObject(&b.store);
}
BENCHMARK(BM_StoreRemoveTrack)->Iterations(20)->Unit(benchmark::kMillisecond);

// A search keystroke with the header and the flat list shown ("lo" and
// "lov" in turn): the list computed again, the header's and the count
// line's reads served by the remembered answer, until the next frame.
void BM_SearchKeystrokeShown(benchmark::State& state) {
    auto& b = bench();
    b.p.setLibraryObject(nullptr);
    ShownTab tab(b.store);
    if (!tab.window) {
        state.SkipWithError(tab.error.c_str());
        return;
    }
    std::vector<double> wall, cpu;
    const std::int64_t computed = library::LibraryTrackQuery::_filterEvaluations();
    bool longer = false;
    for (auto _ : state) {
        const int before = tab.drawn;
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        tab.p->setSearchText(longer ? "lov" : "lo");
        longer = !longer;
        tab.untilDrawn(before);
        cpu.push_back(threadCpuMs() - c0);
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1e3);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = wall[wall.size() / 2];
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["lists_computed_per_key"] =
        double(library::LibraryTrackQuery::_filterEvaluations() - computed) /
        double(state.iterations());
    state.counters["shown"] = double(tab.p->filteredCount());
    tab.made.reset();
    b.p.setLibraryObject(&b.store);
}
BENCHMARK(BM_SearchKeystrokeShown)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Auto-Organize as the header runs it, on the GUI thread with the tab's
// presenter following the store: `state.range(0)` tracks of their own store.
// 5,000: every file first at the audio folder's top (all move), then again
// (all in place); 50,000: every file already in place.
void BM_AutoOrganize(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool moving = n <= 5000;
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock;
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    std::vector<Track> tracks = browserLibrary();
    tracks.resize(std::size_t(n));
    const QString audio = files.audioDirectory();
    QDir().mkpath(audio);
    auto writeLibrary = [&] {
        QFile f(files.libraryURL());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        f.close();
        store.load();
    };
    writeLibrary();
    for (Track& t : tracks) {
        if (!moving) {
            const QString place = store.getTrackPath(t);
            t.audioFileName = place.mid(audio.size() + 1).toStdString();
        }
        const QString path = audio + "/" + QString::fromStdString(t.audioFileName);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }
    writeLibrary();
    LibraryViewPresenter p;
    p.setStores(&store, nullptr, nullptr, nullptr, nullptr, nullptr);
    p.setViewMode(LibraryView::LibraryViewMode::flat);
    double first = 0, second = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        p.header()->autoOrganize();
        first = double(t.nsecsElapsed()) / 1e6;
        if (moving) {
            t.restart();
            p.header()->autoOrganize();
            second = double(t.nsecsElapsed()) / 1e6;
        }
    }
    int organised = 0;
    for (const Track& t : store.tracks())
        organised += store.getTrackPath(t) == audio + "/" + QString::fromStdString(t.audioFileName);
    state.counters["tracks_in_place_after"] = organised;
    if (moving) {
        state.counters["all_moving_ms"] = first;
        state.counters["all_in_place_ms"] = second;
    } else {
        state.counters["all_in_place_ms"] = first;
    }
}
BENCHMARK(BM_AutoOrganize)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
