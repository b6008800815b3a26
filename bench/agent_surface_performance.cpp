// Played notes and takes: the takes listing of `studio_takes` over a long
// journal (the journal is indexed once per call, so the cost follows takes +
// entries, not takes x entries), and how long a `studio_note_preview` takes
// to reach the render core's note-on with live audio running on a private
// JACK server (dummy driver, 256-frame periods at 48 kHz).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/tests/dummy_jack.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/render/meters.hpp"
#include "velkor/render/stats.hpp"

namespace {

namespace as = velkor::agent_surface;
namespace tc = velkor::timeline_core;
namespace vr = velkor::render;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const tc::Actor kAgent{tc::ActorKind::Agent, "bench"};

json ok(as::StudioHost& host, std::string_view name, const json& params) {
    auto r = host.submit(as::app_actor(), name, params);
    if (!r) {
        std::fprintf(stderr, "%.*s: %s\n", int(name.size()), name.data(), r.error().text().c_str());
        std::abort();
    }
    return *r;
}

std::string hash_of(std::size_t i) {
    std::string h(64, '0');
    const std::string n = std::to_string(i);
    h.replace(64 - n.size(), n.size(), n);
    return h;
}

// A host whose journal holds `entries` entries, `takes` of them revise
// requests each followed by the landing of its take, spread evenly among mix
// changes. Built once per size.
as::StudioHost& journal_host(std::size_t takes, std::size_t entries) {
    static std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<as::StudioHost>> made;
    auto& slot = made[{takes, entries}];
    if (slot) return *slot;
    slot = std::make_unique<as::StudioHost>(tc::Session::with_sink(
        as::default_project("Takes"), std::make_unique<tc::MemoryJournal>()));
    as::StudioHost& host = *slot;
    ok(host, "track.add", {{"trackId", "t1"}, {"name", "Lead"}});
    ok(host, "clip.placeMidi",
       {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 3840}});
    const std::size_t every = std::max<std::size_t>(1, entries / std::max<std::size_t>(1, takes));
    std::size_t landed = 0;
    std::size_t filler = 0;
    while (host.session.entries().size() < entries) {
        if (landed < takes && host.session.entries().size() >= landed * every) {
            const std::string request = as::new_ulid();
            ok(host, "gen.revise",
               {{"requestId", request},
                {"clipId", "c1"},
                {"regionStartTicks", 960},
                {"regionEndTicks", 1920},
                {"scope", "all-stems"},
                {"request", {{"instruction", "brighter chorus"}, {"variants", 1}}}});
            ok(host, "gen.landed",
               {{"requestId", request},
                {"sourceCommand", "gen.revise"},
                {"takeId", "take_" + std::to_string(landed)},
                {"assetHashes", {{"mix", hash_of(landed)}}},
                {"engineIdentity",
                 {{"model", "bench-model"}, {"device", "cpu"}, {"seed", 7}, {"steps", 8}}}});
            ++landed;
        } else {
            ok(host, "mix.gain", {{"trackId", "t1"}, {"gainDb", -0.01 * double(++filler % 600)}});
        }
    }
    return host;
}

