// Decoding and loudness of a 10-minute MP3, each beside the ffmpeg command line doing the same
// work on the same file in the same run. Counters: our seconds, ffmpeg's seconds and their ratio
// (ours / ffmpeg; below 1 is faster than ffmpeg).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "media/tests/sinc_reference.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/media/loudness.hpp"
#include "velkor/media/resample.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Owns a temporary directory holding the MP3 and, later, ffmpeg's loudness log. Paths taken from
// it are good only while the fixture lives.
struct Fixture {
    fs::path dir;
    fs::path mp3;

    Fixture() {
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable string
        // rather than a constant.
        std::string tmpl = (fs::temp_directory_path() / "velkor-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir = tmpl;
        mp3 = dir / "song.mp3";
        // Ten minutes of a tremolo chord over a pulse, in stereo at 44,100 Hz.
        const std::string expr =
            "0.25*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*2*t))+0.2*sin(2*PI*277.2*t)+"
            "0.3*exp(-40*mod(t\\,0.5))*sin(2*PI*90*t)|"
            "0.25*sin(2*PI*329.6*t)*(0.6+0.4*cos(2*PI*2*t))+0.2*sin(2*PI*164.8*t)+"
            "0.3*exp(-40*mod(t\\,0.5))*sin(2*PI*90*t)";
        // The double quotes keep the shell from acting on the expression's |, * and parentheses.
        // The backslash before each comma passes through them to ffmpeg, where it stops the comma
        // inside mod() from ending the filter. The | separates the left channel's expression from
        // the right's.
        const std::string cmd = "ffmpeg -nostdin -y -v error -f lavfi -i \"aevalsrc=" + expr +
                                ":s=44100:d=600\" -c:a libmp3lame -b:a 192k '" + mp3.string() + "'";
        // A missing ffmpeg also lands here, since the shell then returns a non-zero status.
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("ffmpeg could not make the MP3");
    }
    ~Fixture() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Made on first use and shared by all benchmarks here, so the MP3 is encoded once. If the
// constructor throws, the next call tries again.
Fixture& fixture() {
    static Fixture f;
    return f;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs a command and returns its wall time.
double time_command(const std::string& cmd) {
    // std::system waits for the command to end, so the time includes starting the shell and the
    // process as well as the work itself.
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("command failed: " + cmd);
    return seconds_since(t0);
}

// Gives nullopt both when the log can't be opened and when no line matches, so the caller has one
// case to handle.
std::optional<double> integrated_from_ffmpeg_log(const fs::path& log) {
    FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return std::nullopt;
    char line[512];
    std::optional<double> value;
    // fgets stops at the buffer's size, so a longer line arrives in pieces instead of overflowing.
    while (std::fgets(line, sizeof line, f)) {
        // The space that opens the format skips any indentation, and "I:" must come next: "    I:
        // -16.2 LUFS" yields -16.2, while a line starting with "LRA:" fails at its first letter.
        // The result is 1 once the number is read.
        double v;
        // The summary's "    I:         -16.2 LUFS" line (the last one wins).
        if (std::sscanf(line, " I: %lf LUFS", &v) == 1) value = v;
    }
    std::fclose(f);
    return value;
}

void report(benchmark::State& state, double ours, double theirs) {
    state.counters["ours_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
}

// Our side is timed by hand inside the loop; ffmpeg runs afterwards, outside the library's timing,
// as many times as we decoded, so both means cover equal counts.
void BM_DecodeMp3(benchmark::State& state, std::uint32_t rate) {
    auto& fx = fixture();
    double ours = 0.0;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto decoded = velkor::media::decode_to_stereo(fx.mp3, rate);
        ours += seconds_since(t0);
        // SkipWithError does not leave the function by itself. Without the return, the code below
        // would read frames from a failed result.
        if (!decoded) {
            state.SkipWithError(decoded.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded->frames.data());
        ++n;
    }
    // The null output decodes everything and writes no file. 44100 is the file's own rate, so
    // ffmpeg gets no resampling filter there; 48000 adds aresample=48000.
    const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i '" + fx.mp3.string() + "'" +
                            (rate == 44100 ? "" : " -af aresample=" + std::to_string(rate)) +
                            " -f null -";
    double theirs = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        theirs += time_command(cmd);
    report(state, ours / double(n), theirs / double(n));
}
BENCHMARK_CAPTURE(BM_DecodeMp3, at_source_rate, 44100u)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeMp3, resampled_to_48k, 48000u)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The converter alone on the decoded file, beside the chunked scalar converter it replaced (kept
// in the tests as the reference) in the same run.
void BM_ResampleVsReference(benchmark::State& state) {
    auto& fx = fixture();
    // Decoded once before the loop, so both converters get the same frames and neither time
    // includes decoding.
    auto decoded = velkor::media::decode_to_stereo(fx.mp3, 44100);
    if (!decoded) {
        state.SkipWithError(decoded.error().message().c_str());
        return;
    }
    double ours = 0.0, theirs = 0.0;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto a = velkor::media::resample_stereo_sinc(decoded->frames, 44100, 48000);
        ours += seconds_since(t0);
        const auto t1 = Clock::now();
        auto b = velkor::media::reference::reference_resample(decoded->frames, 44100, 48000);
        theirs += seconds_since(t1);
        if (!a || !b) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(a->data());
        ++n;
    }
    state.counters["ours_s"] = ours / double(n);
    state.counters["reference_s"] = theirs / double(n);
    // The totals serve here because the count cancels out. Unlike report()'s ratio, higher is
    // better: 6 s against our 2 s gives 3.
    state.counters["speedup"] = theirs / ours;
}
BENCHMARK(BM_ResampleVsReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_IntegratedLoudness(benchmark::State& state) {
    auto& fx = fixture();
    double ours = 0.0, measure_only = 0.0, lufs = 0.0;
    std::size_t n = 0;
    for (auto _ : state) {
        // Two spans share one end: from t0 decoding plus measuring, which is what the ffmpeg
        // command does too, and from t1 the measuring alone.
        const auto t0 = Clock::now();
        auto decoded = velkor::media::decode_to_stereo(fx.mp3, 44100);
        const auto t1 = Clock::now();
        // A decode error is passed on in the measurement's own result type, so the single check
        // below catches a failure of either step.
        auto loud =
            decoded ? velkor::media::measure_loudness(decoded->frames, 44100)
                    : std::expected<velkor::media::LoudnessMeasurement, velkor::media::MediaError>(
                          std::unexpected(decoded.error()));
        ours += seconds_since(t0);
        measure_only += seconds_since(t1);
        if (!loud) {
            state.SkipWithError(loud.error().message().c_str());
            return;
        }
        lufs = loud->integrated_lufs;
        ++n;
    }
    const fs::path log = fx.dir / "ebur128.log";
    // ffmpeg prints the loudness summary on stderr at its normal log level, hence the redirect and
    // no "-v error" as in the other commands. Each run truncates the log, so the last run's
    // summary is the one parsed.
    const std::string cmd = "ffmpeg -nostdin -nostats -threads 1 -i '" + fx.mp3.string() +
                            "' -af ebur128=peak=true -f null - 2>'" + log.string() + "'";
    double theirs = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        theirs += time_command(cmd);
    const auto their_lufs = integrated_from_ffmpeg_log(log);
    if (!their_lufs) {
        state.SkipWithError("no integrated loudness in ffmpeg's output");
        return;
    }
    report(state, ours / double(n), theirs / double(n));
    state.counters["measure_only_s"] = measure_only / double(n);
    state.counters["lufs"] = lufs;
    state.counters["ffmpeg_lufs"] = *their_lufs;
    state.counters["lufs_diff"] = std::fabs(lufs - *their_lufs);
    // The timings are already taken; this marks the run as failed when the two disagree. -16.2
    // against -16.25 passes, against -16.35 it does not.
    if (std::fabs(lufs - *their_lufs) > 0.1)
        state.SkipWithError("integrated loudness differs from ffmpeg's by more than 0.1 LU");
}
BENCHMARK(BM_IntegratedLoudness)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
