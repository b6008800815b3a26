// The stem session index and its store. An index of 500 sessions with 8
// stems and 20 history entries each, every stem carrying its source track and
// the song's generation settings (31 members, lyrics of 1,000 characters), as
// the separation run and the Create tab leave them:
//   - reading it and writing it (the text of "stem_sessions.json"), the work
//     behind every load and every save;
//   - one edit through the store (a stem's gain), which rewrites the whole
//     index on the GUI thread, in the store's temporary folder;
//   - creating a session from four 50 MB stem files, which copies them one
//     after another on the GUI thread, beside `cp` of the same four files to
//     the same disk (the ratio of the two, from one run each per iteration).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "velkor/stem_sessions/store/stem_session_models.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

using namespace velkor;
using namespace velkor::stem_sessions;
using namespace velkor::stem_sessions::store;

namespace {

library::GenerationParams songSettings() {
    library::GenerationParams g;
    g.bpm = 92;
    g.key = "C major";
    g.duration = 180;
    g.variantCount = 2;
    g.model = "base";
    g.lmModel = "lm-1.7b";
    g.guidanceScale = 7.5;
    g.lyrics = std::string(1000, 'l');
    g.style = "Dusty boom bap with vinyl crackle, upright bass and brushed drums";
    g.timestamp = library::LibraryDate{788918400};
    g.genre = "Hip hop";
    g.mood = "Calm";
    g.artist = "Nova Band";
    g.album = "Northern Lights";
    g.seed = 1234;
    g.numInferenceSteps = 60;
    g.lmTemperature = 0.85;
    g.lmCfgScale = 2;
    g.timeSignature = "4/4";
    g.vocalLanguage = "en";
    g.shift = 3;
    g.inferMethod = "ode";
    g.useAdg = false;
    g.cfgIntervalStart = 0;
    g.cfgIntervalEnd = 1;
    g.thinking = true;
    g.lmTopK = 40;
    g.lmTopP = 0.9;
    g.lmRepetitionPenalty = 1.1;
    g.lmNegativePrompt = "noise";
    g.constrainedDecoding = true;
    return g;
}

std::vector<StemSessionDocument> makeSessions() {
    const QDateTime when = QDateTime::fromString("2026-12-01T10:00:00Z", Qt::ISODate);
    const auto settings = songSettings();
    std::vector<StemSessionDocument> out;
    for (int i = 0; i < 500; ++i) {
        StemSessionDocument d;
        d.id = QUuid::createUuid();
        d.name = QStringLiteral("Song %1 \u2014 Stems").arg(i);
        d.createdAt = d.updatedAt = when;
        d.masterGainDB = -1.5;
        const QUuid source = QUuid::createUuid();
        for (int k = 0; k < 8; ++k) {
            SessionStem s;
            s.id = QUuid::createUuid();
            s.fileName = uuidText(d.id) + "/" + uuidText(s.id).left(8).toLower() + "_vocals.wav";
            s.displayName = QStringLiteral("Stem %1").arg(k);
            s.gainDB = -3;
            s.pan = 0.25;
            s.sourceTrackId = source;
            s.generationParams = settings;
            d.stems.push_back(std::move(s));
        }
        for (int k = 0; k < 20; ++k)
            d.originOps.push_back({QUuid::createUuid(), when,
                                   QStringLiteral("added-extracted-stem"),
                                   QStringLiteral("Added \"Stem %1\" from vocals.wav").arg(k)});
        out.push_back(std::move(d));
    }
    return out;
}

void BM_ReadIndex(benchmark::State& state) {
    const std::string text = encodeStemSessionIndex(makeSessions());
    for (auto _ : state) {
        auto index = decodeStemSessionIndex(text);
        benchmark::DoNotOptimize(index);
        if (!index || index->documents.size() != 500) state.SkipWithError("did not read");
    }
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMillisecond);

void BM_WriteIndex(benchmark::State& state) {
    const auto sessions = makeSessions();
    for (auto _ : state) {
        auto text = encodeStemSessionIndex(sessions);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond);

// One gain change: clamp, undo left out, the whole index encoded and replaced.
void BM_EditSave(benchmark::State& state) {
    QTemporaryDir tmp;
    {
        QFile f(tmp.filePath("stem_sessions.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(encodeStemSessionIndex(makeSessions())));
    }
    StemSessionStore store(tmp.filePath("StemSessions"), tmp.filePath("stem_sessions.json"),
                           [](const std::string&) {});
    if (store.sessions().size() != 500) state.SkipWithError("did not load");
    const auto& first = store.sessions().front();
    const QUuid session = first.id, stem = first.stems.front().id;
    double gain = 0;
    for (auto _ : state) {
        gain = gain == 0 ? -6 : 0;
        store.setStemGain(stem, session, gain, nullptr);
    }
    if (store.lastError()) state.SkipWithError(store.lastError()->toStdString().c_str());
}
BENCHMARK(BM_EditSave)->Unit(benchmark::kMillisecond);

// Four 50 MB stems copied into a new session, then `cp` of the same four.
void BM_CreateFromFourStems(benchmark::State& state) {
    QTemporaryDir tmp(QDir::currentPath() + "/bench-stems-XXXXXX");
    std::vector<StemSessionStem> stems;
    std::mt19937 random(7);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int k = 0; k < 4; ++k) {
        const QString path = tmp.filePath(QStringLiteral("stem%1.wav").arg(k));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int mb = 0; mb < 50; ++mb) {
            for (auto& c : block)
                c = char(random());
            f.write(block);
        }
        stems.push_back({QStringLiteral("Stem %1").arg(k), QUrl::fromLocalFile(path)});
    }
    StemSessionStore store(tmp.filePath("StemSessions"), tmp.filePath("stem_sessions.json"),
                           [](const std::string&) {});
    double ours = 0, theirs = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto made = store.createSession("Four", stems, std::nullopt, std::nullopt, "o", "d");
        const auto t1 = std::chrono::steady_clock::now();
        if (!made || made->stems.size() != 4) state.SkipWithError("did not copy");
        QDir().mkpath(tmp.filePath("cp"));
        std::string command = "cp";
        for (const auto& s : stems)
            command += " '" + s.second.toLocalFile().toStdString() + "'";
        command += " '" + tmp.filePath("cp").toStdString() + "/'";
        const auto t2 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
        const auto t3 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t3 - t2).count();
        ++runs;
        state.PauseTiming();
        store.deleteSession(made->id);
        QDir(tmp.filePath("cp")).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["ours_ms"] = ours / runs;
    state.counters["cp_ms"] = theirs / runs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_CreateFromFourStems)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
