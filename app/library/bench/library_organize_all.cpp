// Auto-Organize of a library of 50,000 tracks whose files all lie where they
// belong already (Audio/<artist>/<album>/<title>.wav, 2,000 artists): every
// file is looked at and none moves. Budget: 0.5 s from the call until its
// outcome landed, and no turn of the GUI thread over 50 ms while the files
// are looked at on the store's worker. Printed: the whole time, the longest
// turn (the call's own included) and the turns taken, each the median, p95
// and p99 over the runs.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <fstream>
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
constexpr int kArtists = 2'000;
constexpr double kBudgetMs = 500;
constexpr double kTurnBudgetMs = 50;

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Library {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    FileStore files{defaults, dir.filePath("Data"), [](const std::string&) {}};
    velkor::foundation::VirtualScheduler clock;
    LibraryStore store{files, clock, [](const std::string&) {}};

    Library() {
        std::vector<Track> all;
        all.reserve(kLibrary);
        for (int i = 0; i < kLibrary; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i);
            t.artist = "Artist " + std::to_string(i % kArtists);
            t.album = "Album " + std::to_string(i % 7);
            t.audioFileName = *t.artist + "/" + *t.album + "/" + t.title + ".wav";
            t.createdAt = {7.3e8 + i * 61.0};
            t.duration = 180;
            const QString path =
                files.audioDirectory() + "/" + QString::fromStdString(t.audioFileName);
            if (i < kArtists * 7) QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("RIFF");
            all.push_back(std::move(t));
        }
        std::ofstream(files.libraryURL().toStdString(), std::ios::binary) << encodeLibrary(all);
        store.load();
    }
};

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

void BM_AutoOrganize50000InPlace(benchmark::State& state) {
    Library lib;
    std::vector<double> totals, calls, longest, turns;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto future = lib.store.organizeAllTracks();
        const double callMs = msSince(t0);
        double longestMs = 0;
        int turned = 0;
        // Turns as the application's loop takes them, each timed from its
        // waking to its going back to wait.
        auto* dispatcher = QAbstractEventDispatcher::instance();
        auto woke = std::chrono::steady_clock::now();
        bool awake = false;
        const auto a = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
            woke = std::chrono::steady_clock::now();
            awake = true;
        });
        const auto b = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (!awake) return;
            awake = false;
            longestMs = std::max(longestMs, msSince(woke));
            ++turned;
        });
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(a);
        QObject::disconnect(b);
        totals.push_back(msSince(t0));
        calls.push_back(callMs);
        longest.push_back(std::max(callMs, longestMs));
        turns.push_back(turned);
    }
    state.counters["total_median_ms"] = at(totals, 0.5);
    state.counters["total_p95_ms"] = at(totals, 0.95);
    state.counters["total_p99_ms"] = at(totals, 0.99);
    // The call's own turn (the plan read from the records) and the longest
    // of all turns, the landing's included.
    state.counters["call_median_ms"] = at(calls, 0.5);
    state.counters["longest_turn_median_ms"] = at(longest, 0.5);
    state.counters["longest_turn_p95_ms"] = at(longest, 0.95);
    state.counters["longest_turn_p99_ms"] = at(longest, 0.99);
    state.counters["turns_median"] = at(turns, 0.5);
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["turn_budget_ms"] = kTurnBudgetMs;
}
BENCHMARK(BM_AutoOrganize50000InPlace)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The store's outcome lands through the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
