// The render core on a 16-track project (eight synth tracks, eight audio
// tracks, two effects each, master limiter): an offline bounce as a multiple
// of real time, and the 95th percentile of a 128-frame live block against its
// 2.67 ms deadline. Each runs in runs (/0) and frame by frame (/1, the walk
// the runs are checked against); the bounce in runs also on 2 and 4 threads
// (/0/2, /0/4: helpers beside the rendering thread, each run going the way
// that has lately been faster; /2/2, /2/4: every run on the helpers; /0/1 is
// the rendering thread alone), printing the machine's cores and a hash of the samples,
// which is the same for every thread count. Besides wall time, each reports
// the rendering thread's own CPU time, which a busy machine does not inflate,
// and its fastest bounce (x_realtime_best), which it inflates least.
// The live block also for 16, 64 and 128 such tracks, with its 95th and 99th
// percentiles as shares of the deadline, on the core and through the live
// engine's callback on the scripted host.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "velkor/render/engine.hpp"
#include "velkor/render/offline.hpp"
#include "velkor/render/scripted_host.hpp"
#include "velkor/render/session.hpp"

namespace vr = velkor::render;
namespace tc = velkor::timeline_core;

namespace {

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The `q` quantile of block times in milliseconds as a percentage of a 128-frame block's time
// at 48 kHz (sorts `v`).
double pct_of_deadline(std::vector<double>& v, double q) {
    constexpr double deadline_ms = 128.0 / 48.0;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0
                     : 100.0 * v[static_cast<std::size_t>(q * double(v.size() - 1))] / deadline_ms;
}

// The 95th and 99th percentiles of blocks' wall and CPU times (ms) as shares of the deadline.
void put_percentiles(benchmark::State& state, std::vector<double>& wall, std::vector<double>& cpu) {
    state.counters["p95_pct_of_deadline"] = pct_of_deadline(wall, 0.95);
    state.counters["p99_pct_of_deadline"] = pct_of_deadline(wall, 0.99);
    state.counters["p95_cpu_pct_of_deadline"] = pct_of_deadline(cpu, 0.95);
    state.counters["p99_cpu_pct_of_deadline"] = pct_of_deadline(cpu, 0.99);
}

struct Project16 {
    tc::Project p = tc::Project::create(48000, tc::TempoMap());
    vr::AssetCache assets;
    std::size_t capacity = 64;

    // `tracks` tracks of the same kinds in turn (16 unless said).
    explicit Project16(int tracks = 16) : capacity(std::max<std::size_t>(64, tracks)) {
        std::vector<vr::Frame2> frames(48000 * 12);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const float v =
                0.3f * static_cast<float>(std::sin(2.0 * 3.14159265 * 330.0 * double(i) / 48000.0));
            frames[i] = {v, 0.8f * v};
        }
        assets["a"] = vr::AudioBuf::from_samples(std::move(frames), "a");
        const tc::FxKind pairs[8][2] = {{tc::FxKind::Eq, tc::FxKind::Compressor},
                                        {tc::FxKind::Delay, tc::FxKind::Reverb},
                                        {tc::FxKind::Saturator, tc::FxKind::Chorus},
                                        {tc::FxKind::Gate, tc::FxKind::Utility},
                                        {tc::FxKind::Eq, tc::FxKind::Delay},
                                        {tc::FxKind::Compressor, tc::FxKind::Limiter},
                                        {tc::FxKind::Reverb, tc::FxKind::Eq},
                                        {tc::FxKind::Chorus, tc::FxKind::Compressor}};
        for (int t = 0; t < tracks; ++t) {
            tc::Track tr = tc::Track::create("t" + std::to_string(t), "t");
            if (t % 2 == 0) {
                tc::Device d;
                d.id = "d";
                d.kind = tc::DeviceKind::Synth;
                tr.devices.push_back(d);
                tc::Clip m = tc::Clip::new_midi("m" + std::to_string(t), 0, 960 * 24);
                for (int n = 0; n < 96; ++n) {
                    tc::Note note;
                    note.id = "n" + std::to_string(n);
                    note.pitch = static_cast<std::uint8_t>(48 + (n * 7 + t) % 24);
                    note.startTicks = static_cast<std::uint64_t>(n) * 240;
                    note.lengthTicks = 400;
                    note.velocity = tc::Num::from_u64(90);
                    m.notes.push_back(note);
                }
                tr.clips.push_back(m);
            } else {
                tc::Clip c = tc::Clip::new_catalog("c" + std::to_string(t), "a", 0, 960, 0);
                c.start_frame = 100 * t;
                c.len_frames = 48000 * 11;
                c.fade_in_frames = c.fade_out_frames = 0;
                tr.clips.push_back(c);
            }
            for (int k = 0; k < 2; ++k) {
                tc::Fx fx;
                fx.id = "f" + std::to_string(k);
                fx.kind = pairs[t % 8][k];
                tr.fx.push_back(fx);
            }
            tr.sends.a = *tc::Num::from_f64(0.1);
            p.tracks.push_back(tr);
        }
        p.master.limiter.enabled = true;
    }
    std::unique_ptr<vr::RtSession> session() const {
        auto s = vr::compile_session_full(p, assets, {}, vr::AutomationStore::from_project(p),
                                          capacity, true);
        return s ? std::move(*s) : nullptr;
    }
};

