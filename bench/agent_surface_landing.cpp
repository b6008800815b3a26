// A five-minute song landed through the separator double: seconds per stage
// (from the landing report's "timing") and the process's peak resident size.
// The double must be built beside the engine (target velkor_separator_double);
// VELKOR_SEPARATOR_DOUBLE names it when it is elsewhere.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/landing/landing.hpp"

namespace {

namespace fs = std::filesystem;
namespace as = velkor::agent_surface;
using nlohmann::json;

// Lands one synthesised song in a throwaway project and reports what it cost. A stub backend
// folder and the sox mix have to be in place first; then a host is opened, wrapped in a cell and
// handed to dispatch_open_in_studio with an environment lookup that names the double as
// interpreter. The counters are filled after the loop, from the timing of the last landing that
// succeeded.
std::string double_path() {
    if (const char* v = std::getenv("VELKOR_SEPARATOR_DOUBLE")) return v;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Two steps up from the executable, then down: /b/bench/x gives
    // /b/engine/agent-surface/velkor_separator_double.
    return (exe.parent_path().parent_path() / "engine/agent-surface/velkor_separator_double")
        .string();
}

void BM_LandFiveMinuteSong(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("velkor-bench-landing-" + as::new_ulid());
    fs::create_directories(dir / "backend/velkor_backend");
    {
        std::FILE* f = std::fopen((dir / "backend/velkor_backend/rpc_server.py").c_str(), "w");
        if (f) std::fclose(f);
    }
    const fs::path mix = dir / "song.wav";
    // 300 s at 48000 frames, 2 channels and 2 bytes a sample make about 57.6 MB of audio.
    const std::string sox = "sox -q -n -r 48000 -c 2 -b 16 '" + mix.string() +
                            "' synth 300 pluck 220 pluck 330 tremolo 2 90 gain -6";
    if (std::system(sox.c_str()) != 0) {
        state.SkipWithError("sox could not make the mix");
        return;
    }
    as::SeparatorEnv env = as::SeparatorEnv::system();
    const std::string interpreter = double_path();
    const std::string src = (dir / "backend").string();
    // Captured by value, so copies of env keep their own paths. Any other name reads as unset,
    // whatever the real environment holds.
    env.getenv = [=](std::string_view name) -> std::optional<std::string> {
        if (name == "VELKORS_PYTHON") return interpreter;
        if (name == "VELKORS_PYTHON_SRC") return src;
        return std::nullopt;
    };
    auto host = as::StudioHost::open_or_create(dir / "data/Studio.vstudio", std::string("Studio"));
    if (!host) {
        state.SkipWithError(host.error().text().c_str());
        return;
    }
    as::HostCell cell(std::move(*host));
    int n = 0;
    json timing;
    for (auto _ : state) {
        auto r = as::dispatch_open_in_studio(
            cell, as::app_actor(),
            {{"sourceAudioRef", mix.string()}, {"projectName", "run" + std::to_string(n++)}},
            as::LandingEnv{env});
        if (!r) {
            state.SkipWithError(r.error().text().c_str());
            break;
        }
        timing = r->at("timing");
    }
    // Still null when the landing failed, and at() would throw on it.
    if (timing.is_object()) {
        for (const char* k : {"analyzeSeconds", "separateSeconds", "buildSeconds", "totalSeconds"})
            state.counters[k] = timing.at(k).get<double>();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 524288 reads as 512 MiB. RUSAGE_SELF leaves out child
    // processes such as sox.
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_LandFiveMinuteSong)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
