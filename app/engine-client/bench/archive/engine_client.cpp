// The poll against its 33 ms period, on a 64-track x 50-clip project: idle
// (the gate answers nothing) and full (a fresh snapshot, meters, decoding);
// and one cheap method through the binding against the bare C call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "velkor/engine_client/engine_json.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkor::engine_client;

struct Project {
    fs::path dir;
    std::unique_ptr<RealStudioEngine> engine;

    Project() {
        std::string tmpl = (fs::temp_directory_path() / "velkor-bench-client-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir = tmpl;
        engine = std::move(*RealStudioEngine::create((dir / "Bench.vstudio").string(), false));
        for (int t = 0; t < 64; ++t) {
            const std::string track = "t" + std::to_string(t);
            engine->send(cmd::TrackAdd{track, "Track " + std::to_string(t), t});
            for (int c = 0; c < 50; ++c) {
                engine->send(cmd::Catalog{"clip.placeMidi",
                                          {{"clipId", track + "c" + std::to_string(c)},
                                           {"trackId", track},
                                           {"startTicks", c * 3840},
                                           {"lengthTicks", 1920}}});
            }
        }
    }
    ~Project() {
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Project& project() {
    static Project p;
    return p;
}

void BM_IdlePoll(benchmark::State& state) {
    auto& engine = *project().engine;
    auto first = engine.snapshot(std::nullopt);
    (void)engine.snapshot(first->revision);  // the reference the gate compares with
    for (auto _ : state) {
        auto s = engine.snapshot(first->revision);
        if (s) state.SkipWithError("the gate answered a snapshot while idle");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_IdlePoll)->Unit(benchmark::kMillisecond);

void BM_FullPoll(benchmark::State& state) {
    auto& engine = *project().engine;
    for (auto _ : state) {
        auto s = engine.snapshot(std::nullopt);
        if (!s || s->tracks.size() != 64) state.SkipWithError("no full snapshot");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FullPoll)->Unit(benchmark::kMillisecond);

// Where a poll's time goes: the engine's snapshot text through the binding,
// and the client's parse of that text (both part of the idle poll too,
// since the gate reads the snapshot before it can say nothing changed).
void BM_SnapshotTextOnly(benchmark::State& state) {
    const auto& e = project().engine->copilotClient().engine;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = e.snapshot(std::nullopt);
        if (!text) state.SkipWithError("no snapshot text");
        bytes = text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotTextOnly)->Unit(benchmark::kMillisecond);

void BM_SnapshotParseOnly(benchmark::State& state) {
    const auto text = project().engine->copilotClient().engine.snapshot(std::nullopt);
    if (!text) {
        state.SkipWithError("no snapshot text");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineJSON::parse(*text));
}
BENCHMARK(BM_SnapshotParseOnly)->Unit(benchmark::kMillisecond);

void BM_SeqThroughBinding(benchmark::State& state) {
    const auto& e = project().engine->copilotClient().engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(e.seq());
}
BENCHMARK(BM_SeqThroughBinding);

void BM_SeqBareC(benchmark::State& state) {
    const VelkorEngineHandle h = project().engine->copilotClient().engine.pointer();
    for (auto _ : state) {
        VelkorCallStatus st{};
        VelkorEngineHandle c = velkor_engine_fn_clone_velkorengine(h, &st);
        benchmark::DoNotOptimize(velkor_engine_fn_method_velkorengine_seq(c, &st));
    }
}
BENCHMARK(BM_SeqBareC);

}  // namespace

BENCHMARK_MAIN();
