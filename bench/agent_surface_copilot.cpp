// The assistant's reading of a long answer: a 5 MB stream of 50,000 text
// pieces from a loopback endpoint, read by a whole turn (HTTP, line assembly,
// parsing, one event per piece), set beside `curl -sN` reading the same
// stream in the same run, and the two timed back to back for their ratio; and
// one poll of a turn holding 20,000 events. Beside the wall times the
// stream run prints the CPU each reader used (the turn's thread; curl and its
// shell), which a loaded machine moves far less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include "assistant/copilot_internal.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace {

namespace as = velkor::agent_surface;
namespace cp = velkor::agent_surface::copilot;
namespace fs = std::filesystem;
using nlohmann::json;

// 50,000 pieces of about 100 bytes each: 5 MB.
std::string long_stream(std::size_t pieces) {
    std::string out;
    const std::string text(64, 'w');
    for (std::size_t i = 0; i < pieces; ++i)
        out += cp::testing::text_chunk(text);
    out += "data: [DONE]\n\n";
    return out;
}

struct Studio {
    Studio() {
        dir = fs::temp_directory_path() / fmt::format("velkor-bench-copilot-{}", ::getpid());
        fs::create_directories(dir);
        auto host = as::StudioHost::open_or_create(dir / "bench.vstudio", "Bench");
        cell = std::make_shared<as::HostCell>(std::move(*host));
    }
    ~Studio() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::shared_ptr<as::HostCell> cell;
};

cp::ToolDispatch dispatch() {
    return [](as::StudioHost& h, std::string_view name, const json& args,
              velkor::timeline_core::Actor actor) -> as::JsonResult {
        return as::dispatch_tool(h, std::move(actor), name, args);
    };
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU of the waited-for children so far (curl and the shell that starts it).
double children_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// The CPU time of each turn's thread, from the start of its body to its
// end, by the order the turns were sent in (a turn's thread may still be
// ending when the next is sent).
struct TurnCpu {
    std::mutex mu;
    std::condition_variable done;
    std::vector<std::optional<double>> ms;

    cp::CopilotSeams seams() {
        cp::CopilotSeams out;
        out.start_thread = [this, start = cp::default_thread_starter()](
                               std::string name, std::function<void()> body) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mu);
                index = ms.size();
                ms.emplace_back();
            }
            return start(std::move(name), [this, index, body = std::move(body)] {
                const double t0 = thread_cpu_ms();
                body();
                const double used = thread_cpu_ms() - t0;
                {
                    std::lock_guard lock(mu);
                    ms[index] = used;
                }
                done.notify_all();
            });
        };
        return out;
    }
    // The number of turns sent so far: the index the next one gets.
    std::size_t sent() {
        std::lock_guard lock(mu);
        return ms.size();
    }
    double wait(std::size_t index) {
        std::unique_lock lock(mu);
        done.wait(lock, [&] { return index < ms.size() && ms[index].has_value(); });
        return *ms[index];
    }
};

// Runs one turn to its end; the poll object.
json run_turn(cp::Copilot& copilot, const std::string& url) {
    auto id = copilot.send(as::CopilotConfig{url, "m", std::nullopt, std::nullopt}, "go");
    copilot.wait_turn(*id, [](std::string_view state, std::size_t) { return state != "running"; });
    return *copilot.poll(*id);
}

