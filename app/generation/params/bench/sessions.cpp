// Reading and writing a sessions document of 1,000 sessions with four staging
// tracks each (about 4 MB), beside `jq -c .` over the same file: both times
// and the ratio, from one run. jq is an outside program; without it the
// comparison is skipped.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "velkor/foundation/json_read.hpp"
#include "velkor/generation/params/session_records.hpp"

using namespace velkor::generation::params;

namespace {

// Qt::ISODate writes whole seconds and keeps the UTC mark, so the fixed date used below reads back
// equal to what was written.
DateCodec isoDates() {
    return {[](const QDateTime& d) { return d.toString(Qt::ISODate).toStdString(); },
            [](std::string_view s) -> std::optional<QDateTime> {
                // The view carries its own length and need not end in a NUL, so the size is passed
                // along with the pointer.
                auto d = QDateTime::fromString(QString::fromUtf8(s.data(), qsizetype(s.size())),
                                               Qt::ISODate);
                if (!d.isValid()) return std::nullopt;
                return d;
            }};
}

// Ids are random on each call, so two documents differ in text; the other values are fixed.
std::vector<StudioSession> makeSessions() {
    std::vector<StudioSession> out;
    const QDateTime when = QDateTime::fromString("2026-12-01T10:00:00Z", Qt::ISODate);
    for (int i = 0; i < 1000; ++i) {
        StudioSession s{};
        s.id = QUuid::createUuid();
        s.name = "Session " + std::to_string(i);
        s.parameters.style = "Dusty boom bap with vinyl crackle, upright bass and brushed drums";
        // The bulk of the text: 1,550 letters in each of 1,000 sessions come to 1.55 MB.
        s.parameters.lyrics = std::string(1550, 'l');
        s.parameters.topicTags = {"night", "rain", "city"};
        s.createdAt = s.updatedAt = when;
        for (int k = 0; k < 4; ++k) {
            StagingTrack t{};
            t.id = QUuid::createUuid();
            t.title = "Take " + std::to_string(k);
            t.variantId = "variant-" + std::to_string(k);
            t.audioFileName = "staging/take.wav";
            t.note = "keep the intro";
            t.rating = k;
            t.bpm = 92.0;
            t.key = "C major";
            t.duration = 61.5;
            t.isMarkedForKeep = k == 0;
            t.createdAt = when;
            t.genre = "Jazz";
            t.mood = "Calm";
            t.topicTags = std::vector<std::string>{"rain"};
            t.extendedMetadata = std::map<std::string, std::string>{{"engine", "local"}};
            t.generatedBy = "local";
            s.stagingTracks.push_back(std::move(t));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Serves both the setup and the timed pass. dump() without an indent gives compact JSON on one
// line, the same shape that jq -c prints.
std::string writeDocument(const std::vector<StudioSession>& sessions, const DateCodec& dates) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::array();
    for (const auto& s : sessions)
        doc.push_back(encodeStudioSession(s, dates));
    return doc.dump();
}

void BM_ReadAndWriteSessionsAgainstJq(benchmark::State& state) {
    const DateCodec dates = isoDates();
    // Built once, ahead of the loop, so making the sessions is not part of the timing.
    const std::string text = writeDocument(makeSessions(), dates);
    QTemporaryDir dir;
    const std::string path = dir.filePath("sessions.json").toStdString();
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // before jq opens it.
    std::ofstream(path) << text;
    const bool haveJq = std::system("command -v jq >/dev/null 2>&1") == 0;
    const std::string jq = "jq -c . '" + path + "' >/dev/null";

    double ours = 0, theirs = 0;
    int runs = 0;
    // The library's own time for a pass spans both halves; the separate figures come from the
    // three clock readings. Ours starts from text in memory, while jq's share also holds starting
    // a shell and a process and reading the file.
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto json = velkor::foundation::read_json(text);
        std::vector<StudioSession> read;
        for (const auto& s : *json)
            read.push_back(*decodeStudioSession(s, dates));
        auto written = writeDocument(read, dates);
        benchmark::DoNotOptimize(written);
        auto t1 = std::chrono::steady_clock::now();
        if (haveJq && std::system(jq.c_str()) != 0) state.SkipWithError("jq failed");
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++runs;
    }
    state.counters["bytes"] = double(text.size());
    state.counters["ours_ms"] = ours / runs;
    if (haveJq) {
        state.counters["jq_ms"] = theirs / runs;
        // Both totals cover the same passes, so this equals the ratio of the means: 200 ms against
        // 400 ms gives 0.5, and below 1 means ours was faster.
        state.counters["ratio"] = ours / theirs;
    }
}
BENCHMARK(BM_ReadAndWriteSessionsAgainstJq)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
