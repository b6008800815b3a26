// Import and export of whole files: the import of a five-minute WAV and MP3
// (wall time and the process's peak resident memory during the import), and
// the master export of a three-minute, 16-track project as WAV and AAC in
// multiples of real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/render/audio_buf.hpp"

namespace {

namespace fs = std::filesystem;
namespace as = velkor::agent_surface;
namespace vr = velkor::render;
using nlohmann::json;

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("velkor-bench-deliver-" + as::new_ulid());
        fs::create_directories(p);
        return p;
    }();
    return dir;
}

// Five minutes of 44.1 kHz stereo made once with sox (and ffmpeg for MP3).
const fs::path& source_file(const std::string& ext) {
    static std::map<std::string, fs::path> made;
    auto it = made.find(ext);
    if (it != made.end()) return it->second;
    const fs::path wav = bench_dir() / "five.wav";
    if (!fs::exists(wav)) {
        const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + wav.string() +
                                "' synth 300 sine 220 sine 330 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    fs::path out = wav;
    if (ext == "mp3") {
        out = bench_dir() / "five.mp3";
        const std::string cmd =
            "ffmpeg -loglevel error -y -i '" + wav.string() + "' -b:a 192k '" + out.string() + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return made.emplace(ext, out).first->second;
}

// Linux: writing 5 to clear_refs resets the peak resident size VmHWM.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

void BM_ImportFiveMinutes(benchmark::State& state, const std::string& ext) {
    const fs::path& file = source_file(ext);
    double peak = 0.0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path pkg = bench_dir() / ("pkg-" + as::new_ulid());
        auto host = as::StudioHost::create_at(pkg, "Bench");
        if (!host) std::abort();
        (void)host->submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
        reset_peak();
        state.ResumeTiming();
        auto got =
            as::import_audio(*host, as::PathCaller::person(), file.string(), "t1", 0, std::nullopt);
        if (!got) state.SkipWithError(got.error().text().c_str());
        state.PauseTiming();
        peak += peak_mib();
        ++n;
        fs::remove_all(pkg);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = n ? peak / n : 0.0;
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(BM_ImportFiveMinutes, wav, std::string("wav"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportFiveMinutes, mp3, std::string("mp3"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Sixteen tracks each playing three minutes of one shared asset.
as::StudioHost sixteen_tracks() {
    constexpr std::size_t kFrames = 180 * 48000;
    std::vector<vr::Frame2> frames(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float v = 0.05f * std::sin(6.2831853f * 220.0f * static_cast<float>(i) / 48000.0f);
        frames[i] = {v, v};
    }
    const std::string hash = velkor::media::hash_frames(frames);
    auto project = as::default_project("Bench");
    as::StudioHost host(velkor::timeline_core::Session::with_sink(
        std::move(project), std::make_unique<velkor::timeline_core::MemoryJournal>()));
    host.asset_cache[hash] = vr::AudioBuf::from_samples(std::move(frames), hash);
    const auto& p = host.session.project();
    const auto ticks = p.tempo.frame_to_tick(kFrames, p.sample_rate);
    for (int t = 0; t < 16; ++t) {
        const std::string id = "t" + std::to_string(t);
        (void)host.submit(as::app_actor(), "track.add", {{"trackId", id}, {"name", id}});
        auto ok = host.submit(as::app_actor(), "clip.place",
                              {{"clipId", "c" + std::to_string(t)},
                               {"trackId", id},
                               {"assetHash", hash},
                               {"startTicks", 0},
                               {"lengthTicks", ticks}});
        if (!ok) std::abort();
    }
    return host;
}

void BM_ExportMaster16Tracks(benchmark::State& state, const std::string& format) {
    static as::StudioHost host = sixteen_tracks();
    const std::string out = (bench_dir() / ("master." + format)).string();
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto got = as::run_export(host, as::PathCaller::person(), "export.master",
                                  {{"outputPath", out}, {"format", format}});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!got) state.SkipWithError(got.error().text().c_str());
    }
    const double audio_seconds = 181.0;  // the content and its tail
    state.counters["x_realtime"] = seconds > 0 ? audio_seconds * state.iterations() / seconds : 0;
}
BENCHMARK_CAPTURE(BM_ExportMaster16Tracks, wav, std::string("wav"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ExportMaster16Tracks, m4a, std::string("m4a"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
