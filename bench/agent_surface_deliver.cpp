// Import and export of whole files: the import of a five-minute WAV and MP3
// (wall time and the process's peak resident memory during the import), the
// import of a ten-minute MP3 beside ffmpeg's bare decode of the same file, and
// the master export of a three-minute, 16-track project as WAV and AAC in
// multiples of real time on 1, 4 and 8 threads, with its peak memory, beside
// ecasound and sox mixing the same stems, and normalised to the streaming
// target beside sox's mix followed by ffmpeg's two-pass loudnorm. Every
// figure of ours and of a peer is the median of three runs in the same
// process; `cpus` is the number of cores the process may run on.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/render/audio_buf.hpp"
#include "velkor/render/wav.hpp"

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
double status_mib(std::string_view key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
    return 0.0;
}
double peak_mib() {
    return status_mib("VmHWM:");
}
double resident_mib() {
    return status_mib("VmRSS:");
}

double allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0.0;
    return CPU_COUNT(&set);
}

bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Wall seconds of one shell command; negative when it failed.
double time_command(const std::string& cmd) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same work done by peer tools one after another on the same file: for a WAV the hash
// (b3sum), a copy (sox), loudness (ffmpeg ebur128) and tempo (aubio); for an MP3 ffmpeg's
// decode, resample and loudness in one pipeline. A peer that is not installed is named and left
// out of the sum.
double peer_seconds(const fs::path& file, const std::string& ext, std::string& missing) {
    const std::string f = "'" + file.string() + "'";
    double total = 0.0;
    auto run = [&](const std::string& tool, const std::string& cmd) {
        if (!have_tool(tool)) {
            missing += (missing.empty() ? "" : ",") + tool;
            return;
        }
        const double t = time_command(cmd + " >/dev/null 2>&1");
        if (t >= 0) total += t;
    };
    if (ext == "wav") {
        run("b3sum", "b3sum " + f);
        run("sox", "sox " + f + " '" + (bench_dir() / "copy.wav").string() + "'");
        run("ffmpeg", "ffmpeg -nostdin -threads 1 -i " + f + " -af ebur128=peak=true -f null -");
        run("aubio", "aubio tempo " + f);
    } else {
        run("ffmpeg", "ffmpeg -nostdin -threads 1 -i " + f +
                          " -af aresample=48000:resampler=soxr,ebur128=peak=true -f null -");
    }
    return total;
}

