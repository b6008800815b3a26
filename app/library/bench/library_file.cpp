// Reading and writing a "library.json" of 50,000 tracks (about 40 MB), made
// here by a generator, beside `jq -c . library.json > out.json` over the same
// file: both times and the ratio, from one run each. Ours reads the file,
// decodes every record, encodes them again and writes the result whole. jq is
// an outside program; without it the comparison is skipped.
//
// The store on that file: `load()` beside sqlite3 reading the same file and
// ordering its records newest first; one `setRating` (the GUI thread's cost
// of the edit alone, against a 16.7 ms frame); one immediate save with its
// backup and pruning beside `cp` of the file plus `jq -c .` into a temporary
// file and `mv` over it (until on disk; `save_gui_ms` is the GUI thread's
// share, `edit_during_save_ms` a rating given while that write runs). One run
// each. Then the load off the GUI thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFuture>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

using namespace velkor::library;

namespace {

std::vector<Track> makeLibrary(int count) {
    std::vector<Track> out;
    out.reserve(std::size_t(count));
    const char* genres[] = {"Synthwave", "Boom bap", "Ambient", "Jazz", "Drum and bass"};
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.caption = "warm analogue synths over a slow drum machine, late-night city mood";
        t.artist = "Artist " + std::to_string(i % 97);
        t.album = "Album " + std::to_string(i % 401);
        t.genre = genres[i % 5];
        t.audioFileName = *t.artist + "/" + *t.album + "/song_" + std::to_string(i) + ".wav";
        t.createdAt = {7.3e8 + i * 61.123456};
        t.duration = 120.0 + (i % 240) + 0.25;
        t.rating = i % 6;
        t.bpm = 80.0 + (i % 80);
        t.key = "A minor";
        t.mood = "wistful";
        t.sessionId = QUuid::createUuid();
        t.trackNumber = i % 12 + 1;
        t.topicTags = std::vector<std::string>{"night", "city"};
        t.lyrics = "[Verse]\nLights on the water, trains in the rain\n[Chorus]\nDrive";
        GenerationParams g;
        g.bpm = t.bpm;
        g.key = t.key;
        g.duration = 180.0;
        g.variantCount = 2;
        g.model = "acestep-v15-turbo";
        g.lmModel = "acestep-5Hz-lm-1.7B";
        g.guidanceScale = 4.5;
        g.style = "synthwave";
        g.timestamp = t.createdAt;
        g.seed = i;
        g.numInferenceSteps = 8;
        g.lmTemperature = 0.9;
        g.thinking = true;
        t.generationParams = g;
        out.push_back(std::move(t));
    }
    return out;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_LibraryFileAgainstJq(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("library.json").toStdString();
    const std::string outPath = dir.filePath("ours.json").toStdString();
    std::ofstream(path, std::ios::binary) << encodeLibrary(makeLibrary(50'000));
    const bool haveJq = std::system("command -v jq >/dev/null 2>&1") == 0;
    const std::string jq =
        "jq -c . '" + path + "' > '" + dir.filePath("out.json").toStdString() + "'";

    double decodeMs = 0, encodeMs = 0, jqMs = 0;
    int runs = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const std::string text = readWhole(path);
        auto read = decodeLibrary(text);
        if (!read || read->skipped != 0) state.SkipWithError("the generated file did not read");
        auto t1 = std::chrono::steady_clock::now();
        const std::string written = encodeLibrary(read->values);
        std::ofstream(outPath, std::ios::binary) << written;
        auto t2 = std::chrono::steady_clock::now();
        if (haveJq && std::system(jq.c_str()) != 0) state.SkipWithError("jq failed");
        auto t3 = std::chrono::steady_clock::now();
        bytes = text.size();
        decodeMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        encodeMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        jqMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
        ++runs;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["decode_ms"] = decodeMs / runs;
    state.counters["encode_ms"] = encodeMs / runs;
    state.counters["ours_ms"] = (decodeMs + encodeMs) / runs;
    if (haveJq) {
        state.counters["jq_ms"] = jqMs / runs;
        state.counters["ratio"] = (decodeMs + encodeMs) / jqMs;
    }
}
BENCHMARK(BM_LibraryFileAgainstJq)->Unit(benchmark::kMillisecond)->Iterations(1);

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_LibraryStoreAgainstSqliteAndJq(benchmark::State& state) {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    FileStore files(defaults, dir.filePath("Data"), [](const std::string&) {});
    velkor::foundation::VirtualScheduler clock;
    LibraryStore store(files, clock, [](const std::string&) {});
    const std::string path = files.libraryURL().toStdString();
    const std::vector<Track> tracks = makeLibrary(50'000);
    std::ofstream(path, std::ios::binary) << encodeLibrary(tracks);
    const std::string sqlite =
        "sqlite3 :memory: \"select count(*) from (select value from json_each(readfile('" + path +
        "')) order by json_extract(value,'$.createdAt') desc)\" >/dev/null";
    const std::string tmp = dir.filePath("peer.json").toStdString();
    const std::string cpJqMv = "cp '" + path + "' '" +
                               dir.filePath("peer-backup.json").toStdString() + "' && jq -c . '" +
                               path + "' > '" + tmp + "' && mv '" + tmp + "' '" +
                               dir.filePath("peer-library.json").toStdString() + "'";
    const bool haveSqlite = have("sqlite3"), haveJq = have("jq");

    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        store.load();
        const double loadMs = msSince(t0);
        if (store.tracks().size() != tracks.size()) state.SkipWithError("the library did not load");
        t0 = std::chrono::steady_clock::now();
        if (haveSqlite && std::system(sqlite.c_str()) != 0) state.SkipWithError("sqlite3 failed");
        const double sqliteMs = msSince(t0);

        t0 = std::chrono::steady_clock::now();
        store.setRating(store.tracks()[25'000].id, 3);
        const double ratingMs = msSince(t0);

        // A backup of this second is new: the copy is part of the cost.
        clock.advance(1);
        t0 = std::chrono::steady_clock::now();
        store.saveNow();
        // The GUI thread's share: the write itself runs on the store's writer thread.
        const double saveGuiMs = msSince(t0);
        // An edit while that write still holds the records copies them once.
        const auto e0 = std::chrono::steady_clock::now();
        store.setRating(store.tracks()[25'001].id, 2);
        const double editDuringSaveMs = msSince(e0);
        store.waitForSaves();
        const double saveMs = msSince(t0);
        if (store.lastSaveError()) state.SkipWithError("the save failed");
        t0 = std::chrono::steady_clock::now();
        if (haveJq && std::system(cpJqMv.c_str()) != 0) state.SkipWithError("cp, jq or mv failed");
        const double peerMs = msSince(t0);

        state.counters["load_ms"] = loadMs;
        state.counters["set_rating_ms"] = ratingMs;
        state.counters["set_rating_frame_ratio"] = ratingMs / 16.7;
        state.counters["save_ms"] = saveMs;
        state.counters["save_gui_ms"] = saveGuiMs;
        state.counters["edit_during_save_ms"] = editDuringSaveMs;
        if (haveSqlite) {
            state.counters["sqlite_ms"] = sqliteMs;
            state.counters["load_ratio"] = loadMs / sqliteMs;
        }
        if (haveJq) {
            state.counters["cp_jq_mv_ms"] = peerMs;
            state.counters["save_ratio"] = saveMs / peerMs;
        }
    }
}
BENCHMARK(BM_LibraryStoreAgainstSqliteAndJq)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same 50,000-track file read by `loadInBackground()`: the GUI thread's
// share (the call itself and the longest turn of its event loop until the
// records have landed, the landing included) beside the time until they are
// in, against a 16.7 ms frame. The start-up budget: the window answers
// throughout (no turn over 50 ms), rows within 1 s.
void BM_LibraryLoadOffTheGuiThread(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_library_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    FileStore files(defaults, dir.filePath("Data"), [](const std::string&) {});
    velkor::foundation::VirtualScheduler clock;
    const std::vector<Track> tracks = makeLibrary(50'000);
    std::ofstream(files.libraryURL().toStdString(), std::ios::binary) << encodeLibrary(tracks);

    for (auto _ : state) {
        LibraryStore store(files, clock, [](const std::string&) {});
        auto t0 = std::chrono::steady_clock::now();
        QFuture<void> landed = store.loadInBackground();
        const double callMs = msSince(t0);
        double longestTurnMs = 0, landingTurnMs = 0;
        while (!landed.isFinished()) {
            const auto turn = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double ms = msSince(turn);
            longestTurnMs = std::max(longestTurnMs, ms);
            if (landed.isFinished()) landingTurnMs = ms;
        }
        const double landedMs = msSince(t0);
        if (store.tracks().size() != tracks.size()) state.SkipWithError("the library did not load");
        state.counters["gui_call_ms"] = callMs;
        state.counters["gui_longest_turn_ms"] = longestTurnMs;
        state.counters["gui_longest_turn_frame_ratio"] = longestTurnMs / 16.7;
        state.counters["gui_landing_turn_ms"] = landingTurnMs;
        state.counters["landed_ms"] = landedMs;
    }
}
BENCHMARK(BM_LibraryLoadOffTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
