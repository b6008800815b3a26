// The live push under the host lock: a mix change (parameter block only), a
// structural change (whole compile and install), and the cost of stretching
// one warped clip on a warp cache miss, the heaviest step a push can take.
#include <benchmark/benchmark.h>

#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/render/scripted_host.hpp"
#include "velkor/render/warp.hpp"

namespace {

namespace as = velkor::agent_surface;
namespace tc = velkor::timeline_core;
namespace vr = velkor::render;
using nlohmann::json;

constexpr std::size_t kAssetFrames = 48000 * 10;

std::shared_ptr<vr::ScriptedHost> scripted_output() {
    auto h = std::make_shared<vr::ScriptedHost>();
    vr::DeviceConfig cfg;
    cfg.default_buffer_frames = 128;
    h->devices_script = {{"Bench Out", cfg, std::nullopt}};
    h->default_output = 0;
    return h;
}

std::string hash_of(std::size_t i) {
    std::string h(64, '0');
    const std::string n = std::to_string(i);
    h.replace(64 - n.size(), n.size(), n);
    return h;
}

// `tracks` tracks, each with one ten-second clip of its own asset.
struct LiveHost {
    std::shared_ptr<vr::ScriptedHost> audio = scripted_output();
    as::StudioHost host{tc::Session::with_sink(as::default_project("Bench"),
                                               std::make_unique<tc::MemoryJournal>())};

    explicit LiveHost(std::size_t tracks) {
        for (std::size_t i = 0; i < tracks; ++i) {
            const std::string id = "t" + std::to_string(i);
            host.asset_cache[hash_of(i)] = vr::AudioBuf::from_samples(
                std::vector<vr::Frame2>(kAssetFrames, vr::Frame2{0.1f, 0.1f}), "bench");
            (void)host.submit(as::app_actor(), "track.add", {{"trackId", id}, {"name", "T"}});
            (void)host.submit(as::app_actor(), "clip.place",
                              {{"clipId", "c" + std::to_string(i)},
                               {"trackId", id},
                               {"assetHash", hash_of(i)},
                               {"startTicks", 0},
                               {"lengthTicks", 960 * 16}});
        }
        as::LiveStartOptions options;
        options.audio_host = audio;
        if (!as::start_live(host, options)) std::abort();
    }
};

void BM_LivePushMixChange(benchmark::State& state) {
    LiveHost rig(static_cast<std::size_t>(state.range(0)));
    double db = -1.0;
    for (auto _ : state) {
        db = db < -10.0 ? -1.0 : db - 0.5;
        auto r = rig.host.submit(as::app_actor(), "mix.gain", {{"trackId", "t0"}, {"gainDb", db}});
        benchmark::DoNotOptimize(r);
    }
    state.counters["sessions"] = static_cast<double>(as::live_audio(rig.host)->sessions_sent());
}
BENCHMARK(BM_LivePushMixChange)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Two pushes per iteration: a track added, then removed again.
void BM_LivePushStructuralChange(benchmark::State& state) {
    LiveHost rig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto added =
            rig.host.submit(as::app_actor(), "track.add", {{"trackId", "tx"}, {"name", "X"}});
        auto removed = rig.host.submit(as::app_actor(), "track.remove", {{"trackId", "tx"}});
        if (!added || !removed) std::abort();
        as::live_audio(rig.host)->wait_delivered();
    }
    state.counters["sessions"] = static_cast<double>(as::live_audio(rig.host)->sessions_sent());
}
BENCHMARK(BM_LivePushStructuralChange)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// One cache miss: ten seconds of stereo stretched at the given ratio / 100.
void BM_WarpMissTenSeconds(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<vr::Frame2> source(kAssetFrames, vr::Frame2{0.1f, -0.1f});
    for (auto _ : state) {
        vr::WarpCache cache;
        auto out =
            cache.resolve(vr::WarpKey::make("a", 0, kAssetFrames, ratio), source, 48000, ratio);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WarpMissTenSeconds)->Arg(150)->Arg(75)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