void BM_OfflineBounce16Tracks(benchmark::State& state) {
    const Project16 proj;
    const std::uint64_t frames = 48000 * 10;
    double seconds = 0, cpu = 0, fastest = 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (auto _ : state) {
        vr::ManualRendererConfig cfg;
        cfg.track_slots = 16;
        cfg.core = {16, 48000, false, state.range(0) == 1};
        cfg.core.render_helpers = static_cast<std::size_t>(state.range(1)) - 1;
        cfg.core.always_share = state.range(0) == 2;
        cfg.core.metering = false;  // as a bounce's core: no one reads its meters
        vr::ManualRenderer r(cfg);
        vr::write_mix_params(proj.p, *r.params());
        std::vector<vr::ScheduledCommand> sched;
        sched.push_back({vr::cmd::InstallSession{proj.session()}, 0});
        sched.push_back({vr::cmd::Play{}, 0});
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_seconds();
        auto out = vr::render_offline_with(r, std::move(sched), frames, 512);
        cpu += thread_cpu_seconds() - c0;
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += took;
        fastest = fastest == 0 ? took : std::min(fastest, took);
        benchmark::DoNotOptimize(out.data());
        if (hash == 14695981039346656037ull) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
            for (std::size_t i = 0; i < out.size() * sizeof out[0]; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    }
    const double n = static_cast<double>(state.iterations());
    // The bounce's bytes (FNV-1a, 48 bits): equal hashes, equal samples.
    state.counters["out_hash"] = benchmark::Counter(static_cast<double>(hash >> 16));
    state.counters["x_realtime"] = benchmark::Counter(10.0 * n / seconds);
    state.counters["x_realtime_cpu"] = benchmark::Counter(10.0 * n / cpu);
    state.counters["x_realtime_best"] = benchmark::Counter(fastest > 0 ? 10.0 / fastest : 0);
    state.counters["threads"] = benchmark::Counter(static_cast<double>(state.range(1)));
    state.counters["cores"] = benchmark::Counter(std::thread::hardware_concurrency());
}
BENCHMARK(BM_OfflineBounce16Tracks)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 4})
    ->Args({2, 2})
    ->Args({2, 4})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_LiveBlock128(benchmark::State& state) {
    const Project16 proj;
    auto ch = vr::CoreChannels::make(vr::kCommandCapacity, vr::kDropCapacity, 48000);
    auto params = vr::EngineParams::create(64);
    auto meters = std::make_shared<vr::MeterBank>(64);
    auto stats = std::make_shared<vr::EngineStats>();
    vr::RenderCore core({64, 48000, true, state.range(0) == 1}, params, meters, ch, stats);
    vr::DropThread drop(ch.drop, "velkor-bench-drop");
    vr::write_mix_params(proj.p, *params);
    ch.commands->try_enqueue(vr::cmd::InstallSession{proj.session()});
    ch.commands->try_enqueue(vr::cmd::Play{});
    std::vector<float> buf(256);
    std::vector<double> times, cpu;
    times.reserve(1 << 20);
    cpu.reserve(1 << 20);
    vr::Frame2 sink;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        const double c0 = thread_cpu_seconds();
        const std::uint64_t ns = core.render(buf.data(), 128);
        cpu.push_back((thread_cpu_seconds() - c0) * 1e3);
        times.push_back(static_cast<double>(ns) * 1e-6);
        while (ch.loudness->try_dequeue(sink)) {
        }
        if (++blocks % 3700 == 0)
            ch.commands->try_enqueue(vr::cmd::Seek{0});  // stay inside the content
    }
    auto p95_of = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[static_cast<std::size_t>(0.95 * double(v.size() - 1))];
    };
    const double deadline = 128.0 / 48.0;
    state.counters["p95_ms"] = p95_of(times);
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    state.counters["p95_cpu_ms"] = p95_of(cpu);
    state.counters["p95_cpu_pct_of_deadline"] = 100.0 * p95_of(cpu) / deadline;
    // After the sort above: the median block, to tell a slow tail from a slow block.
    state.counters["p50_cpu_pct_of_deadline"] =
        cpu.empty() ? 0 : 100.0 * cpu[cpu.size() / 2] / deadline;
    state.counters["deadline_ms"] = deadline;
}
BENCHMARK(BM_LiveBlock128)->Arg(0)->Arg(1)->Iterations(20000);