void BM_ImportFiveMinutes(benchmark::State& state, const std::string& ext) {
    const fs::path& file = source_file(ext);
    double peak = 0.0, before = 0.0, decoded = 0.0, ours = 0.0, peers = 0.0;
    std::string missing;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path pkg = bench_dir() / ("pkg-" + as::new_ulid());
        auto host = as::StudioHost::create_at(pkg, "Bench");
        if (!host) std::abort();
        (void)host->submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
        reset_peak();
        before += resident_mib();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        auto got =
            as::import_audio(*host, as::PathCaller::person(), file.string(), "t1", 0, std::nullopt);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!got) state.SkipWithError(got.error().text().c_str());
        state.PauseTiming();
        peak += peak_mib();
        if (got)
            decoded += double(host->asset_cache.at(got->asset_hash)->frame_count()) * 8.0 /
                       (1024.0 * 1024.0);
        ++n;
        fs::remove_all(pkg);
        missing.clear();
        peers += peer_seconds(file, ext, missing);
        state.ResumeTiming();
    }
    // The decoded stereo float buffer, and the import's peak over it: the whole process's peak,
    // and what the import added to the process's resident size before it began.
    state.counters["peak_rss_MiB"] = n ? peak / n : 0.0;
    state.counters["rss_before_MiB"] = n ? before / n : 0.0;
    state.counters["decoded_MiB"] = n ? decoded / n : 0.0;
    state.counters["peak_x_decoded"] = decoded > 0 ? peak / decoded : 0.0;
    state.counters["added_x_decoded"] = decoded > 0 ? (peak - before) / decoded : 0.0;
    state.counters["ours_s"] = n ? ours / n : 0.0;
    state.counters["peers_s"] = n ? peers / n : 0.0;
    state.counters["ratio"] = peers > 0 ? ours / peers : 0.0;
    if (!missing.empty()) state.SetLabel("peers missing: " + missing);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(BM_ImportFiveMinutes, wav, std::string("wav"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportFiveMinutes, mp3, std::string("mp3"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

double median_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::ranges::sort(v);
    return v[v.size() / 2];
}

// Ten minutes of 44.1 kHz stereo MP3 (a chord under a slow tremolo) imported into a 48 kHz
// project, three times, each beside ffmpeg decoding the same file to nothing.
void BM_ImportTenMinuteMp3(benchmark::State& state) {
    const fs::path mp3 = bench_dir() / "ten.mp3";
    if (!fs::exists(mp3)) {
        const std::string cmd =
            "ffmpeg -nostdin -y -v error -f lavfi -i "
            "\"aevalsrc=0.2*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*"
            "0.5*t))+0.1*sin(2*PI*330*t)|0.2*sin(2*PI*277*t)+0.1*sin(2*PI*440*t):s=44100:d=600\" "
            "-b:a 192k '" +
            mp3.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg could not make the MP3");
            return;
        }
    }
    std::vector<double> ours, added, peer;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path pkg = bench_dir() / ("pkg-" + as::new_ulid());
        {
            auto host = as::StudioHost::create_at(pkg, "Bench");
            if (!host) std::abort();
            (void)host->submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
            reset_peak();
            const double before = resident_mib();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            auto got = as::import_audio(*host, as::PathCaller::person(), mp3.string(), "t1", 0,
                                        std::nullopt);
            ours.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            state.PauseTiming();
            if (!got) state.SkipWithError(got.error().text().c_str());
            added.push_back(peak_mib() - before);
        }  // the host, and any work of its own still running, gone before the peer runs
        fs::remove_all(pkg);
        // The peer's decode right after each import, so both meet the host at the same speed:
        // this machine's speed moves by up to half within a minute.
        if (have_tool("ffmpeg"))
            if (const double t = time_command("ffmpeg -nostdin -v error -i '" + mp3.string() +
                                              "' -f null - >/dev/null 2>&1");
                t > 0)
                peer.push_back(t);
        state.ResumeTiming();
    }
    const double o = median_of(ours), p = median_of(peer);
    state.counters["cpus"] = allowed_cpus();
    state.counters["ours_s"] = o;
    state.counters["ffmpeg_decode_s"] = p;
    state.counters["ratio"] = p > 0 ? o / p : 0.0;
    state.counters["peak_added_MiB"] = median_of(added);
    if (peer.empty()) state.SetLabel("peers missing: ffmpeg");
}
BENCHMARK(BM_ImportTenMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shared asset of the 16-track project as a file, for the peers mixing the same stems.
fs::path& stem_file() {
    static fs::path f;
    return f;
}

// Sixteen tracks each playing three minutes of one shared asset.
as::StudioHost sixteen_tracks() {
    constexpr std::size_t kFrames = 180 * 48000;
    std::vector<vr::Frame2> frames(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float v = 0.05f * std::sin(6.2831853f * 220.0f * static_cast<float>(i) / 48000.0f);
        frames[i] = {v, v};
    }
    const std::string hash = velkor::media::hash_frames(frames);
    // As 16-bit PCM: some peers read only the plain WAVE formats.
    const fs::path f32 = bench_dir() / "stem-f32.wav";
    stem_file() = bench_dir() / "stem.wav";
    if (!vr::write_wav_f32(f32, frames, 48000)) std::abort();
    const std::string to16 =
        "sox '" + f32.string() + "' -b 16 '" + stem_file().string() + "' 2>/dev/null";
    if (std::system(to16.c_str()) != 0) std::abort();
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

// The master export on `threads` threads (1: the rendering thread alone, the
// render before helpers), three times: the median wall time, the process's
// peak resident size during an export over its size before, and the peers'
// medians of three on the same stems.
void BM_ExportMaster16Tracks(benchmark::State& state, const std::string& format, bool streaming) {
    static as::StudioHost host = sixteen_tracks();
    const auto threads = static_cast<std::size_t>(state.range(0));
    host.offline_render_threads = threads;
    const std::string out = (bench_dir() / ("master." + format)).string();
    json params = {{"outputPath", out}, {"format", format}};
    if (streaming) params["loudnessTarget"] = "streaming";
    std::vector<double> seconds, added;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak();
        const double before = resident_mib();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        auto got = as::run_export(host, as::PathCaller::person(), "export.master", params);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!got) state.SkipWithError(got.error().text().c_str());
        added.push_back(peak_mib() - before);
    }
    const double ours = median_of(seconds);
    const double audio_seconds = 181.0;  // the content and its tail
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["cpus"] = allowed_cpus();
    state.counters["x_realtime"] = ours > 0 ? audio_seconds / ours : 0;
    state.counters["ours_s"] = ours;
    state.counters["peak_added_MiB"] = median_of(added);
    if (format != "wav") return;
    // The same sixteen stems summed by ecasound and by sox into a WAV; normalised, sox's mix
    // then measured and brought to -14 LUFS by ffmpeg's loudnorm in two passes.
    const std::string stem = "'" + stem_file().string() + "'";
    const std::string mixed = "'" + (bench_dir() / "peer-mix.wav").string() + "'";
    const std::string normed = "'" + (bench_dir() / "peer-norm.wav").string() + "'";
    std::string eca = "ecasound -q -z:mixmode,sum", sox = "sox -m";
    for (int t = 0; t < 16; ++t) {
        eca += " -a:" + std::to_string(t + 1) + " -i " + stem;
        sox += " -v 1 " + stem;
    }
    eca += " -a:all -o " + mixed;
    sox += " " + mixed;
    // The second pass reads the first pass's measurement back through the shell.
    const std::string loudnorm =
        sox + " && m=$(ffmpeg -nostdin -hide_banner -i " + mixed +
        " -af loudnorm=I=-14:TP=-1:print_format=summary -f null - 2>&1) && "
        "ii=$(echo \"$m\" | awk '/Input Integrated/{print $3}') && "
        "tp=$(echo \"$m\" | awk '/Input True Peak/{print $4}') && "
        "lra=$(echo \"$m\" | awk '/Input LRA/{print $3}') && "
        "th=$(echo \"$m\" | awk '/Input Threshold/{print $3}') && "
        "ffmpeg -nostdin -v error -y -i " +
        mixed +
        " -af loudnorm=I=-14:TP=-1:measured_I=$ii:measured_TP=$tp:measured_LRA=$lra:"
        "measured_thresh=$th:linear=true -ar 48000 " +
        normed;
    std::vector<std::pair<std::string, std::string>> peers;
    if (streaming)
        peers = {{"sox_loudnorm", loudnorm}};
    else
        peers = {{"ecasound", eca}, {"sox", sox}};
    std::string missing;
    for (const auto& [tool, cmd] : peers) {
        const std::string needs = tool == "sox_loudnorm" ? "ffmpeg" : tool;
        if (!have_tool(needs) || !have_tool("sox")) {
            missing += (missing.empty() ? "" : ",") + tool;
            continue;
        }
        std::vector<double> peer;
        for (int i = 0; i < 3; ++i)
            if (const double t = time_command(cmd + " >/dev/null 2>&1"); t > 0) peer.push_back(t);
        if (peer.empty()) continue;
        const double t = median_of(peer);
        state.counters[tool + "_s"] = t;
        state.counters["ratio_" + tool] = ours / t;
    }
    if (!missing.empty()) state.SetLabel("peers missing: " + missing);
}
BENCHMARK_CAPTURE(BM_ExportMaster16Tracks, wav, std::string("wav"), false)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportMaster16Tracks, wav_streaming, std::string("wav"), true)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportMaster16Tracks, m4a, std::string("m4a"), false)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
