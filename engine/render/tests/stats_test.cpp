/*
 * Covers the engine's render statistics and its meter bank, both written from the audio side and
 * read through snapshots. The statistics tests record render times into a histogram and check the
 * mean, maximum, 95th percentile and deadline misses derived from it. The meter tests rest on one
 * distinction: a snapshot takes the peaks and leaves them at zero, while RMS, loudness and
 * correlation stay until they are stored again. Allocation checks open an audio thread scope and
 * compare violation counts around it.
 */
#include "velkor/render/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/meters.hpp"

namespace vr = velkor::render;

// The result is the upper edge of the bucket where the running count reaches 95 percent, with
// buckets 100,000 ns wide. With 94 in bucket 0 and 6 in bucket 3, the count stands at 94 after
// bucket 0, short of 95, and gets there in bucket 3, giving 4 x 100,000 = 400,000 ns. With 95 in
// bucket 0 the threshold is met at once. No callbacks gives 0.
TEST(EngineStats, NinetyFifthPercentileFromTheHistogram) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::uint64_t>> buckets;  // bucket, count
        std::uint64_t expected_ns;
    };
    const Case cases[] = {
        {"94 in bucket 0, 6 in bucket 3", {{0, 94}, {3, 6}}, 400000},
        {"all 100 in bucket 0", {{0, 100}}, 100000},
        {"95 in bucket 0 reaches the threshold there", {{0, 95}, {7, 5}}, 100000},
        {"one callback in the open last bucket", {{31, 1}}, 3200000},
        {"no callbacks", {}, 0},
    };
    for (const auto& c : cases) {
        std::array<std::uint64_t, vr::kRenderHistogramBuckets> h{};
        std::uint64_t n = 0;
        for (auto [b, count] : c.buckets) {
            h[b] += count;
            n += count;
        }
        EXPECT_EQ(vr::histogram_p95_ns(h, n), c.expected_ns) << c.name;
    }
    // Counts that never reach the threshold (a histogram copied mid-update).
    std::array<std::uint64_t, vr::kRenderHistogramBuckets> partial{};
    // Only 10 of the claimed 100 are in the buckets, so the scan runs out before 95 and the last
    // bucket's edge, 32 x 100,000 ns, is the answer.
    partial[0] = 10;
    EXPECT_EQ(vr::histogram_p95_ns(partial, 100), 3200000u);
}

TEST(EngineStats, RecordedRendersGiveMeanMaxPercentileAndDeadlineMisses) {
    vr::EngineStats stats;
    // 256 frames at 48 kHz last 5,333,333 ns.
    for (int i = 0; i < 94; ++i)
        stats.record_render(50000, 256, 48000);  // bucket 0
    for (int i = 0; i < 5; ++i)
        stats.record_render(350000, 256, 48000);  // bucket 3
    // Longer than the 5,333,333 ns its frames last, hence the single miss. It lies past the
    // histogram's range, so it is counted in the open last bucket, while the maximum keeps the
    // exact time.
    stats.record_render(6000000, 256, 48000);     // bucket 31, a miss
    const auto s = stats.snapshot();
    EXPECT_EQ(s.callbacks, 100u);
    EXPECT_EQ(s.callback_max_ns, 6000000u);
    // 12,450,000 ns over 100 callbacks, or 124,500 ns: the mean comes from the exact times and not
    // from bucket edges.
    EXPECT_EQ(s.callback_mean_ns, (94u * 50000u + 5u * 350000u + 6000000u) / 100u);
    EXPECT_EQ(s.callback_p95_ns, 400000u);
    EXPECT_EQ(s.deadline_misses, 1u);
    EXPECT_EQ(s.frames_rendered, 25600u);
    EXPECT_EQ(stats.histogram[31].load(), 1u);
}

// The first size noted after a start sticks, so 512 is ignored after 128. Another start opens the
// field again and raises the generation by one, which lets a reader tell one run of the output
// from the next.
TEST(EngineStats, DeviceBufferIsSetOnceAfterEachStart) {
    vr::EngineStats stats;
    stats.note_output_start(44100);
    stats.note_device_buffer(128);
    stats.note_device_buffer(512);
    auto s = stats.snapshot();
    EXPECT_EQ(s.device_buffer_frames, 128u);
    EXPECT_EQ(s.device_sample_rate, 44100u);
    EXPECT_EQ(s.generation, 1u);
    stats.note_output_start(48000);
    stats.note_device_buffer(512);
    s = stats.snapshot();
    EXPECT_EQ(s.device_buffer_frames, 512u);
    EXPECT_EQ(s.generation, 2u);
}

TEST(EngineStats, AllocViolationsComeFromTheRenderGuard) {
    vr::EngineStats stats;
    const auto before = stats.snapshot().alloc_violations;
    {
        vr::AudioThreadScope scope;
        // Declared after the scope, so it is destroyed first and its free is counted too.
        std::vector<int> v(16);  // one allocation and one free inside the scope
        // Makes the storage look used. Without it the compiler may remove the paired allocation
        // and free, and nothing would be counted.
        asm volatile("" : : "g"(v.data()) : "memory");
    }
    EXPECT_GE(stats.snapshot().alloc_violations, before + 2);
}