// The live callback's render of a 128-frame block for 16, 64 and 128 tracks with effects (the
// project above, its tracks repeated), on the calling thread alone (/1/0) and with three helpers
// (/4/0), as the live engine configures them, and with every block shared (/4/1): the 95th and 99th
// percentile of its wall time and of the calling thread's CPU time as a share of the block's 2.67
// ms deadline.
void BM_LiveBlockTracks(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    const Project16 proj(tracks);
    const std::size_t slots = proj.capacity;
    auto ch = vr::CoreChannels::make(vr::kCommandCapacity, vr::kDropCapacity, 48000);
    auto params = vr::EngineParams::create(slots);
    auto meters = std::make_shared<vr::MeterBank>(slots);
    auto stats = std::make_shared<vr::EngineStats>();
    vr::RenderCoreConfig cc{slots, 48000, true, false};
    cc.render_helpers = threads - 1;
    cc.share_above_ns = 1e9 / (4.0 * 48000.0);
    cc.always_share = state.range(2) == 1;
    vr::RenderCore core(cc, params, meters, ch, stats);
    vr::DropThread drop(ch.drop, "velkor-bench-drop");
    vr::write_mix_params(proj.p, *params);
    ch.commands->try_enqueue(vr::cmd::InstallSession{proj.session()});
    ch.commands->try_enqueue(vr::cmd::Play{});
    std::vector<float> buf(256);
    std::vector<double> wall, cpu;
    wall.reserve(1 << 16);
    cpu.reserve(1 << 16);
    vr::Frame2 sink;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        const double c0 = thread_cpu_seconds();
        const std::uint64_t ns = core.render(buf.data(), 128);
        cpu.push_back((thread_cpu_seconds() - c0) * 1e3);
        wall.push_back(static_cast<double>(ns) * 1e-6);
        while (ch.loudness->try_dequeue(sink)) {
        }
        if (++blocks % 3700 == 0)
            ch.commands->try_enqueue(vr::cmd::Seek{0});  // stay inside the content
    }
    state.counters["tracks"] = tracks;
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["shared_blocks_pct"] =
        blocks ? 100.0 * static_cast<double>(core.shared_runs()) / static_cast<double>(blocks) : 0;
    put_percentiles(state, wall, cpu);
}
BENCHMARK(BM_LiveBlockTracks)
    ->ArgsProduct({{16, 64, 128}, {1, 4}, {0}})
    ->ArgsProduct({{16, 64, 128}, {4}, {1}})
    ->Iterations(8000);

// The same projects through the live engine's device callback on the scripted host: a 128-frame
// device buffer a call, looping over the first ten seconds, with the engine's loudness meter
// beside it; the callback alone (/1/0), with three helpers as the live engine shares (/4/0) and
// with every block shared (/4/1). The 95th and 99th percentile of the call's wall time and of
// its thread's CPU time as shares of the buffer's 2.67 ms, and the steps the helpers claimed
// per buffer (none: the callback rendered alone).
void BM_LiveCallbackTracks(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    const Project16 proj(tracks);
    auto session = proj.session();
    if (!session) {
        state.SkipWithError("compile");
        return;
    }
    auto host = std::make_shared<vr::ScriptedHost>();
    host->devices_script = {{"bench", vr::DeviceConfig{}, std::nullopt}};
    host->default_output = 0;
    std::atomic<std::uint64_t> helper_claims{0};
    vr::EngineConfig cfg;
    cfg.audible = true;
    cfg.max_tracks = proj.capacity;
    cfg.render_helpers = threads - 1;
    cfg.always_share = state.range(2) == 1;
    // Counts the helpers' claims; holds nothing.
    cfg.on_helper_claim = [](void* count, std::size_t) noexcept {
        static_cast<std::atomic<std::uint64_t>*>(count)->fetch_add(1, std::memory_order_relaxed);
    };
    cfg.on_helper_claim_context = &helper_claims;
    vr::Engine engine(cfg, host);
    vr::write_mix_params(proj.p, *engine.params());
    engine.command(vr::cmd::InstallSession{std::move(session)});
    engine.command(vr::cmd::Play{});
    engine.command(vr::cmd::SetLoop{0, 10 * 48000});
    if (!engine.start_output()) {
        state.SkipWithError("start");
        return;
    }
    std::vector<float> buf(2 * 128);
    std::vector<double> wall, cpu;
    wall.reserve(1 << 16);
    cpu.reserve(1 << 16);
    for (auto _ : state) {
        const double c0 = thread_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        host->run_output_into(buf.data(), 128);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        cpu.push_back((thread_cpu_seconds() - c0) * 1e3);
        benchmark::DoNotOptimize(buf.data());
    }
    const double blocks = static_cast<double>(state.iterations());
    state.counters["tracks"] = tracks;
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["helper_steps_per_block"] =
        blocks > 0 ? static_cast<double>(helper_claims.load()) / blocks : 0;
    put_percentiles(state, wall, cpu);
}
BENCHMARK(BM_LiveCallbackTracks)
    ->ArgsProduct({{16, 64, 128}, {1, 4}, {0}})
    ->ArgsProduct({{16, 64, 128}, {4}, {1}})
    ->Iterations(8000);

}  // namespace

BENCHMARK_MAIN();
