/*
 * Runs a work function on a set of helper threads, once per round, and plans which participant
 * takes which step. set_work() stores the function and its context, then open_round() raises a
 * counter; a helper that sees the counter move calls the function with its own participant number.
 * Shutdown uses the same counter, with stop_ set first. Nothing here waits for a round to finish,
 * so the work itself has to signal that. share_steps() makes a plan, and keep_homes() decides
 * whether an older plan is still good enough.
 */
#include "velkor/render/render_pool.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "velkor/render/alloc_guard.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velkor::render {

namespace {

// How long a helper spins for the next round before it sleeps: well past the
// gap between two rounds of a render (the master section of a run, tens of
// microseconds), so a render's helpers sleep only once it has ended.
constexpr auto kSpinFor = std::chrono::microseconds(500);

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

void SpinWait::once() noexcept {
    // The first 4096 turns stay on the core for the quickest reaction; after that each turn offers
    // the core to other threads.
    if (turns_ < 4096) {
        ++turns_;
        pause();
    } else {
        sched_yield();
    }
}

// Deals steps out greedily, dearest first, each to the participant with the least load so far.
// Costs 5, 3, 3, 2 over two empty loads give 5+2 and 3+3. Loads are added to, not cleared, so the
// caller can start a participant with work it already has.
void share_steps(std::span<const float> cost, std::span<float> load,
                 std::span<std::uint32_t> by_cost, std::span<std::uint8_t> home) noexcept {
    const std::size_t n = cost.size();
    if (load.empty()) return;
    for (std::size_t k = 0; k < n; ++k)
        by_cost[k] = static_cast<std::uint32_t>(k);
    // Equal costs fall back to the index, so the same costs always give the same plan.
    std::sort(by_cost.begin(), by_cost.begin() + static_cast<std::ptrdiff_t>(n),
              [&](std::uint32_t a, std::uint32_t b) {
                  return cost[a] > cost[b] || (cost[a] == cost[b] && a < b);
              });
    // A step without a time still weighs a little; at zero weight, all such steps would pile onto
    // one participant.
    constexpr float kUntimed = 1e-3f;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = by_cost[i];
        std::size_t least = 0;
        for (std::size_t q = 1; q < load.size(); ++q)
            if (load[q] < load[least]) least = q;
        home[k] = static_cast<std::uint8_t>(least);
        load[least] += cost[k] > 0.0f ? cost[k] : kUntimed;
    }
}

// Adds up what the kept plan would load each participant with at the present costs, and keeps it
// if its peak is within the margin of the new plan's peak. With margin 0.1 and a new peak of 10, a
// kept peak up to 11 passes.
bool keep_homes(std::span<const float> cost, std::span<const std::uint8_t> kept,
                std::span<const float> shared, float first, float margin,
                std::span<float> scratch) noexcept {
    if (shared.empty() || kept.size() < cost.size()) return false;
    std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(shared.size()), 0.0f);
    scratch[0] = first;
    for (std::size_t k = 0; k < cost.size(); ++k) {
        // Written as a negation so that a NaN cost is refused together with zero and negative
        // ones.
        if (!(cost[k] > 0.0f) || kept[k] >= shared.size()) return false;
        scratch[kept[k]] += cost[k];
    }
    const float was = *std::max_element(scratch.begin(),
                                        scratch.begin() + static_cast<std::ptrdiff_t>(shared.size()));
    const float now = *std::max_element(shared.begin(), shared.end());
    return was <= (1.0f + margin) * now;
}

std::uint32_t runs_between_solo_timings(double solo_cost, double threshold) noexcept {
    constexpr std::uint32_t kEvery = 256, kHeavyEvery = 2048;
    return solo_cost >= 2.0 * threshold ? kHeavyEvery : kEvery;
}

RenderPool::RenderPool(std::size_t helpers, const char* name) {
    helpers = std::min(helpers, kMaxRenderHelpers);
    threads_.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) {
            threads_.emplace_back([this, i] { run(i + 1); });
            // Linux keeps 15 characters of a thread name.
            const std::string full = std::string(name) + "-" + std::to_string(i + 1);
            char short_name[16] = {};
            // The copy stops one byte short of the zeroed array, so the name always ends in a
            // null.
            std::strncpy(short_name, full.c_str(), sizeof(short_name) - 1);
            pthread_setname_np(threads_.back().native_handle(), short_name);
        }
    } catch (const std::system_error&) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the process, so the helpers already started are released and joined
        // here.
        stop_.store(true);
        round_.fetch_add(1);
        round_.notify_all();
        for (auto& t : threads_)
            t.join();
        throw std::runtime_error("spawn render helper thread");
    }
}

RenderPool::~RenderPool() {
    // stop_ has to be set before the counter moves: a helper looks at it only after it has seen a
    // new round.
    stop_.store(true);
    round_.fetch_add(1);
    round_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

std::size_t RenderPool::helpers_for(std::size_t most) noexcept {
    // The cores this process may run on, which a CPU mask can make fewer than the machine's.
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&set)));
    // One core is left for a thread outside the pool: a mask of 4 cores gives at most 3 helpers,
    // and a single core gives none.
    return std::min({cores - 1, most, kMaxRenderHelpers});
}

void RenderPool::set_work(Work work, void* context) noexcept {
    // The context goes in first because a helper loads the function first; one that sees the new
    // function then also sees its context.
    context_.store(context);
    work_.store(work);
}

void RenderPool::open_round() noexcept {
    round_.fetch_add(1);  // sequentially consistent, as is the helpers' count of sleepers
    // Skips the wake call when nobody sleeps. No wake is lost: either this load sees the sleeper
    // counted, or the sleeper's wait sees the new round and returns at once.
    if (sleepers_.load() > 0) round_.notify_all();
}

void RenderPool::run(std::size_t participant) noexcept {
    AudioThreadScope scope;
    // Starting from 0 and not from the current count lets a helper whose thread comes up late
    // still notice a round or a stop already posted.
    std::uint32_t seen = 0;
    while (true) {
        const auto until = std::chrono::steady_clock::now() + kSpinFor;
        SpinWait spin;
        for (int i = 1; round_.load(std::memory_order_acquire) == seen; ++i) {
            spin.once();
            // The clock is read only on every 16th turn, which keeps most turns down to a load and
            // a pause.
            if (i % 16 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        if (round_.load() == seen) {
            sleepers_.fetch_add(1);
            round_.wait(seen);
            sleepers_.fetch_sub(1);
        }
        // Takes the newest count, so rounds opened while this helper was busy are answered by a
        // single call.
        seen = round_.load(std::memory_order_acquire);
        if (stop_.load()) return;
        if (Work w = work_.load()) w(context_.load(), participant);
    }
}

}  // namespace velkor::render
