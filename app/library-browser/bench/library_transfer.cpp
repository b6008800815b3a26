// The Library tab's imports, timed as the interface feels them: the time the
// GUI thread is held (the operation's own call, then every turn of the event
// loop until the notice shows, each turn's work added up; the longest single
// turn beside it) and the wall time to the notice.
//   panel: 20 three-minute WAV files chosen in the open panel (copied on the
//          GUI thread, then the folder scanned);
//   drop:  the same 20 dropped (copied on a worker, then the scan);
//   scan:  the folder scan of a 50,000-track library (their files in the
//          folder) with 100 new files, the tab's presenter listening;
//   refresh: the tab's Refresh over the same library and 100 new files, the
//          tab shown in a 1280 x 800 window, until the new rows are drawn.
// Budget of each: no turn of the GUI thread over 50 ms.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library_tab_rig.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/library_browser/library_rescan.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_LibraryBrowserPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Publisher_CataloguePlugin)

using namespace velkor;
using library::Track;
using library_browser::LibraryViewPresenter;

namespace {

// The chosen files, made once: 20 three-minute mono WAVs at 44.1 kHz.
const QStringList& chosenFiles() {
    static QTemporaryDir dir;
    static QStringList files = [] {
        QStringList out;
        for (int i = 0; i < 20; ++i) {
            const QString path = dir.path() + "/Take " + QString::number(i + 1) + ".wav";
            const std::string cmd = "sox -n -r 44100 -c 1 -b 16 '" + path.toStdString() +
                                    "' synth 180 sine " + std::to_string(200 + 20 * i) +
                                    " vol 0.3 2>/dev/null";
            if (std::system(cmd.c_str()) == 0) out << path;
        }
        return out;
    }();
    return files;
}

struct Held {
    double totalMs = 0;
    double longestMs = 0;
    std::vector<double> turnsMs;
    void add(qint64 ns) {
        const double ms = double(ns) / 1e6;
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
        turnsMs.push_back(ms);
    }
};

// The tab's presenter over its own store and notices.
struct ImportTab {
    library_tab_rig::LoadedLibrary lib;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &lib.clock};
    LibraryViewPresenter p;
    template <class Make>
    explicit ImportTab(Make&& records) : lib(std::forward<Make>(records)) {
        p.setStores(&lib.store, nullptr, nullptr, nullptr, nullptr, nullptr);
        p.setToastManager(&toasts);
    }
    // Turns the event loop until the notice shows, timing each turn's work.
    void untilNotice(Held& held) {
        QElapsedTimer turn;
        while (!toasts.hasToast()) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            held.add(turn.nsecsElapsed());
        }
    }
};

std::vector<Track> noTracks(const library::FileStore&) {
    return {};
}

void report(benchmark::State& state, const Held& held, const ImportTab& tab) {
    state.counters["held_ms"] = held.totalMs;
    state.counters["longest_turn_ms"] = held.longestMs;
    state.counters["tracks"] = double(tab.lib.store.tracks().size());
}

// One import of the 20 files, begun by `begin` (the panel's answer or the drop).
void importTwenty(benchmark::State& state,
                  const std::function<void(ImportTab&, const QList<QUrl>&)>& begin) {
    const QStringList& files = chosenFiles();
    if (files.size() != 20) {
        state.SkipWithError("sox could not make the files");
        return;
    }
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    for (auto _ : state) {
        state.PauseTiming();
        auto tab = std::make_unique<ImportTab>(noTracks);
        Held held;
        state.ResumeTiming();
        QElapsedTimer call;
        call.start();
        begin(*tab, urls);
        held.add(call.nsecsElapsed());
        tab->untilNotice(held);
        state.PauseTiming();
        report(state, held, *tab);
        tab.reset();
        state.ResumeTiming();
    }
}

