/*
 * Gathers timing and error counts from the render callback in relaxed atomics and copies them out
 * as a plain snapshot. record_render() feeds the histogram, totals and missed deadlines;
 * snapshot() derives the mean and the 95th percentile from its copies. The counters are
 * independent of each other, so a snapshot taken during a render can hold some values from before
 * it and some from after.
 */
#include "velkor/render/stats.hpp"

#include <cmath>

#include "velkor/render/alloc_guard.hpp"

namespace velkor::render {
namespace {
constexpr auto relaxed = std::memory_order_relaxed;

void atomic_max(std::atomic<std::uint64_t>& a, std::uint64_t v) noexcept {
    std::uint64_t cur = a.load(relaxed);
    // A failed exchange reloads cur, so the loop also ends once another thread has stored a value
    // at least as large.
    while (cur < v && !a.compare_exchange_weak(cur, v, relaxed)) {
    }
}
}  // namespace

void EngineStats::record_render(std::uint64_t duration_ns, std::uint32_t frames,
                                std::uint32_t sample_rate) noexcept {
    const std::uint64_t bucket = duration_ns / kRenderBucketNs;
    // Durations past the histogram's range are counted in the last bucket, so no callback is lost
    // from it.
    histogram[bucket < kRenderHistogramBuckets ? bucket : kRenderHistogramBuckets - 1].fetch_add(
        1, relaxed);
    callbacks.fetch_add(1, relaxed);
    atomic_max(callback_max_ns, duration_ns);
    callback_total_ns.fetch_add(duration_ns, relaxed);
    frames_rendered.fetch_add(frames, relaxed);
    // An empty render has no budget to miss.
    if (sample_rate > 0 && std::uint64_t{frames} * 1000000000ull >= sample_rate) {
        const double budget_ns =
            static_cast<double>(frames) * 1e9 / static_cast<double>(sample_rate);
        if (static_cast<double>(duration_ns) > budget_ns) deadline_misses.fetch_add(1, relaxed);
    }
}

void EngineStats::note_device_buffer(std::uint32_t frames) noexcept {
    std::uint32_t expected = 0;
    // Succeeds only while the cell is 0, so the first buffer size after a start is kept and later
    // ones are ignored.
    device_buffer_frames.compare_exchange_strong(expected, frames, relaxed);
}

void EngineStats::note_output_start(std::uint32_t sample_rate) noexcept {
    // Zero opens the cell again for the next note_device_buffer().
    device_buffer_frames.store(0, relaxed);
    device_sample_rate.store(sample_rate, relaxed);
    generation.fetch_add(1, relaxed);
}

// Returns the upper edge of the bucket that holds the 95th percentile. For 10 callbacks the
// threshold is 9.5 rounded up to 10; with 9 in bucket 0 and 1 in bucket 3, the answer is 4 *
// kRenderBucketNs.
std::uint64_t histogram_p95_ns(const std::array<std::uint64_t, kRenderHistogramBuckets>& buckets,
                               std::uint64_t callbacks) noexcept {
    if (callbacks == 0) return 0;
    const double threshold = std::ceil(static_cast<double>(callbacks) * 0.95);
    std::uint64_t running = 0;
    for (std::size_t k = 0; k < kRenderHistogramBuckets; ++k) {
        running += buckets[k];
        if (static_cast<double>(running) >= threshold) return (k + 1) * kRenderBucketNs;
    }
    // Reached when the buckets add up to less than the threshold, which can happen when callbacks
    // were counted after the buckets were copied.
    return kRenderHistogramBuckets * kRenderBucketNs;
}

EngineStatsSnapshot EngineStats::snapshot() const noexcept {
    std::array<std::uint64_t, kRenderHistogramBuckets> h{};
    for (std::size_t k = 0; k < kRenderHistogramBuckets; ++k)
        h[k] = histogram[k].load(relaxed);
    EngineStatsSnapshot s;
    s.callbacks = callbacks.load(relaxed);
    s.underruns = underruns.load(relaxed);
    s.deadline_misses = deadline_misses.load(relaxed);
    s.command_overruns = command_overruns.load(relaxed);
    s.leaked_buffers = leaked_buffers.load(relaxed);
    s.stream_errors = stream_errors.load(relaxed);
    s.loudness_drops = loudness_drops.load(relaxed);
    s.metronome_clicks = metronome_clicks.load(relaxed);
    s.device_frames_audible = device_frames_audible.load(relaxed);
    s.alloc_violations = render::alloc_violations();
    s.callback_max_ns = callback_max_ns.load(relaxed);
    const std::uint64_t total = callback_total_ns.load(relaxed);
    // Divides by the copied count, the same one the test for zero looked at.
    s.callback_mean_ns = s.callbacks == 0 ? 0 : total / s.callbacks;
    s.callback_p95_ns = histogram_p95_ns(h, s.callbacks);
    s.frames_rendered = frames_rendered.load(relaxed);
    s.position_frame = position_frame.load(relaxed);
    s.generation = generation.load(relaxed);
    s.device_sample_rate = device_sample_rate.load(relaxed);
    s.device_buffer_frames = device_buffer_frames.load(relaxed);
    s.playing = playing.load(relaxed);
    return s;
}

}  // namespace velkor::render
