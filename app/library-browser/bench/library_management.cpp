// Artist operations in a 50,000-track library (generated here, loaded by the
// real store; 2,000 of the tracks belong to one artist, filed with real
// files): deleting that artist and renaming it, each one store operation
// (one change signal, one write of the library) whose files are handled on
// the store's worker. The time runs from the presenter's call until the
// operation and what follows it on the GUI thread (the folder's clearing,
// the log line) are done, the event loop turning meanwhile; each turn is
// timed too (the call itself is the first), against 2 s whole and 50 ms a
// turn.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "library_tab_rig.hpp"

using namespace velkor;
using library::Track;
using library_browser::LibraryViewPresenter;

namespace {

constexpr int kTracks = 50000, kOwn = 2000;
constexpr double kBudgetMs = 2000, kTurnBudgetMs = 50;

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The records, with the big artist's files written under the audio folder.
std::vector<Track> managedLibrary(const library::FileStore& files) {
    std::vector<Track> ts;
    ts.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        const bool own = i < kOwn;
        t.artist = own ? std::string("Big Artist") : "Artist " + std::to_string(i % 2000);
        t.album = "Album " + std::to_string(i % 8);
        t.audioFileName = *t.artist + "/" + *t.album + "/" + t.title + ".wav";
        if (own) {
            const QString path = files.audioDirectory() + "/" + QString::fromStdString(t.audioFileName);
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(4096, '\0'));
        }
        t.duration = 120;
        t.createdAt.secondsSinceReferenceDate = 7e8 - double(i);
        ts.push_back(std::move(t));
    }
    return ts;
}

struct Managed : library_tab_rig::LoadedLibrary {
    LibraryViewPresenter p;
    Managed() : LoadedLibrary(managedLibrary) {
        p.setStores(&store, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // `call`, then the event loop until the store's file work has landed and
    // its follow-up has run; the longest turn into `state`'s counters.
    template <class Call>
    void runTimed(benchmark::State& state, Call call) {
        const auto t0 = std::chrono::steady_clock::now();
        call();
        double longest = msSince(t0);
        auto turn = [&] {
            const auto t = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, msSince(t));
        };
        while (store.fileWork().running)
            turn();
        turn();  // the continuation posted by the landing
        state.counters["longest_turn_ms"] = longest;
        state.counters["total_ms"] = msSince(t0);
        state.counters["budget_ms"] = kBudgetMs;
        state.counters["turn_budget_ms"] = kTurnBudgetMs;
    }
};

void BM_DeleteArtistOf2000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Managed>();
        state.ResumeTiming();
        m->runTimed(state, [&] { m->p.artistAlbumSheets()->deleteArtist("Big Artist"); });
        state.PauseTiming();
        state.counters["left"] = double(m->store.tracks().size());
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteArtistOf2000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RenameArtistOf2000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Managed>();
        state.ResumeTiming();
        m->runTimed(state,
                    [&] { m->p.artistAlbumSheets()->renameArtist("Big Artist", "Bigger Artist"); });
        state.PauseTiming();
        state.counters["moved"] = double(QDir(m->files.audioDirectory() + "/Bigger Artist/Album 0")
                                             .entryList(QDir::Files).size());
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenameArtistOf2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