void BM_PanelImportOf20ThreeMinuteWavs(benchmark::State& state) {
    importTwenty(state, [](ImportTab& tab, const QList<QUrl>& urls) {
        tab.p.importAudioFiles();
        tab.p.dialogs()->importChooser()->acceptFiles(urls);
    });
}
BENCHMARK(BM_PanelImportOf20ThreeMinuteWavs)->Iterations(3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DropOf20ThreeMinuteWavs(benchmark::State& state) {
    importTwenty(state, [](ImportTab& tab, const QList<QUrl>& urls) { tab.p.handleFileDrop(urls); });
}
BENCHMARK(BM_DropOf20ThreeMinuteWavs)->Iterations(3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 50,000 tracked files (empty: only their names are compared) in 500
// folders, and 99 short WAVs no track names (the chosen file is the 100th).
std::vector<Track> bigLibrary(const library::FileStore& files) {
    std::vector<Track> ts;
    ts.reserve(50000);
    for (int i = 0; i < 50000; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 500);
        t.audioFileName = *t.artist + "/" + t.title + ".wav";
        const QString path = files.audioDirectory() + "/" + QString::fromStdString(t.audioFileName);
        if (i < 500) QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
        t.duration = 120;
        t.createdAt.secondsSinceReferenceDate = 7e8 - double(i);
        ts.push_back(std::move(t));
    }
    QDir().mkpath(files.audioDirectory() + "/New");
    for (int i = 0; i < 99; ++i) {
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" +
                                (files.audioDirectory() + "/New/new-" + QString::number(i) + ".wav")
                                    .toStdString() +
                                "' synth 0.5 sine 440 vol 0.3 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) break;
    }
    return ts;
}

void BM_FolderScanOf50000TracksWith100New(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto tab = std::make_unique<ImportTab>(bigLibrary);
        Held held;
        const QString outside = tab->lib.tmp.path() + "/chosen.wav";
        QFile::copy(tab->lib.files.audioDirectory() + "/New/new-0.wav", outside);
        state.ResumeTiming();
        // One chosen file copied in, then the scan of the whole folder.
        QElapsedTimer call;
        call.start();
        tab->p.importAudioFiles();
        tab->p.dialogs()->importChooser()->acceptFiles({QUrl::fromLocalFile(outside)});
        held.add(call.nsecsElapsed());
        tab->untilNotice(held);
        state.PauseTiming();
        report(state, held, *tab);
        tab.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FolderScanOf50000TracksWith100New)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Refresh pressed in the shown tab: the call, then each turn of the event
// loop until the scan has ended and a frame after it was drawn. The landing's
// turn is split where the store's change has reached the tab (records sorted
// in, the list updated) and the rest of it (the library's write).
void BM_RefreshOf50000TracksWith100New(benchmark::State& state) {
    std::vector<double> longest;
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = std::make_unique<library_tab_rig::LoadedLibrary>(bigLibrary);
        const QString audio = lib->files.audioDirectory();
        QFile::copy(audio + "/New/new-0.wav", audio + "/New/new-99.wav");
        auto tab = std::make_unique<library_tab_rig::ShownLibraryTab>(lib->store);
        if (!tab->window) {
            state.SkipWithError(tab->error.c_str());
            return;
        }
        tab->untilDrawn(0);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        auto& rescan = library_browser::LibraryRescan::shared();
        const int scans = rescan.scansFinished();
        QElapsedTimer turn;
        double changeReachedMs = -1;
        QObject probe;
        QObject::connect(&lib->store, &library::LibraryStore::tracksChanged, &probe,
                         [&] { changeReachedMs = double(turn.nsecsElapsed()) / 1e6; });
        Held held;
        double landingMs = 0;
        state.ResumeTiming();
        turn.start();
        tab->p->header()->rescanLibrary();
        const double callMs = double(turn.nsecsElapsed()) / 1e6;
        held.add(turn.nsecsElapsed());
        while (rescan.scansFinished() == scans) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 ns = turn.nsecsElapsed();
            held.add(ns);
            if (changeReachedMs >= 0 && landingMs == 0) landingMs = double(ns) / 1e6;
        }
        const int drawn = tab->drawn;
        while (tab->drawn == drawn) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            held.add(turn.nsecsElapsed());
        }
        state.PauseTiming();
        state.counters["held_ms"] = held.totalMs;
        state.counters["longest_turn_ms"] = held.longestMs;
        state.counters["press_call_ms"] = callMs;
        state.counters["landing_turn_ms"] = landingMs;
        state.counters["landing_until_tab_updated_ms"] = changeReachedMs;
        longest.push_back(held.longestMs);
        library_tab_rig::reportSpread(state, "turn", held.turnsMs, 50);
        state.counters["tracks"] = double(lib->store.tracks().size());
        tab.reset();
        lib.reset();
        state.ResumeTiming();
    }
    // Each run's longest turn, over the runs.
    library_tab_rig::reportSpread(state, "longest_turn", longest, 50);
}
BENCHMARK(BM_RefreshOf50000TracksWith100New)
    ->Iterations(5)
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
