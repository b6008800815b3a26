/*
 * Carries mixer settings from control code to the render code through atomic cells, one per value.
 * Setters check their index and ignore a bad one. The track, master, limiter and click setters
 * also clamp the value through put(). Getters answer a bad index with a fixed neutral value, so
 * callers need no error path. The track cells are allocated once, in the constructor, and the
 * edge, node and effect cells are bounded by constants. A call that sets several values stores
 * them one after another, not as one unit.
 */
#include "velkor/render/params.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::render {
namespace {

// Stores v clamped to [lo, hi]. A NaN is not a value: the cell keeps what it
// held, so the reader never sees NaN from a setter.
void put(AtomicF32& cell, float v, float lo, float hi) noexcept {
    // std::clamp would hand a NaN straight through, because its comparisons with NaN are all
    // false, hence the test first. Infinities do get clamped: a gain of +inf is stored as 24 dB.
    if (!std::isnan(v)) cell.store(std::clamp(v, lo, hi));
}

constexpr auto relaxed = std::memory_order_relaxed;

}  // namespace

// Gives each band a defined, flat start (0 dB) before a reader can load it.
TrackParamAtomic::TrackParamAtomic() noexcept {
    for (std::size_t b = 0; b < kEqBands; ++b) {
        eq[b].freq_hz.store(kEqDefaultFreqs[b]);
        eq[b].gain_db.store(0.0f);
        eq[b].q.store(kEqDefaultQ);
    }
}

EngineParams::EngineParams(std::size_t track_slots)
    : track_count_(track_slots), tracks_(std::make_unique<TrackParamAtomic[]>(track_slots)) {}

std::shared_ptr<EngineParams> EngineParams::create(std::size_t track_slots) {
    return std::make_shared<EngineParams>(track_slots);
}

void EngineParams::set_track_gain_db(std::size_t t, float db) noexcept {
    if (auto* p = track(t)) put(p->gain_db, db, -96.0f, 24.0f);
}
void EngineParams::set_track_pan(std::size_t t, float pan) noexcept {
    if (auto* p = track(t)) put(p->pan, pan, -1.0f, 1.0f);
}
void EngineParams::set_track_send(std::size_t t, Send which, float level) noexcept {
    // Any value other than Send::A lands on send_b.
    if (auto* p = track(t)) put(which == Send::A ? p->send_a : p->send_b, level, 0.0f, 1.0f);
}
void EngineParams::set_track_mute(std::size_t t, bool on) noexcept {
    if (auto* p = track(t)) p->mute.store(on, relaxed);
}
void EngineParams::set_track_solo(std::size_t t, bool on) noexcept {
    if (auto* p = track(t)) p->solo.store(on, relaxed);
}
// The three values are filtered one by one: a NaN frequency keeps the old frequency, while the
// gain and q of the same call are still written.
void EngineParams::set_track_eq(std::size_t t, std::size_t band, float freq_hz, float gain_db,
                                float q) noexcept {
    auto* p = track(t);
    if (p == nullptr || band >= kEqBands) return;
    put(p->eq[band].freq_hz, freq_hz, 20.0f, 20000.0f);
    put(p->eq[band].gain_db, gain_db, -24.0f, 24.0f);
    put(p->eq[band].q, q, 0.05f, 10.0f);
}
// Clears the solo flag on slot `first` and the slots after it. A `first` at or past track_count_
// does nothing.
void EngineParams::clear_track_solos_from(std::size_t first) noexcept {
    for (std::size_t i = first; i < track_count_; ++i)
        tracks_[i].solo.store(false, relaxed);
}
void EngineParams::set_master_gain_db(float db) noexcept {
    put(master_gain_db_, db, -96.0f, 24.0f);
}
void EngineParams::set_limiter(bool enabled, float ceiling_db, float release_ms) noexcept {
    // The switch is stored even when the ceiling or release is NaN and keeps its old value.
    limiter_enabled_.store(enabled, relaxed);
    put(limiter_ceiling_db_, ceiling_db, -6.0f, 0.0f);
    put(limiter_release_ms_, release_ms, 1.0f, 1000.0f);
}
void EngineParams::set_metronome_grid(std::uint32_t tempo_num, std::uint32_t tempo_den,
                                      std::uint64_t anchor_ticks,
                                      std::uint32_t beats_per_bar) noexcept {
    // Tempo numerator, denominator and bar length are raised to at least 1, so a reader may divide
    // by them. A tempo of 0/0 is stored as 1/1.
    tempo_num_.store(std::max<std::uint32_t>(tempo_num, 1), relaxed);
    tempo_den_.store(std::max<std::uint32_t>(tempo_den, 1), relaxed);
    anchor_ticks_.store(anchor_ticks, relaxed);
    beats_per_bar_.store(std::max<std::uint32_t>(beats_per_bar, 1), relaxed);
}
void EngineParams::set_metronome_level(float level) noexcept {
    put(click_level_, level, 0.0f, 2.0f);
}
void EngineParams::set_metronome_enabled(bool on) noexcept {
    metronome_enabled_.store(on, relaxed);
}