void BM_StudioTakes(benchmark::State& state) {
    const auto takes = static_cast<std::size_t>(state.range(0));
    const auto entries = static_cast<std::size_t>(state.range(1));
    as::StudioHost& host = journal_host(takes, entries);
    for (auto _ : state) {
        auto listed = as::dispatch_tool(host, kAgent, "studio_takes", json::object());
        if (!listed || (*listed)["takes"].size() != takes ||
            (*listed)["takes"].back()["createdSeq"].is_null()) {
            state.SkipWithError("the listing lost takes or their creation facts");
            break;
        }
        benchmark::DoNotOptimize(listed);
    }
    state.counters["journal"] = static_cast<double>(host.session.entries().size());
    state.counters["per_take"] = benchmark::Counter(
        static_cast<double>(takes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 1,000 takes over 100,000 entries is the figure asked for; the other two
// show how the cost splits between takes and entries.
BENCHMARK(BM_StudioTakes)
    ->Args({1000, 100000})
    ->Args({100, 100000})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond);

// The track's meter peak since the last read: the core publishes it at the
// end of every block, so the first non-zero peak after a note-on comes from
// the block that started the note.
float track_peak(as::StudioHost& host) {
    auto* bank = const_cast<vr::MeterBank*>(host.live->meters());
    const auto m = bank->snapshot(1);
    return m.tracks.empty() ? 0.0f : std::max(m.tracks[0].peak_l, m.tracks[0].peak_r);
}

std::uint64_t callbacks(const as::StudioHost& host) {
    return host.live->stats()->callbacks.load(std::memory_order_relaxed);
}

// Waits until at least `blocks` more device callbacks have run.
bool wait_blocks(const as::StudioHost& host, std::uint64_t blocks) {
    const std::uint64_t from = callbacks(host);
    return vr::testing::wait_until([&] { return callbacks(host) >= from + blocks; },
                                   std::chrono::seconds(10));
}

void BM_NotePreviewToCoreNoteOn(benchmark::State& state) {
    vr::testing::DummyJack jack;
    if (!jack.ready()) {
        state.SkipWithError(("jackd could not start: " + jack.why()).c_str());
        return;
    }
    as::StudioHost host(
        tc::Session::with_sink(as::default_project("Play"), std::make_unique<tc::MemoryJournal>()));
    host.audible = true;
    ok(host, "track.add", {{"trackId", "keys"}, {"name", "Keys"}});
    ok(host, "device.add", {{"trackId", "keys"}, {"deviceId", "synth"}, {"kind", "synth"}});
    const json on = {{"trackId", "keys"}, {"pitch", 60}, {"gate", "on"}};
    const json off = {{"trackId", "keys"}, {"pitch", 60}, {"gate", "off"}};
    // The first note opens the device; the figure is for a running engine.
    auto first = as::dispatch_tool(host, kAgent, "studio_note_preview", on);
    if (!first || (*first)["audible"] != true) {
        state.SkipWithError(first ? (*first)["reason"].dump().c_str()
                                  : first.error().text().c_str());
        return;
    }
    (void)as::dispatch_tool(host, kAgent, "studio_note_preview", off);

    double call_total_us = 0;
    std::vector<double> ms;
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<int> phase(
        0, int(1e6 * double(vr::testing::kJackPeriod) / vr::testing::kJackRate));
    for (auto _ : state) {
        // Silent first: the note-off has reached the core and a whole block
        // has been published since (a loaded machine may take a few).
        as::live_audio(host)->wait_delivered();
        bool silent = false;
        for (int tries = 0; tries < 200 && !silent; ++tries) {
            if (!wait_blocks(host, 1)) break;
            (void)track_peak(host);
            if (!wait_blocks(host, 1)) break;
            silent = track_peak(host) == 0.0f;
        }
        if (!silent) {
            state.SkipWithError("the track did not fall silent after the note-off");
            break;
        }
        // A key is pressed at any point of a period, not just after a
        // callback: an untimed pause of a random part of one period.
        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
        const auto t0 = Clock::now();
        auto played = as::dispatch_tool(host, kAgent, "studio_note_preview", on);
        const auto t1 = Clock::now();
        if (!played || (*played)["audible"] != true) {
            state.SkipWithError("the note was not sent to the engine");
            break;
        }
        // Spun, not slept: a sleep would round the figure up to its own length.
        const auto limit = t1 + std::chrono::seconds(10);
        bool heard = false;
        auto t2 = t1;
        while (!heard && t2 < limit) {
            heard = track_peak(host) > 0.0f;
            t2 = Clock::now();
        }
        if (!heard) {
            state.SkipWithError("the core never started the note");
            break;
        }
        const double seconds = std::chrono::duration<double>(t2 - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1e3);
        call_total_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        (void)as::dispatch_tool(host, kAgent, "studio_note_preview", off);
    }
    state.counters["tool_call_us"] =
        call_total_us / std::max<double>(1.0, static_cast<double>(state.iterations()));
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["worst_ms"] = ms.empty() ? 0.0 : ms.back();
    state.counters["period_ms"] = 1e3 * double(vr::testing::kJackPeriod) / vr::testing::kJackRate;
    as::stop_live(host);
}
BENCHMARK(BM_NotePreviewToCoreNoteOn)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
