// Renaming and deleting an artist of 2,000 tracks in a library of 50,000,
// over real files, against a 2 s budget whole and 50 ms for the longest turn
// of the GUI thread. "after" is the store's operation (renameArtist,
// removeTracks) from its call until its outcome landed, the files handled on
// the store's worker while the event loop turns; each turn is timed (the
// call itself is the first). "before" is the path the Library tab took
// until the operations, one record at a time (updateTrack then organizeTrack
// per track for a rename, removeTrack per track for a delete), timed over a
// sample of the artist's tracks and scaled to 2,000: the whole of it takes
// minutes, all of it one turn. In both, every change signal runs what the
// Library Organization sheet read on each change (every artist's count and
// albums, one walk of the records per artist), as it did while closed;
// after, it runs once, in the landing's turn: that turn is given with it and
// without it (the sheet reads no more while closed).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

using namespace velkor::library;

namespace {

constexpr int kLibrary = 50'000;
constexpr int kArtist = 2'000;
constexpr double kBudgetMs = 2'000;
constexpr double kTurnBudgetMs = 50;
const std::string kBig = "Unknown Artist";

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Turns the event loop until the operation has landed.
void landed(const QFuture<LibraryStore::FilesDone>& future) {
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Calls `start`, then turns the event loop until its future has finished:
// the whole time and the longest turn (the call's own included), that turn
// also without what `sheetMs` (the closed sheet's reads) grew by in it.
template <class Start>
auto runTimed(Start start, const double& sheetMs, double& totalMs, double& longestTurnMs,
              double& longestTurnWithoutSheetMs) {
    const auto t0 = std::chrono::steady_clock::now();
    double sheetBefore = sheetMs;
    auto future = start();
    longestTurnMs = msSince(t0);
    longestTurnWithoutSheetMs = longestTurnMs - (sheetMs - sheetBefore);
    while (!future.isFinished()) {
        const auto turn = std::chrono::steady_clock::now();
        sheetBefore = sheetMs;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double took = msSince(turn);
        longestTurnMs = std::max(longestTurnMs, took);
        longestTurnWithoutSheetMs =
            std::max(longestTurnWithoutSheetMs, took - (sheetMs - sheetBefore));
    }
    totalMs = msSince(t0);
    return future.result();
}

// A data folder of 50,000 records, 2,000 of them the big artist's with their
// files filed under it; the other records name files that are not there.
struct Library {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    FileStore files{defaults, dir.filePath("Data"), [](const std::string&) {}};
    velkor::foundation::VirtualScheduler clock;
    LibraryStore store{files, clock, [](const std::string&) {}};
    std::vector<Track> big;
    int announced = 0;
    double sheetMs = 0;  // spent in the sheet's reads

    Library() {
        std::vector<Track> all;
        all.reserve(kLibrary);
        for (int i = 0; i < kLibrary; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i);
            t.caption = "warm analogue synths over a slow drum machine";
            const bool mine = i % (kLibrary / kArtist) == 0;
            t.artist = mine ? kBig : "Artist " + std::to_string(i % 1999);
            t.album = "Album " + std::to_string(i % 37);
            t.audioFileName = *t.artist + "/" + *t.album + "/" + t.title + ".wav";
            t.createdAt = {7.3e8 + i * 61.0};
            t.duration = 180;
            if (mine) {
                const QString path =
                    files.audioDirectory() + "/" + QString::fromStdString(t.audioFileName);
                QDir().mkpath(QFileInfo(path).path());
                QFile f(path);
                if (f.open(QIODevice::WriteOnly)) f.write("RIFF");
                big.push_back(t);
            }
            all.push_back(std::move(t));
        }
        std::ofstream(files.libraryURL().toStdString(), std::ios::binary) << encodeLibrary(all);
        store.load();
        // What the closed sheet did at every change until now.
        QObject::connect(&store, &LibraryStore::tracksChanged, [this] {
            ++announced;
            const auto t0 = std::chrono::steady_clock::now();
            std::int64_t n = 0;
            for (const std::string& a : store.getAllArtists()) {
                n += store.getTracksCount(a);
                for (const std::string& b : store.getAllAlbums(a))
                    n += std::int64_t(b.size());
            }
            benchmark::DoNotOptimize(n);
            sheetMs += msSince(t0);
        });
    }
};

void BM_RenameArtistOf2000(benchmark::State& state) {
    const int sample = int(state.range(0));
    for (auto _ : state) {
        double beforeMs = 0, afterMs = 0;
        {
            Library lib;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < sample; ++i) {
                Track t = lib.big[std::size_t(i)];
                t.artist = "Renamed";
                lib.store.updateTrack(t);
                landed(lib.store.organizeTrack(t));
            }
            beforeMs = msSince(t0) / sample * kArtist;
        }
        {
            Library lib;
            double turnMs = 0, turnWithoutSheetMs = 0;
            const auto moved =
                runTimed([&] { return lib.store.renameArtist(kBig, "Renamed"); }, lib.sheetMs,
                         afterMs, turnMs, turnWithoutSheetMs);
            if (moved.tracks != std::size_t(kArtist) || moved.files != std::size_t(kArtist))
                state.SkipWithError("the rename did not move every track");
            state.counters["after_signals"] = lib.announced;
            state.counters["after_without_sheet_ms"] = afterMs - lib.sheetMs;
            state.counters["after_longest_turn_ms"] = turnMs;
            state.counters["after_longest_turn_without_sheet_ms"] = turnWithoutSheetMs;
            state.counters["turn_budget_ms"] = kTurnBudgetMs;
        }
        state.counters["before_ms_scaled"] = beforeMs;
        state.counters["after_ms"] = afterMs;
        state.counters["budget_ms"] = kBudgetMs;
        state.counters["sample"] = sample;
    }
}
BENCHMARK(BM_RenameArtistOf2000)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DeleteArtistOf2000(benchmark::State& state) {
    const int sample = int(state.range(0));
    for (auto _ : state) {
        double beforeMs = 0, afterMs = 0;
        {
            Library lib;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < sample; ++i)
                landed(lib.store.removeTrack(lib.big[std::size_t(i)]));
            beforeMs = msSince(t0) / sample * kArtist;
        }
        {
            Library lib;
            std::vector<QUuid> ids;
            for (const Track& t : lib.big)
                ids.push_back(t.id);
            double turnMs = 0, turnWithoutSheetMs = 0;
            const auto removed = runTimed([&] { return lib.store.removeTracks(ids); },
                                          lib.sheetMs, afterMs, turnMs, turnWithoutSheetMs);
            if (removed.tracks != std::size_t(kArtist) || removed.files != std::size_t(kArtist))
                state.SkipWithError("the delete missed tracks");
            state.counters["after_signals"] = lib.announced;
            state.counters["after_without_sheet_ms"] = afterMs - lib.sheetMs;
            state.counters["after_longest_turn_ms"] = turnMs;
            state.counters["after_longest_turn_without_sheet_ms"] = turnWithoutSheetMs;
            state.counters["turn_budget_ms"] = kTurnBudgetMs;
        }
        state.counters["before_ms_scaled"] = beforeMs;
        state.counters["after_ms"] = afterMs;
        state.counters["budget_ms"] = kBudgetMs;
        state.counters["sample"] = sample;
    }
}
BENCHMARK(BM_DeleteArtistOf2000)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The store's outcomes land through the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
