#include "velkor/render/render_pool.hpp"

#include <pthread.h>

#include <algorithm>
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

// About 20 to 50 microseconds of spinning before a helper sleeps: longer than
// the gap between two rounds of an offline render, far shorter than a block.
constexpr int kSpins = 20000;

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

RenderPool::RenderPool(std::size_t helpers, const char* name) {
    helpers = std::min(helpers, kMaxRenderHelpers);
    threads_.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) {
            threads_.emplace_back([this, i] { run(i + 1); });
            // Linux keeps 15 characters of a thread name.
            const std::string full = std::string(name) + "-" + std::to_string(i + 1);
            char short_name[16] = {};
            std::strncpy(short_name, full.c_str(), sizeof(short_name) - 1);
            pthread_setname_np(threads_.back().native_handle(), short_name);
        }
    } catch (const std::system_error&) {
        stop_.store(true);
        round_.fetch_add(1);
        round_.notify_all();
        for (auto& t : threads_)
            t.join();
        throw std::runtime_error("spawn render helper thread");
    }
}

RenderPool::~RenderPool() {
    stop_.store(true);
    round_.fetch_add(1);
    round_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

std::size_t RenderPool::helpers_for(std::size_t most) noexcept {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({cores - 1, most, kMaxRenderHelpers});
}

void RenderPool::set_work(Work work, void* context) noexcept {
    context_.store(context);
    work_.store(work);
}

void RenderPool::open_round() noexcept {
    round_.fetch_add(1);  // sequentially consistent, as is the helpers' count of sleepers
    if (sleepers_.load() > 0) round_.notify_all();
}

void RenderPool::run(std::size_t participant) noexcept {
    AudioThreadScope scope;
    std::uint32_t seen = 0;
    while (true) {
        for (int i = 0; i < kSpins && round_.load(std::memory_order_acquire) == seen; ++i)
            pause();
        if (round_.load() == seen) {
            sleepers_.fetch_add(1);
            round_.wait(seen);
            sleepers_.fetch_sub(1);
        }
        seen = round_.load(std::memory_order_acquire);
        if (stop_.load()) return;
        if (Work w = work_.load()) w(context_.load(), participant);
    }
}

}  // namespace velkor::render
