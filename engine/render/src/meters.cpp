/*
 * Keeps the current meter values between the code that measures and the code that displays them.
 * Peaks and gain reduction go in through raise and are collected with take, while RMS, loudness
 * and correlation are replaced by store. Master and track values are read together, node values by
 * a separate call.
 */
#include "velkor/render/meters.hpp"

#include <algorithm>
#include <limits>

namespace velkor::render {

// The track slots are allocated once, here, so later writes need no memory.
MeterBank::MeterBank(std::size_t max_tracks)
    : max_tracks_(max_tracks), tracks_(std::make_unique<Slot[]>(max_tracks)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN sets a value not yet measured apart from minus infinity, which the loudness thread
    // stores for silence or a failed reading.
    integrated_lufs_.store(nan);  // not measured yet
    short_term_lufs_.store(nan);
    correlation_.store(nan);
}

void MeterBank::raise_track_peaks(std::size_t slot, float l, float r) noexcept {
    // A slot out of range is ignored: with 8 tracks, 0 to 7 are kept and 8 is dropped.
    if (slot >= max_tracks_) return;
    tracks_[slot].peak_l.raise(l);
    tracks_[slot].peak_r.raise(r);
}
void MeterBank::store_track_rms(std::size_t slot, float rms) noexcept {
    if (slot < max_tracks_) tracks_[slot].rms.store(rms);
}
void MeterBank::raise_node_peaks(std::size_t node, float l, float r) noexcept {
    if (node >= kMeterNodeSlots) return;
    nodes_[node].peak_l.raise(l);
    nodes_[node].peak_r.raise(r);
}
void MeterBank::store_node_rms(std::size_t node, float rms) noexcept {
    if (node < kMeterNodeSlots) nodes_[node].rms.store(rms);
}
void MeterBank::raise_master_peaks(float l, float r) noexcept {
    master_.peak_l.raise(l);
    master_.peak_r.raise(r);
}
void MeterBank::store_master_rms(float rms) noexcept {
    master_.rms.store(rms);
}
void MeterBank::raise_master_true_peak(float tp) noexcept {
    true_peak_.raise(tp);
}
void MeterBank::raise_limiter_input_peak(float tp) noexcept {
    limiter_input_peak_.raise(tp);
}
void MeterBank::raise_gain_reduction_db(float db) noexcept {
    gain_reduction_db_.raise(db);
}
void MeterBank::store_loudness(float integrated, float short_term) noexcept {
    integrated_lufs_.store(integrated);
    short_term_lufs_.store(short_term);
}
void MeterBank::store_correlation(float c) noexcept {
    correlation_.store(c);
}

// Allocates for the track list, so unlike the writers it does not belong on the audio thread.
// Asking a bank of 8 for 10 tracks returns 8 entries.
MeterSnapshot MeterBank::snapshot(std::size_t track_count) {
    MeterSnapshot s;
    const std::size_t n = std::min(track_count, max_tracks_);
    s.tracks.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        s.tracks.push_back(take(tracks_[i]));
    const ChannelMeter m = take(master_);
    s.peak_l = m.peak_l;
    s.peak_r = m.peak_r;
    s.rms = m.rms;
    s.true_peak = true_peak_.take();
    s.limiter_input_peak = limiter_input_peak_.take();
    s.gain_reduction_db = gain_reduction_db_.take();
    s.integrated_lufs = integrated_lufs_.load();
    s.short_term_lufs = short_term_lufs_.load();
    s.correlation = correlation_.load();
    return s;
}

// The count is capped at kMeterNodeSlots, so the result may be shorter than asked for.
std::vector<ChannelMeter> MeterBank::node_meters(std::size_t node_count) {
    const std::size_t n = std::min(node_count, kMeterNodeSlots);
    std::vector<ChannelMeter> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(take(nodes_[i]));
    return out;
}

}  // namespace velkor::render