TEST(MeterBank, PeaksAreTakenRmsAndLoudnessKept) {
    vr::MeterBank bank(64);
    auto first = bank.snapshot(64);
    EXPECT_TRUE(std::isnan(first.integrated_lufs));  // nothing measured yet
    EXPECT_TRUE(std::isnan(first.short_term_lufs));
    EXPECT_TRUE(std::isnan(first.correlation));

    bank.raise_track_peaks(3, 0.5f, 0.25f);
    bank.raise_track_peaks(3, 0.4f, 0.75f);  // maximum per side
    bank.store_track_rms(3, 0.3f);
    bank.raise_master_peaks(0.9f, 0.8f);
    bank.store_master_rms(0.2f);
    bank.raise_master_true_peak(1.1f);
    bank.raise_limiter_input_peak(1.3f);
    // The larger reduction comes first, so a plain store in place of a maximum would leave 1 here.
    bank.raise_gain_reduction_db(2.0f);
    bank.raise_gain_reduction_db(1.0f);
    bank.store_loudness(-14.0f, -12.5f);
    bank.store_correlation(0.5f);

    auto s = bank.snapshot(64);
    ASSERT_EQ(s.tracks.size(), 64u);
    EXPECT_EQ(s.tracks[3].peak_l, 0.5f);
    EXPECT_EQ(s.tracks[3].peak_r, 0.75f);
    EXPECT_EQ(s.tracks[3].rms, 0.3f);
    EXPECT_EQ(s.peak_l, 0.9f);
    EXPECT_EQ(s.peak_r, 0.8f);
    EXPECT_EQ(s.true_peak, 1.1f);
    EXPECT_EQ(s.limiter_input_peak, 1.3f);
    EXPECT_EQ(s.gain_reduction_db, 2.0f);
    EXPECT_EQ(s.integrated_lufs, -14.0f);

    // A second snapshot with no audio in between: peaks are zero, RMS,
    // loudness and correlation keep their last values.
    auto again = bank.snapshot(64);
    EXPECT_EQ(again.tracks[3].peak_l, 0.0f);
    EXPECT_EQ(again.tracks[3].peak_r, 0.0f);
    EXPECT_EQ(again.tracks[3].rms, 0.3f);
    EXPECT_EQ(again.peak_l, 0.0f);
    EXPECT_EQ(again.true_peak, 0.0f);
    EXPECT_EQ(again.gain_reduction_db, 0.0f);
    EXPECT_EQ(again.rms, 0.2f);
    EXPECT_EQ(again.integrated_lufs, -14.0f);
    EXPECT_EQ(again.short_term_lufs, -12.5f);
    EXPECT_EQ(again.correlation, 0.5f);
}

// A bank made for 64 tracks holds 34 node meters, so node 33 is the last valid index and 34 the
// first that is ignored. Asking for more entries than exist shortens the result.
TEST(MeterBank, ReadsAreCappedAtTheBankSize) {
    vr::MeterBank bank(64);
    EXPECT_EQ(bank.snapshot(200).tracks.size(), 64u);
    EXPECT_EQ(bank.snapshot(10).tracks.size(), 10u);
    EXPECT_EQ(bank.node_meters(40).size(), 34u);
    bank.raise_node_peaks(33, 0.6f, 0.1f);
    bank.raise_node_peaks(34, 1.0f, 1.0f);  // beyond the bank: ignored
    bank.raise_track_peaks(64, 1.0f, 1.0f);
    const auto nodes = bank.node_meters(34);
    EXPECT_EQ(nodes[33].peak_l, 0.6f);
    EXPECT_EQ(nodes[33].peak_r, 0.1f);
}

TEST(MeterBank, OnlyMagnitudesRaisePeaks) {
    vr::MeterBank bank(1);
    bank.raise_track_peaks(0, 0.25f, 0.25f);
    // The right side must stay at 0.25, which also shows that -1 is not taken as a magnitude of 1.
    bank.raise_track_peaks(0, -0.0f,
                           -1.0f);  // negative bit patterns would compare above every positive
    bank.raise_track_peaks(0, std::nanf(""), 0.0f);
    const auto s = bank.snapshot(1);
    EXPECT_EQ(s.tracks[0].peak_l, 0.25f);
    EXPECT_EQ(s.tracks[0].peak_r, 0.25f);
}

// Peaks climb to 1.0 while another thread keeps taking them. Each raise must end up either in a
// snapshot or still in the bank; if taking a peak were a separate read and reset, a raise landing
// between the two would vanish.
TEST(MeterBank, ConcurrentWritersAndReaderLoseNoPeak) {
    vr::MeterBank bank(4);
    std::atomic<bool> stop{false};
    float seen_max = 0.0f;
    std::thread reader([&] {
        while (!stop.load())
            seen_max = std::max(seen_max, bank.snapshot(4).tracks[1].peak_l);
    });
    {
        vr::AudioThreadScope scope;
        const auto before = vr::thread_alloc_violations();
        for (int i = 1; i <= 20000; ++i)
            bank.raise_track_peaks(1, static_cast<float>(i) / 20000.0f, 0.0f);
        EXPECT_EQ(vr::thread_alloc_violations(), before);
    }
    stop = true;
    reader.join();
    // Picks up what was raised after the reader's last snapshot. The plain float may be read here
    // because the join has ended the reader's writes.
    seen_max = std::max(seen_max, bank.snapshot(4).tracks[1].peak_l);
    EXPECT_EQ(seen_max, 1.0f);
}
