#pragma once
// Counters and timings of the render callback and the output stream, written
// by the audio thread and the device callbacks with relaxed atomics and read
// by the host as a plain snapshot. Writers never wait.
#include <array>
#include <atomic>
#include <cstdint>

namespace velkor::render {

inline constexpr std::size_t kRenderHistogramBuckets = 32;
inline constexpr std::uint64_t kRenderBucketNs = 100000;  // 100 us per bucket

struct EngineStatsSnapshot {
    std::uint64_t callbacks = 0;
    std::uint64_t underruns = 0;
    std::uint64_t deadline_misses = 0;
    std::uint64_t command_overruns = 0;
    std::uint64_t leaked_buffers = 0;
    std::uint64_t stream_errors = 0;
    std::uint64_t loudness_drops = 0;
    std::uint64_t metronome_clicks = 0;
    std::uint64_t device_frames_audible = 0;
    std::uint64_t alloc_violations = 0;
    std::uint64_t callback_max_ns = 0;
    std::uint64_t callback_mean_ns = 0;
    std::uint64_t callback_p95_ns = 0;
    std::uint64_t frames_rendered = 0;
    std::uint64_t position_frame = 0;
    std::uint32_t generation = 0;
    std::uint32_t device_sample_rate = 0;
    std::uint32_t device_buffer_frames = 0;
    bool playing = false;
};

struct EngineStats {
    std::array<std::atomic<std::uint64_t>, kRenderHistogramBuckets> histogram{};
    std::atomic<std::uint64_t> callbacks{0};
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> deadline_misses{0};
    std::atomic<std::uint64_t> command_overruns{0};
    std::atomic<std::uint64_t> leaked_buffers{0};
    std::atomic<std::uint64_t> stream_errors{0};
    std::atomic<std::uint64_t> loudness_drops{0};
    std::atomic<std::uint64_t> metronome_clicks{0};
    std::atomic<std::uint64_t> device_frames_audible{0};
    std::atomic<std::uint64_t> callback_max_ns{0};
    std::atomic<std::uint64_t> callback_total_ns{0};
    std::atomic<std::uint64_t> frames_rendered{0};
    std::atomic<std::uint64_t> position_frame{0};
    std::atomic<std::uint32_t> generation{0};
    std::atomic<std::uint32_t> device_sample_rate{0};
    std::atomic<std::uint32_t> device_buffer_frames{0};
    std::atomic<bool> playing{false};

    // One render of `frames` frames that took `duration_ns`: the histogram
    // bucket min(ns / 100000, 31), the callback count, the maximum, the total,
    // the frames rendered, and a deadline miss when it took longer than the
    // block lasts (frames * 1e9 / sample rate ns).
    void record_render(std::uint64_t duration_ns, std::uint32_t frames,
                       std::uint32_t sample_rate) noexcept;

    // The data callback's first buffer after a start: set only while 0.
    void note_device_buffer(std::uint32_t frames) noexcept;

    // An output start: counts the generation, records the device rate and
    // clears the device buffer size.
    void note_output_start(std::uint32_t sample_rate) noexcept;

    [[nodiscard]] EngineStatsSnapshot snapshot() const noexcept;
};

// The 95th percentile of a render-time histogram, in ns: the upper edge of
// the first bucket at which the running count reaches ceil(callbacks * 0.95);
// 0 with no callbacks; 3,200,000 when the buckets never reach it.
[[nodiscard]] std::uint64_t histogram_p95_ns(
    const std::array<std::uint64_t, kRenderHistogramBuckets>& buckets,
    std::uint64_t callbacks) noexcept;

}  // namespace velkor::render