void BM_CopilotReadsStream(benchmark::State& state) {
    const auto stream = long_stream(50'000);
    cp::testing::EndpointDouble endpoint;
    endpoint.set_fallback(cp::testing::sse({stream}));
    Studio studio;
    cp::Copilot copilot(studio.cell, dispatch());
    std::size_t events = 0;
    for (auto _ : state) {
        auto done = run_turn(copilot, endpoint.base_url());
        events = done["events"].size();
        if (done["state"] != "done") state.SkipWithError("turn did not finish");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_CopilotReadsStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCliReadsStream(benchmark::State& state) {
    const auto stream = long_stream(50'000);
    cp::testing::EndpointDouble endpoint;
    endpoint.set_fallback(cp::testing::sse({stream}));
    const auto cmd = fmt::format(
        "curl -sN -X POST -H 'Content-Type: application/json' -d '{{}}' '{}/chat/completions' "
        ">/dev/null",
        endpoint.base_url());
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_CurlCliReadsStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both readers of the same stream in one run: the turn (from send until it
// leaves "running") and `curl -sN`, each timed once per iteration; the ratio
// is ours over curl's, against a budget of 2 (at least half curl's speed).
// Both are then timed once more on an empty stream from a second double:
// what each pays whatever the stream (a process and its shell started, or a
// thread, a request written; the connection), so that the stream's own part
// of each shows too.
void BM_StreamAgainstCurl(benchmark::State& state) {
    const auto stream = long_stream(50'000);
    cp::testing::EndpointDouble endpoint, empty;
    endpoint.set_fallback(cp::testing::sse({stream}));
    empty.set_fallback(cp::testing::sse({"data: [DONE]\n\n"}));
    Studio studio;
    TurnCpu turn_cpu;
    cp::Copilot copilot(studio.cell, dispatch(), turn_cpu.seams());
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    struct Run {
        double curl_ms = 0, ours_ms = 0, curl_cpu_ms = 0, ours_cpu_ms = 0;
        Clock::duration both{};
    };
    // `curl -sN`, then a turn from an empty history, on one double.
    const auto run = [&](const cp::testing::EndpointDouble& on, std::size_t pieces) {
        const auto cmd = fmt::format(
            "curl -sN -X POST -H 'Content-Type: application/json' -d '{{}}' "
            "'{}/chat/completions' >/dev/null",
            on.base_url());
        Run r;
        if (!copilot.reset_history()) state.SkipWithError("history not cleared");
        const auto turn_index = turn_cpu.sent();
        const double c0 = children_cpu_ms();
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
        const auto t1 = Clock::now();
        r.curl_cpu_ms = children_cpu_ms() - c0;
        auto id =
            copilot.send(as::CopilotConfig{on.base_url(), "m", std::nullopt, std::nullopt}, "go");
        copilot.wait_turn(*id, [](std::string_view st, std::size_t) { return st != "running"; });
        const auto t2 = Clock::now();
        r.ours_cpu_ms = turn_cpu.wait(turn_index);
        r.curl_ms = ms(t1 - t0);
        r.ours_ms = ms(t2 - t1);
        r.both = t2 - t0;
        const auto done = *copilot.poll(*id);
        if (done["state"] != "done" || done["events"].size() != pieces)
            state.SkipWithError("turn did not read every piece");
        return r;
    };
    // One run of each first, untimed: the tool list a process writes once,
    // the thread and connection set-up, the page cache.
    run(endpoint, 50'000);
    run(empty, 0);
    Run full, fixed;
    for (auto _ : state) {
        full = run(endpoint, 50'000);
        state.SetIterationTime(std::chrono::duration<double>(full.both).count());
        fixed = run(empty, 0);
    }
    state.counters["ours_ms"] = full.ours_ms;
    state.counters["curl_ms"] = full.curl_ms;
    state.counters["ratio"] = full.ours_ms / full.curl_ms;
    state.counters["budget_ratio"] = 2.0;
    state.counters["ours_cpu_ms"] = full.ours_cpu_ms;
    state.counters["curl_cpu_ms"] = full.curl_cpu_ms;
    state.counters["ours_empty_ms"] = fixed.ours_ms;
    state.counters["curl_empty_ms"] = fixed.curl_ms;
    std::printf(
        "stream of %zu bytes: ours %.1f ms, curl -sN %.1f ms, ratio %.2f (budget 2); "
        "CPU: turn thread %.1f ms, curl and its shell %.1f ms, ratio %.2f\n",
        stream.size(), full.ours_ms, full.curl_ms, full.ours_ms / full.curl_ms, full.ours_cpu_ms,
        full.curl_cpu_ms, full.ours_cpu_ms / full.curl_cpu_ms);
    std::printf(
        "an empty stream: ours %.1f ms (CPU %.1f ms), curl -sN %.1f ms (CPU %.1f ms); "
        "the stream's own part: ours %.1f ms, curl %.1f ms\n",
        fixed.ours_ms, fixed.ours_cpu_ms, fixed.curl_ms, fixed.curl_cpu_ms,
        full.ours_ms - fixed.ours_ms, full.curl_ms - fixed.curl_ms);
}
BENCHMARK(BM_StreamAgainstCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The reader alone on the same stream, in network-sized reads: line
// assembly, the delta reading and the events, without HTTP.
void BM_StreamReaderAlone(benchmark::State& state) {
    const auto stream = long_stream(50'000);
    for (auto _ : state) {
        cp::TurnHandle turn;
        cp::StreamReader reader(&turn);
        cp::LineAssembler lines;
        const std::string_view all(stream);
        for (std::size_t at = 0; at < all.size(); at += 16'384) {
            lines.feed(all.substr(at, 16'384), [&](std::string_view line) {
                reader.line(line);
                return true;
            });
            reader.flush();
        }
        auto reply = reader.finish();
        benchmark::DoNotOptimize(reply);
        if (turn.shared.events.size() != 50'000) state.SkipWithError("pieces lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_StreamReaderAlone)->Unit(benchmark::kMillisecond);

void BM_PollOfLongTurn(benchmark::State& state) {
    const auto stream = long_stream(20'000);
    cp::testing::EndpointDouble endpoint;
    endpoint.set_fallback(cp::testing::sse({stream}));
    Studio studio;
    cp::Copilot copilot(studio.cell, dispatch());
    auto done = run_turn(copilot, endpoint.base_url());
    const auto id = done["turn_id"].get<std::uint64_t>();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // What the engine object's copilotPoll does: the poll object as text.
        auto text = as::reply_text(*copilot.poll(id));
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["events"] = static_cast<double>(done["events"].size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PollOfLongTurn)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
