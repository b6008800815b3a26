// The render engine's input and output side: the device output callback with
// a playing session, the capture ring, and the export writers over a minute
// of stereo audio at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "velkor/render/encode.hpp"
#include "velkor/render/engine.hpp"
#include "velkor/render/input_ring.hpp"
#include "velkor/render/loudness.hpp"
#include "velkor/render/scripted_host.hpp"
#include "velkor/render/session.hpp"
#include "velkor/render/wav.hpp"

namespace vr = velkor::render;
namespace tc = velkor::timeline_core;

namespace {

// Times audio entering and leaving the render engine. noise() supplies the material: ten seconds
// for the session behind the output callback, 128 frames for the capture ring, and one shared
// minute, held by minute(), for the WAV, AAC and loudness runs. The file benchmarks work in a
// folder from bench_dir() and delete it once their loop ends. Setup stays outside the timed loops
// where it would distort the result, and kSr turns seconds into frames.
constexpr std::uint32_t kSr = 48000;

std::vector<vr::Frame2> noise(std::size_t n, float amp = 0.3f) {
    // The generator is local with a fixed seed, so every call starts the same sequence and results
    // stay comparable between runs.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-amp, amp);
    std::vector<vr::Frame2> v(n);
    // Elements of a braced list are evaluated left to right, so the first draw always goes to the
    // first channel.
    for (auto& f : v)
        f = {d(rng), d(rng)};
    return v;
}

std::filesystem::path bench_dir() {
    auto d =
        std::filesystem::temp_directory_path() / ("velkor-bench-io-" + std::to_string(::getpid()));
    // The library may enter a benchmark function several times while it settles on an iteration
    // count, and each pass deletes the folder at its end, so it has to be created again here.
    std::filesystem::create_directories(d);
    return d;
}

// Eight tracks, each playing a ten-second clip, through the live engine on a
// scripted stereo device; one iteration is one device buffer.
void BM_OutputCallback(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    tc::Project p = tc::Project::create(kSr, tc::TempoMap());
    vr::AssetCache assets;
    // The key must match the "n" given to each clip below, which is how all eight tracks share one
    // buffer.
    assets["n"] = vr::AudioBuf::from_samples(noise(10 * kSr), "n");
    for (int t = 0; t < 8; ++t) {
        const std::string id = "t" + std::to_string(t);
        p.tracks.push_back(tc::Track::create(id, id));
        tc::Clip c = tc::Clip::new_catalog("c" + std::to_string(t), "n", 0, 960, 0);
        // The frame range is set by hand to 480000 frames, the full length of the shared buffer.
        c.start_frame = 0;
        c.len_frames = 10 * kSr;
        p.tracks.back().clips.push_back(std::move(c));
    }
    auto session =
        vr::compile_session_full(p, assets, {}, vr::AutomationStore::from_project(p), 64, true);
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // what prevents the dereference of an empty session further down.
    if (!session) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    auto host = std::make_shared<vr::ScriptedHost>();
    host->devices_script = {{"bench", vr::DeviceConfig{}, std::nullopt}};
    host->default_output = 0;
    vr::EngineConfig cfg;
    cfg.audible = true;
    vr::Engine engine(cfg, host);
    vr::write_mix_params(p, *engine.params());
    // The session is moved into the command, so the local variable must not be used after this
    // line.
    engine.command(vr::cmd::InstallSession{std::move(*session)});
    engine.command(vr::cmd::Play{});
    // The loop ends at frame 432000, inside the 480000-frame clips. Without it, 1024-frame buffers
    // would run past the audio after about 469 iterations and the rest would time silence.
    engine.command(vr::cmd::SetLoop{0, 9 * kSr});
    if (!engine.start_output()) {
        state.SkipWithError("start");
        return;
    }
    // Two interleaved floats per frame, allocated once so that the loop measures no allocation.
    std::vector<float> buf(frames * 2);
    for (auto _ : state) {
        host->run_output_into(buf.data(), frames);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
    // Seconds of audio produced per second of work: a 1024-frame buffer holds 21.3 ms, so a
    // callback taking 0.1 ms reads as about 213.
    state.counters["xRealtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frames / kSr, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutputCallback)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);

// One input buffer of 128 frames of 2 float channels into the ring, drained.
void BM_CaptureInput(benchmark::State& state) {
    vr::MultiChannelRing ring(48000, 2);
    const auto in = noise(128);
    std::vector<float> out;
    // One buffer is 128 * 2 = 256 floats, far below this reservation, and clear() keeps the
    // capacity, so out has no need to grow inside the loop.
    out.reserve(65536 * 2);
    for (auto _ : state) {
        vr::capture_input(ring, in.data(), in.size(), 2, vr::SampleFormat::F32);
        out.clear();
        benchmark::DoNotOptimize(ring.drain_interleaved(out));
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_CaptureInput);

// Built on the first call and then shared as const, so a benchmark that changes the audio has to
// take its own copy.
const std::vector<vr::Frame2>& minute() {
    static const auto m = noise(60 * kSr);
    return m;
}

// A minute is 2,880,000 frames, or 17,280,000 bytes of samples at two channels of 3 bytes. Each
// iteration writes the same path, so files do not pile up.
void BM_WriteWavI24Minute(benchmark::State& state) {
    const auto dir = bench_dir();
    for (auto _ : state) {
        if (!vr::write_wav_i24(dir / "m.wav", minute(), kSr)) state.SkipWithError("write");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteWavI24Minute)->Unit(benchmark::kMillisecond);

// The same frames at 4 bytes a sample come to 23,040,000 bytes.
void BM_WriteWavF32Minute(benchmark::State& state) {
    const auto dir = bench_dir();
    for (auto _ : state) {
        if (!vr::write_wav_f32(dir / "m.wav", minute(), kSr)) state.SkipWithError("write");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteWavF32Minute)->Unit(benchmark::kMillisecond);

// The file is written once before the loop, so only loading it is timed.
void BM_LoadWavF32Minute(benchmark::State& state) {
    const auto dir = bench_dir();
    (void)vr::write_wav_f32(dir / "m.wav", minute(), kSr);
    for (auto _ : state)
        benchmark::DoNotOptimize(vr::load_wav_stereo(dir / "m.wav"));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadWavF32Minute)->Unit(benchmark::kMillisecond);

void BM_EncodeAacMinute(benchmark::State& state) {
    const auto dir = bench_dir();
    for (auto _ : state) {
        if (!vr::encode_aac_m4a(dir / "m.m4a", minute(), kSr)) state.SkipWithError("encode");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EncodeAacMinute)->Unit(benchmark::kMillisecond);

void BM_NormalizeMinute(benchmark::State& state) {
    for (auto _ : state) {
        // The copy gives each iteration the same unnormalized input and leaves the shared minute
        // untouched; pausing keeps its cost out of the result.
        state.PauseTiming();
        auto frames = minute();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            vr::normalize_to_target(frames, kSr, vr::LoudnessTarget::Streaming));
    }
}
BENCHMARK(BM_NormalizeMinute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
