#pragma once
// Level meters shared between the render core (writer, once per block), the
// loudness thread and the host (reader). Peaks are held by the writer as
// atomic maxima and taken by the reader, which resets them to 0.
#include <cstddef>
#include <memory>
#include <vector>

#include "velkor/render/params.hpp"  // AtomicF32

namespace velkor::render {

inline constexpr std::size_t kMeterNodeSlots = 34;  // 32 buses, the reverb return, the delay return

struct ChannelMeter {
    float peak_l = 0.0f;
    float peak_r = 0.0f;
    float rms = 0.0f;
};

struct MeterSnapshot {
    std::vector<ChannelMeter> tracks;
    float peak_l = 0.0f;
    float peak_r = 0.0f;
    float rms = 0.0f;
    float true_peak = 0.0f;
    float limiter_input_peak = 0.0f;
    float gain_reduction_db = 0.0f;
    float integrated_lufs = 0.0f;
    float short_term_lufs = 0.0f;
    float correlation = 0.0f;
};

class MeterBank {
  public:
    explicit MeterBank(std::size_t max_tracks);
    MeterBank(const MeterBank&) = delete;
    MeterBank& operator=(const MeterBank&) = delete;

    std::size_t max_tracks() const noexcept { return max_tracks_; }

    // ---- writers; peaks are raised with magnitudes, indices beyond the bank ignored ----
    void raise_track_peaks(std::size_t slot, float peak_l, float peak_r) noexcept;
    void store_track_rms(std::size_t slot, float rms) noexcept;
    void raise_node_peaks(std::size_t node, float peak_l, float peak_r) noexcept;
    void store_node_rms(std::size_t node, float rms) noexcept;
    void raise_master_peaks(float peak_l, float peak_r) noexcept;
    void store_master_rms(float rms) noexcept;
    void raise_master_true_peak(float tp) noexcept;
    void raise_limiter_input_peak(float tp) noexcept;
    void raise_gain_reduction_db(float db) noexcept;
    void store_loudness(float integrated_lufs, float short_term_lufs) noexcept;
    void store_correlation(float c) noexcept;

    // ---- readers ----
    // Reads min(track_count, max_tracks) track slots and the master; the peaks,
    // true peaks and gain reduction are taken (reset to 0).
    [[nodiscard]] MeterSnapshot snapshot(std::size_t track_count);
    // Reads min(node_count, 34) node slots, taking their peaks.
    [[nodiscard]] std::vector<ChannelMeter> node_meters(std::size_t node_count);

  private:
    struct Slot {
        AtomicF32 peak_l, peak_r, rms;
    };
    static ChannelMeter take(Slot& s) noexcept {
        return {s.peak_l.take(), s.peak_r.take(), s.rms.load()};
    }

    std::size_t max_tracks_;
    std::unique_ptr<Slot[]> tracks_;
    Slot nodes_[kMeterNodeSlots];
    Slot master_;
    AtomicF32 true_peak_, limiter_input_peak_, gain_reduction_db_;
    AtomicF32 integrated_lufs_, short_term_lufs_, correlation_;
};

}  // namespace velkor::render
