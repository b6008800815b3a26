// Recording: the file work of one five-minute pass (WAV, hash, loudness,
// asset copy) beside the b3sum tool hashing the same file, how long the
// host lock is held by record.rotate and by record.stop with four targets,
// and the longest a `seq` or `snapshot` call waits while a five-minute take
// stops, through the host cell and with the whole stop under the lock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/media/loudness.hpp"
#include "velkor/render/scripted_host.hpp"
#include "velkor/render/wav.hpp"

namespace {

namespace fs = std::filesystem;
namespace as = velkor::agent_surface;
namespace vr = velkor::render;
namespace tc = velkor::timeline_core;
using nlohmann::json;

constexpr std::uint32_t kRate = 48000;

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("velkor-bench-record-" + as::new_ulid());
        fs::create_directories(p);
        return p;
    }();
    return dir;
}

std::vector<vr::Frame2> pass(std::size_t frames) {
    std::vector<vr::Frame2> out(frames);
    std::uint32_t x = 12345;
    for (auto& f : out) {
        x = x * 1664525u + 1013904223u;
        const float v = float(x >> 8) / float(1u << 24) - 0.5f;
        f = {v, v};
    }
    return out;
}

const std::vector<vr::Frame2>& five_minutes() {
    static const auto frames = pass(std::size_t{kRate} * 300);
    return frames;
}

// The asset file the last preparation wrote, which b3sum then hashes.
fs::path& prepared_asset() {
    static fs::path path;
    return path;
}

void BM_PrepareRecordingMedia5Min(benchmark::State& state) {
    const auto& frames = five_minutes();
    const fs::path pkg = bench_dir() / "prep";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(pkg);
        state.ResumeTiming();
        auto prepared = as::prepare_recording_media(pkg, frames, kRate);
        state.PauseTiming();
        if (!prepared) {
            state.SkipWithError(prepared.error().text().c_str());
            break;
        }
        // The tile jobs it started run on; finish them before the next pass
        // so they neither share its cores nor lose their folder under it.
        (void)as::generate_tiles_at(pkg, prepared->asset_hash, frames);
        prepared_asset() = pkg / "audio" / (prepared->asset_hash + ".wav");
        state.ResumeTiming();
    }
    state.SetLabel("5 min stereo f32 at 48 kHz: WAV, hash, loudness, asset copy, tile start");
}
BENCHMARK(BM_PrepareRecordingMedia5Min)->Unit(benchmark::kMillisecond)->Iterations(3);