// The level is stored as given, without put()'s clamp; only the index is checked.
void EngineParams::set_edge_level(std::size_t e, float level) noexcept {
    if (e < kMaxEdges) edge_levels_[e].store(level);
}
void EngineParams::set_node_gain_db(std::size_t n, float db) noexcept {
    if (n < kMaxNodes) node_gains_db_[n].store(db);
}
void EngineParams::set_fx_param(std::size_t cell, float value) noexcept {
    if (cell < kFxCells) fx_params_[cell].store(value);
}
void EngineParams::set_fx_bypass(std::size_t slot, bool on) noexcept {
    if (slot < kMaxFxSlots) fx_bypass_[slot].store(on, relaxed);
}

// An unknown track reads as 0 dB, which is unity gain and not silence.
float EngineParams::track_gain_db(std::size_t t) const noexcept {
    const auto* p = track(t);
    return p ? p->gain_db.load() : 0.0f;
}
float EngineParams::track_pan(std::size_t t) const noexcept {
    const auto* p = track(t);
    return p ? p->pan.load() : 0.0f;
}
// An unknown track sends nothing, unlike its gain, which reads as unity.
float EngineParams::track_send(std::size_t t, Send which) const noexcept {
    const auto* p = track(t);
    return p ? (which == Send::A ? p->send_a : p->send_b).load() : 0.0f;
}
bool EngineParams::track_mute(std::size_t t) const noexcept {
    const auto* p = track(t);
    return p ? p->mute.load(relaxed) : false;
}
bool EngineParams::track_solo(std::size_t t) const noexcept {
    const auto* p = track(t);
    return p ? p->solo.load(relaxed) : false;
}
EqBandValue EngineParams::track_eq(std::size_t t, std::size_t band) const noexcept {
    const auto* p = track(t);
    // A band that does not exist reads as 1000 Hz at 0 dB, so a filter built from it leaves the
    // signal's level alone.
    if (p == nullptr || band >= kEqBands) return {1000.0f, 0.0f, kEqDefaultQ};
    return {p->eq[band].freq_hz.load(), p->eq[band].gain_db.load(), p->eq[band].q.load()};
}
float EngineParams::edge_level(std::size_t e) const noexcept {
    return e < kMaxEdges ? edge_levels_[e].load() : 0.0f;
}
float EngineParams::node_gain_db(std::size_t n) const noexcept {
    return n < kMaxNodes ? node_gains_db_[n].load() : 0.0f;
}
float EngineParams::fx_param(std::size_t cell) const noexcept {
    return cell < kFxCells ? fx_params_[cell].load() : 0.0f;
}
bool EngineParams::fx_bypassed(std::size_t slot) const noexcept {
    // The range test must come first: && then skips the load for a slot past the array, which
    // reads as not bypassed.
    return slot < kMaxFxSlots && fx_bypass_[slot].load(relaxed);
}

}  // namespace velkor::render
