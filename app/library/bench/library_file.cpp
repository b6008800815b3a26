// Reading and writing a "library.json" of 50,000 tracks (about 40 MB), made
// here by a generator, beside `jq -c . library.json > out.json` over the same
// file: both times and the ratio, from one run each. Ours reads the file,
// decodes every record, encodes them again and writes the result whole. jq is
// an outside program; without it the comparison is skipped.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