// b3sum of the very asset file the preparation wrote (its own threads, and
// one thread as the preparation's hash has).
void BM_B3sumOfTheSameFile(benchmark::State& state) {
    fs::path file = prepared_asset();
    if (file.empty() || !fs::exists(file)) {
        file = bench_dir() / "five.wav";
        if (!fs::exists(file)) (void)vr::write_wav_f32(file, five_minutes(), kRate);
    }
    const std::string threads =
        state.range(0) > 0 ? " --num-threads " + std::to_string(state.range(0)) : "";
    const std::string cmd = "b3sum --no-names" + threads + " '" + file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("b3sum failed");
    }
    state.SetLabel(std::to_string(fs::file_size(file) >> 20) + " MiB, " +
                   (state.range(0) > 0 ? "1 thread" : "b3sum's default threads"));
}
BENCHMARK(BM_B3sumOfTheSameFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two of the preparation's steps alone, to show where its time goes.
void BM_PrepareStepLoudness(benchmark::State& state) {
    const auto& frames = five_minutes();
    for (auto _ : state)
        benchmark::DoNotOptimize(velkor::media::measure_loudness(frames, kRate));
}
BENCHMARK(BM_PrepareStepLoudness)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrepareStepHashOfTheFile(benchmark::State& state) {
    const fs::path file = prepared_asset();
    if (file.empty() || !fs::exists(file)) {
        state.SkipWithError("no prepared asset");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    for (auto _ : state)
        benchmark::DoNotOptimize(velkor::media::hash_bytes(bytes));
}
BENCHMARK(BM_PrepareStepHashOfTheFile)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Rig {
    std::shared_ptr<vr::ScriptedHost> audio = std::make_shared<vr::ScriptedHost>();
    as::StudioHost host{tc::Session::with_sink(as::default_project("Bench"),
                                               std::make_unique<tc::MemoryJournal>())};
    Rig() {
        vr::DeviceConfig cfg;
        cfg.channels = 4;
        cfg.sample_rate = kRate;
        vr::ScriptedDevice d;
        d.name = "Bench In";
        d.input = cfg;
        audio->devices_script.push_back(d);
        audio->default_input = 0;
        host.record = std::make_unique<as::RecordState>(as::RecordDevices{audio});
        for (int i = 0; i < 4; ++i) {
            const std::string id = "t" + std::to_string(i);
            (void)host.submit(as::app_actor(), "track.add", {{"trackId", id}, {"name", id}});
            (void)host.submit(as::app_actor(), "track.arm", {{"trackId", id}, {"armed", true}});
            (void)host.submit(as::app_actor(), "track.setInputChannel",
                              {{"trackId", id}, {"channel", i}});
        }
    }
    void play_seconds(double seconds) {
        const std::size_t frames = std::size_t(seconds * kRate);
        std::vector<float> block(512 * 4, 0.1f);
        for (std::size_t at = 0; at < frames; at += 512)
            audio->run_input(block.data(), 512);
    }
};

// The commands run with the lock held, so their wall time is the hold time.
void BM_RecordRotateHold(benchmark::State& state) {
    Rig rig;
    (void)rig.host.submit(as::app_actor(), "record.start", {{"trackId", "t0"}});
    for (auto _ : state) {
        state.PauseTiming();
        rig.play_seconds(1.0);
        state.ResumeTiming();
        auto r = rig.host.submit(as::app_actor(), "record.rotate", json::object());
        benchmark::DoNotOptimize(r);
    }
    (void)rig.host.submit(as::app_actor(), "record.cancel", json::object());
    rig.host.record->reap_record_landings(rig.host, true);
    state.SetLabel("1 s passes, 4 targets");
}
BENCHMARK(BM_RecordRotateHold)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecordStopFourTargetsHold(benchmark::State& state) {
    std::optional<Rig> rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset();
        rig.emplace();
        (void)rig->host.submit(as::app_actor(), "record.start", {{"trackId", "t0"}});
        rig->play_seconds(10.0);
        state.ResumeTiming();
        auto r = rig->host.submit(as::app_actor(), "record.stop", json::object());
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel("10 s take, 4 targets, in memory");
}
BENCHMARK(BM_RecordStopFourTargetsHold)->Unit(benchmark::kMillisecond)->Iterations(5);

// A package on disk, one armed track on a stereo input at 44100 Hz (so the
// stop resamples to the project's 48000 Hz), behind a host cell.
struct CellRig {
    std::shared_ptr<vr::ScriptedHost> audio = std::make_shared<vr::ScriptedHost>();
    fs::path pkg = bench_dir() / ("stop-" + as::new_ulid() + ".vstudio");
    std::unique_ptr<as::HostCell> cell;
    CellRig() {
        vr::DeviceConfig cfg;
        cfg.channels = 2;
        cfg.sample_rate = 44100;
        vr::ScriptedDevice d;
        d.name = "Bench In";
        d.input = cfg;
        audio->devices_script.push_back(d);
        audio->default_input = 0;
        auto host = as::StudioHost::create_at(pkg, "Stop");
        if (!host) return;
        host->record = std::make_unique<as::RecordState>(as::RecordDevices{audio});
        cell = std::make_unique<as::HostCell>(std::move(*host));
        (void)cell->submit(as::app_actor(), "track.add", {{"trackId", "t0"}, {"name", "t0"}});
        (void)cell->submit(as::app_actor(), "track.arm", {{"trackId", "t0"}, {"armed", true}});
    }
    ~CellRig() {
        cell.reset();
        std::error_code ec;
        fs::remove_all(pkg, ec);
    }
    std::uint64_t captured() {
        return cell->with_host([](as::StudioHost& h) {
            const auto m = h.record->input_meter();
            return m ? m->captured_frames : 0;
        });
    }
    // Feeds `seconds` of input, letting the capture thread keep up so that
    // no frame is dropped.
    void record_seconds(double seconds) {
        (void)cell->submit(as::app_actor(), "record.start", {{"trackId", "t0"}});
        const std::size_t frames = std::size_t(seconds * 44100);
        std::vector<float> block(2 * 4096);
        std::uint32_t x = 99;
        for (std::size_t at = 0; at < frames; at += 4096) {
            for (auto& v : block) {
                x = x * 1664525u + 1013904223u;
                v = float(x >> 8) / float(1u << 24) - 0.5f;
            }
            audio->run_input(block.data(), 4096);
            while (captured() + 44100 < at)
                std::this_thread::yield();
        }
        while (captured() < frames)
            std::this_thread::yield();
    }
};

// Arg 1: record.stop through the cell (the audio prepared with the lock
// released); arg 2: the agent tool "studio_record_stop" dispatched inside the
// cell's lock, as the engine object's tool method, the assistant and MCP do
// (it releases that lock the same way); arg 0: the whole stop under the
// lock, as before. A second thread calls `seq` and `snapshot` back to back
// throughout the stop; the longest of those calls is what the interface's
// poll waits at worst.
void BM_StopFiveMinuteTakeLongestPollWait(benchmark::State& state) {
    const std::int64_t road = state.range(0);
    constexpr double kBudgetMs = 50.0;
    double longest_ms = 0.0;
    double stop_ms = 0.0;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<CellRig>();
        if (!rig->cell) {
            state.SkipWithError("cannot create the package");
            break;
        }
        rig->record_seconds(300.0);
        std::atomic<bool> stopping{true};
        double longest = 0.0;
        std::uint64_t n = 0;
        std::thread poller([&] {
            using clock = std::chrono::steady_clock;
            while (stopping.load()) {
                auto t0 = clock::now();
                benchmark::DoNotOptimize(
                    rig->cell->with_host([](as::StudioHost& h) { return h.session.seq(); }));
                auto t1 = clock::now();
                benchmark::DoNotOptimize(rig->cell->with_host(
                    [](as::StudioHost& h) { return as::snapshot_text(h, std::nullopt); }));
                auto t2 = clock::now();
                longest =
                    std::max({longest, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                              std::chrono::duration<double, std::milli>(t2 - t1).count()});
                n += 2;
            }
        });
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        auto r = road == 1   ? rig->cell->submit(as::app_actor(), "record.stop", json::object())
                 : road == 2 ? rig->cell->with_host([](as::StudioHost& h) {
                       return as::dispatch_tool(h, as::copilot_actor(), "studio_record_stop",
                                                json::object());
                   })
                             : rig->cell->with_host([](as::StudioHost& h) {
                                   return h.submit(as::app_actor(), "record.stop", json::object());
                               });
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        stopping.store(false);
        poller.join();
        if (!r || !r->value("landed", false)) {
            state.SkipWithError(r ? r->dump().c_str() : r.error().text().c_str());
            break;
        }
        longest_ms = std::max(longest_ms, longest);
        stop_ms = std::max(stop_ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
        calls += n;
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["longest_wait_ms"] = longest_ms;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["ratio"] = longest_ms / kBudgetMs;
    state.counters["stop_ms"] = stop_ms;
    state.counters["poll_calls"] = double(calls);
    state.SetLabel(std::string(road == 1   ? "through the cell"
                               : road == 2 ? "through the agent tool"
                                           : "whole stop under the lock") +
                   ": 5 min stereo at 44.1 kHz into a 48 kHz package, one target");
}
BENCHMARK(BM_StopFiveMinuteTakeLongestPollWait)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
