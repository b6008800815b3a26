// How long the studio host's lock is held per command, and how long a poller
// waits for it while a project with audio opens. Each submit through the host
// cell holds the lock for its whole run, so its iteration time is the hold time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"

namespace {

namespace fs = std::filesystem;
namespace as = velkor::agent_surface;
namespace tc = velkor::timeline_core;
using nlohmann::json;

fs::path temp_dir() {
    fs::path p = fs::temp_directory_path() / ("velkor-bench-host-" + as::new_ulid());
    fs::create_directories(p);
    return p;
}

// Builds a 16-bit stereo WAV in memory: a 44-byte header, then 4 bytes per frame. For 441000
// frames the data is 1764000 bytes. The sizes are computed in 32 bits, so 36 + frames * 4 must
// stay below 2^32.
std::string pcm_wav(std::uint32_t frames) {
    // Appends the low `bytes` bytes of v, least significant first, whatever the machine's byte
    // order: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
    auto le = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
    // data: 1764036 for 441000 frames.
    le(s, 36 + frames * 4, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, 2, 2);
    le(s, 44100, 4);
    le(s, 44100 * 4, 4);
    le(s, 4, 2);
    le(s, 16, 2);
    s += "data";
    le(s, frames * 4, 4);
    // Two samples per frame, interleaved. The mask keeps each within 0 to 32767, giving a
    // sawtooth: i = 885 yields 32745, and i = 886 yields 32782, which wraps to 14.
    for (std::uint32_t i = 0; i < frames * 2; ++i)
        le(s, (i * 37) & 0x7FFF, 2);
    return s;
}

// A package on disk with one track; `assets` stereo 44.1 kHz files of 10 s.
fs::path make_package(const fs::path& dir, int assets) {
    const fs::path pkg = dir / "Bench.vstudio";
    auto host = as::StudioHost::create_at(pkg, "Bench");
    (void)host->submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
    const std::string wav = pcm_wav(441000);
    for (int i = 0; i < assets; ++i) {
        // The index sits at the right end of a 64-character name, so asset 7 is 63 zeros and a 7.
        // The names differ while the bytes in the files are the same.
        std::string hash(64, '0');
        auto n = std::to_string(i);
        hash.replace(64 - n.size(), n.size(), n);
        // An ofstream creates no directories, so the package's audio directory has to exist by
        // now. The temporary stream closes at the end of the statement, so each file is complete
        // before the save below.
        std::ofstream(pkg / "audio" / (hash + ".wav"), std::ios::binary) << wav;
    }
    (void)host->save();
    return pkg;
}

// The inner scope destroys the cell, and the host moved into it, before the directory is removed.
// The track is added ahead of the loop and is not timed.
void BM_SubmitSessionCommand(benchmark::State& state) {
    const fs::path dir = temp_dir();
    {
        auto host = as::StudioHost::create_at(dir / "S.vstudio", "S");
        as::HostCell cell(std::move(*host));
        (void)cell.submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
        // Alternating between two keys means that no command in the loop repeats the one before
        // it.
        const json keys[] = {{{"key", "C major"}}, {{"key", "A minor"}}};
        std::size_t i = 0;
        for (auto _ : state) {
            auto r = cell.submit(as::app_actor(), "project.setKey", keys[i++ & 1]);
            benchmark::DoNotOptimize(r);
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SubmitSessionCommand)->Unit(benchmark::kMicrosecond);

// Runs on an in-memory journal, so there is no directory to make or remove. Every iteration seeks
// to the same tick.
void BM_SubmitTransport(benchmark::State& state) {
    as::HostCell cell(as::StudioHost(
        tc::Session::with_sink(as::default_project("T"), std::make_unique<tc::MemoryJournal>())));
    for (auto _ : state) {
        auto r = cell.submit(as::app_actor(), "transport.seek", {{"positionTicks", 960}});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SubmitTransport)->Unit(benchmark::kMicrosecond);

// project.save of a package whose journal holds `range(0)` entries: the
// journal and the checkpoint are rewritten under the lock.
void BM_SaveUnderLock(benchmark::State& state) {
    const fs::path dir = temp_dir();
    {
        auto host = as::StudioHost::create_at(dir / "S.vstudio", "S");
        as::HostCell cell(std::move(*host));
        (void)cell.submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
        const json keys[] = {{{"key", "C major"}}, {{"key", "A minor"}}};
        // Fills the journal before the timed loop, so that only the saves are measured. Each of
        // them goes through the cell like any other command.
        for (int i = 0; i < state.range(0); ++i)
            (void)cell.submit(as::app_actor(), "project.setKey", keys[i & 1]);
        for (auto _ : state) {
            auto r = cell.submit(as::app_actor(), "project.save", json::object());
            if (!r) state.SkipWithError(r.error().text().c_str());
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveUnderLock)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each iteration asks for another project from the same host; the fixed 50 iterations bound how
// many one run makes, where the library would otherwise choose the count.
void BM_ProjectNewUnderLock(benchmark::State& state) {
    const fs::path dir = temp_dir();
    {
        auto host = as::StudioHost::create_at(dir / "Home.vstudio", "Home");
        as::HostCell cell(std::move(*host));
        for (auto _ : state) {
            auto r = cell.submit(as::app_actor(), "project.new", {{"name", "Song"}});
            if (!r) state.SkipWithError(r.error().text().c_str());
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ProjectNewUnderLock)->Unit(benchmark::kMillisecond)->Iterations(50);

// Builds a host with an in-memory journal: one track, one clip, then n key changes. The commands
// that concern c1 thus come first, with all the key changes after them.
as::StudioHost host_with_entries(int n) {
    as::StudioHost host(
        tc::Session::with_sink(as::default_project("J"), std::make_unique<tc::MemoryJournal>()));
    (void)host.submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
    (void)host.submit(as::app_actor(), "clip.place",
                      {{"clipId", "c1"},
                       {"trackId", "t1"},
                       {"assetHash", std::string(64, 'a')},
                       {"startTicks", 0},
                       {"lengthTicks", 960}});
    const json keys[] = {{{"key", "C major"}}, {{"key", "A minor"}}};
    for (int i = 0; i < n; ++i)
        (void)host.submit(as::app_actor(), "project.setKey", keys[i & 1]);
    return host;
}

// Pages from the entry halfway through the journal: with 10002 entries, that is index 5001. The
// call goes to the host directly rather than through a HostCell, so no cell lock is in the figure.
void BM_JournalPage(benchmark::State& state) {
    const as::StudioHost host = host_with_entries(static_cast<int>(state.range(0)));
    const std::string middle = host.session.entries()[host.session.entries().size() / 2].id;
    for (auto _ : state) {
        auto page = host.journal_page(middle, 100);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_JournalPage)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Asks for the history of c1, which is placed before the key changes, so those n later entries
// have nothing to do with the clip.
void BM_Lineage(benchmark::State& state) {
    const as::StudioHost host = host_with_entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto chain = host.lineage("c1");
        benchmark::DoNotOptimize(chain);
    }
}
BENCHMARK(BM_Lineage)->Arg(10000)->Unit(benchmark::kMicrosecond);

// project.open of a package with 8 ten-second assets while another thread
// polls the host every millisecond; reports the longest wait of a poll.
void open_with_poller(benchmark::State& state, bool unlocked) {
    const fs::path dir = temp_dir();
    make_package(dir, 8);
    auto home = as::StudioHost::create_at(dir / "Home.vstudio", "Home");
    as::HostCell cell(std::move(*home));
    // Lives outside the loop, so the counter reports the worst poll of all iterations and not an
    // average.
    double worst_ms = 0;
    const json to_bench = {{"path", (dir / "Bench.vstudio").string()}};
    const json to_home = {{"path", (dir / "Home.vstudio").string()}};
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<double> worst{0};
        // The thread holds references to stop, worst and cell, so it must be joined before the
        // iteration's locals go out of scope.
        std::thread poller([&] {
            while (!stop.load()) {
                const auto t0 = std::chrono::steady_clock::now();
                // The callback only reads a sequence number, so the time measured around it is
                // nearly all waiting for the host.
                cell.with_host(
                    [](as::StudioHost& h) { benchmark::DoNotOptimize(h.session.seq()); });
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
                // A separate load and store are enough, since this thread is the only writer of
                // worst.
                if (ms > worst.load()) worst.store(ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        if (unlocked) {
            auto r = cell.submit(as::app_actor(), "project.open", to_bench);
            if (!r) state.SkipWithError(r.error().text().c_str());
        } else {
            cell.with_host([&](as::StudioHost& h) {
                auto r = h.submit(as::app_actor(), "project.open", to_bench);
                if (!r) state.SkipWithError(r.error().text().c_str());
            });
        }
        // Must come before the join, which would otherwise never return. The poller may still be
        // in its 1 ms sleep, so the iteration time includes that remainder as well as the thread's
        // start.
        stop = true;
        poller.join();
        // Read after the join, so that a poll still under way when the open ended is counted too.
        worst_ms = std::max(worst_ms, worst.load());
        // Going back to Home makes the next iteration open Bench from another project again; the
        // pause keeps this out of the iteration time, and no poller runs during it.
        state.PauseTiming();
        (void)cell.submit(as::app_actor(), "project.open", to_home);
        state.ResumeTiming();
    }
    state.counters["worst_poll_wait_ms"] = worst_ms;
    fs::remove_all(dir);
}

void BM_OpenPackageDecodingOutsideLock(benchmark::State& state) {
    open_with_poller(state, true);
}
void BM_OpenPackageUnderLock(benchmark::State& state) {
    open_with_poller(state, false);
}
// Both variants run five iterations over the same kind of package, so their worst_poll_wait_ms
// counters can be set side by side.
BENCHMARK(BM_OpenPackageDecodingOutsideLock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenPackageUnderLock)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
