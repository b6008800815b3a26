// Region revise of four bars of a five-minute clip into three variants: every
// variant copies the whole asset, splices the region, hashes the copy and
// writes it as a new asset file. Reported: wall time and the process's peak
// resident memory during the call (and before it, with the clip loaded), and
// b3sum over the same three files in the same run as the floor of the hashing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"

namespace {

namespace fs = std::filesystem;
namespace as = velkor::agent_surface;
namespace vr = velkor::render;
using nlohmann::json;

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("velkor-bench-revise-" + as::new_ulid());
        fs::create_directories(p);
        return p;
    }();
    return dir;
}

// Linux: writing 5 to clear_refs resets the peak resident size VmHWM.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double status_mib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key)) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return 0.0;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Five minutes at 48 kHz (two tones, so no run of frames repeats).
std::vector<vr::Frame2> five_minutes() {
    constexpr std::size_t kFrames = 300 * 48000;
    std::vector<vr::Frame2> frames(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float t = static_cast<float>(i) / 48000.0f;
        frames[i] = {0.2f * std::sin(6.2831853f * 220.0f * t),
                     0.2f * std::sin(6.2831853f * 331.0f * t)};
    }
    return frames;
}

void BM_ReviseFourBarsThreeVariants(benchmark::State& state) {
    const auto source = five_minutes();
    double ours = 0.0, b3 = 0.0, peak = 0.0, base = 0.0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh package each time: the same seeds give the same files,
        // which an existing package would not write again.
        const fs::path pkg = bench_dir() / ("pkg-" + as::new_ulid());
        auto host = as::StudioHost::create_at(pkg, "Bench");
        if (!host) std::abort();
        (void)host->submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
        auto hash = as::ingest_asset(*host, source);
        if (!hash) std::abort();
        const auto& p = host->session.project();
        (void)host->submit(as::app_actor(), "clip.place",
                           {{"clipId", "c1"},
                            {"trackId", "t1"},
                            {"assetHash", *hash},
                            {"startTicks", 0},
                            {"lengthTicks", p.tempo.frame_to_tick(source.size(), p.sample_rate)}});
        reset_peak();
        base += status_mib("VmHWM:");
        state.ResumeTiming();

        // Bars 33 to 36 at 120 BPM in 4/4.
        const auto t0 = std::chrono::steady_clock::now();
        auto got = as::dispatch_tool(*host, as::app_actor(), "studio_revise",
                                     {{"clipId", "c1"},
                                      {"scope", "all-stems"},
                                      {"regionStartTicks", 32 * 3840},
                                      {"regionEndTicks", 36 * 3840},
                                      {"variants", 3}});
        ours += seconds_since(t0);

        state.PauseTiming();
        peak += status_mib("VmHWM:");
        if (!got) {
            state.SkipWithError(got.error().text().c_str());
            break;
        }
        std::string files;
        for (const json& v : (*got)["variantTakes"]) {
            const std::string take = v["promotions"][0]["takeId"];
            const auto* record = host->session.project().take(take);
            files +=
                " '" + (pkg / "audio" / (record->asset_hashes.at("mix") + ".wav")).string() + "'";
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (std::system(("b3sum" + files + " >/dev/null").c_str()) != 0) std::abort();
        b3 += seconds_since(t1);
        ++n;
        fs::remove_all(pkg);
        state.ResumeTiming();
    }
    state.counters["ours_s"] = n ? ours / n : 0.0;
    state.counters["b3sum_s"] = n ? b3 / n : 0.0;
    state.counters["ratio"] = b3 > 0 ? ours / b3 : 0.0;
    state.counters["peak_rss_MiB"] = n ? peak / n : 0.0;
    state.counters["before_rss_MiB"] = n ? base / n : 0.0;
}
BENCHMARK(BM_ReviseFourBarsThreeVariants)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
