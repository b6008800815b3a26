// The library panes' costs:
//   listBackups: what the "Library Backup" pane pays on the GUI thread when it
//     opens, over ten backups of 10,000 tracks each;
//   the size walk: the "Library Location" pane's byte total over 20,000 small
//     files (hidden ones and links among them), timed in one run beside
//     find <folder> ! -type d -printf '%s\n' summed by awk; the counter
//     "walk_over_find" is the ratio of the two times.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

using namespace velkor;

namespace {

// Members initialise in declaration order, so tmp has to come first: both other paths are built
// from it. Destruction runs in reverse, which removes the directory only after files and defaults
// are gone.
struct Folder {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
};

// Remainders spread the tracks over 97 artists and 401 albums, so values repeat but titles don't:
// track 500 gets "Artist 15", "Album 99" and a duration of 140.
std::vector<library::Track> makeLibrary(int count) {
    std::vector<library::Track> out;
    for (int i = 0; i < count; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 97);
        t.album = "Album " + std::to_string(i % 401);
        // Dereferences artist and album, so both must be assigned above.
        t.audioFileName = *t.artist + "/" + *t.album + "/song_" + std::to_string(i) + ".wav";
        t.duration = 120.0 + (i % 240);
        out.push_back(std::move(t));
    }
    return out;
}

void BM_ListBackupsTenOf10000Tracks(benchmark::State& state) {
    Folder d;
    const std::string bytes = library::encodeLibrary(makeLibrary(10'000));
    const QString backups = d.files.baseDirectory() + "/Backups";
    QDir().mkpath(backups);
    // Days run from 10 to 19, giving ten distinct two-digit names over identical contents. Each
    // temporary stream closes at the end of its statement, so the bytes are written out before the
    // listing starts.
    for (int i = 0; i < 10; ++i)
        std::ofstream((backups + QString("/library_2025-01-%1_120000.json").arg(10 + i))
                          .toStdString(),
                      std::ios::binary)
            << bytes;
    foundation::VirtualScheduler clock;
    // Declared after d and clock, so it is destroyed before the objects it was given.
    library::LibraryStore store(d.files, clock, [](const std::string&) {});
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = store.listBackups().size();
        benchmark::DoNotOptimize(listed);
    }
    // The file writes above go unchecked; a wrong count here marks the run as failed instead of
    // reporting a time for a shorter list.
    if (listed != 10) state.SkipWithError("the backups were not listed");
    // Size of one backup, not of all ten.
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ListBackupsTenOf10000Tracks)->Unit(benchmark::kMillisecond);

void BM_SizeWalkBesideFind(benchmark::State& state) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/Data";
    for (int i = 0; i < 20'000; ++i) {
        const QString sub = root + "/F" + QString::number(i / 200);
        // The first of each 200 files creates its folder, F0 to F99, before anything is opened in
        // it.
        if (i % 200 == 0) QDir().mkpath(sub);
        QFile f(sub + (i % 10 == 0 ? "/.h" : "/f") + QString::number(i));
        // Sizes cycle from 1 to 700 bytes, so no file is empty; file 1500 has 101.
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(1 + i % 700, 'x'));
        if (i % 1000 == 0) QFile::link(f.fileName(), sub + "/link" + QString::number(i));
    }
    const std::string cmd = "find '" + root.toStdString() +
                            "' ! -type d -printf '%s\\n' | awk '{s+=$1} END {print s}' >/dev/null";
    double walkSeconds = 0, findSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            generation::models::GenerationModelStore::directorySize(root.toStdString()));
        auto t1 = std::chrono::steady_clock::now();
        // This time includes starting the shell, find and awk.
        benchmark::DoNotOptimize(std::system(cmd.c_str()));
        auto t2 = std::chrono::steady_clock::now();
        walkSeconds += std::chrono::duration<double>(t1 - t0).count();
        findSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["walk_ms"] = 1e3 * walkSeconds / double(state.iterations());
    state.counters["find_ms"] = 1e3 * findSeconds / double(state.iterations());
    state.counters["walk_over_find"] = walkSeconds / findSeconds;
}
// The count is fixed because the library would otherwise call the function again with larger
// counts, rebuilding the tree each time. The benchmark's own time covers both halves; the counters
// separate them.
BENCHMARK(BM_SizeWalkBesideFind)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
