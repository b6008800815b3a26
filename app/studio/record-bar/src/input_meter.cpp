/*
 * Turns raw meter readings in decibels into what the record bar shows: bar fractions, spoken text,
 * a falling peak hold, a clip lamp, the scope's samples and the timer's text. Most of it is pure
 * calculation; only the level state and the scope history change between calls. Both report
 * whether anything moved, so a caller can skip needless signals.
 */
#include "velkor/studio/record_bar/input_meter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velkor::studio {

namespace StudioMeterScale {

// Maps -60 dB to 0, -30 to 0.5 and 0 to 1. NaN is caught first because clamp would pass it
// through.
double fraction(double dB) {
    if (std::isnan(dB)) return 0;
    return std::clamp((dB + 60.0) / 60.0, 0.0, 1.0);
}

std::string clock(double seconds) {
    // 2^62 seconds is far past any take; beyond it the integer parts overflow.
    if (!(seconds >= 0) || !std::isfinite(seconds) || seconds >= 4.6e18) seconds = 0;
    // 75.25 seconds gives minute 1, second 15 and tenth 2, so "1:15.2"; tenths are cut, not
    // rounded.
    const auto whole = static_cast<long long>(seconds);
    const long long minutes = whole / 60;
    const long long secs = whole % 60;
    int tenths = static_cast<int>((seconds - static_cast<double>(whole)) * 10.0);
    tenths = std::clamp(tenths, 0, 9);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%01lld:%02lld.%01d", minutes, secs, tenths);
    return buf;
}

}  // namespace StudioMeterScale

StudioInputLevelReading studio_input_level_reading(
    const std::optional<engine_client::StudioInputMeter>& meter, bool active) {
    StudioInputLevelReading r;
    if (active && meter) {
        r.peakFraction = StudioMeterScale::fraction(meter->peakDB);
        r.rmsFraction = StudioMeterScale::fraction(meter->rmsDB);
    }
    r.clippingNow = meter && (meter->clipLatched || meter->peakDB > -0.5);
    return r;
}

std::string studio_input_level_spoken(const std::optional<engine_client::StudioInputMeter>& meter,
                                      bool active) {
    if (!active) return "no signal";
    if (!meter || meter->peakDB <= -120) return "silent";
    if (std::isnan(meter->peakDB)) return "no signal";
    const double dB = std::min(meter->peakDB, 0.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f dBFS", dB);
    // "-0 dBFS" for a level just under full scale reads as full scale.
    return std::string(buf) == "-0 dBFS" ? "0 dBFS" : buf;
}

bool StudioInputLevelState::observe(const StudioInputLevelReading& r) {
    const double hold0 = hold_;
    const bool latch0 = latched_, clip0 = clippingNow_;
    // The first reading only sets the baseline, so it neither raises the hold nor latches the
    // lamp.
    if (seen_) {
        // Latches on the change into clipping only, so after pressLamp() a clip that goes on does
        // not latch again until it has stopped once.
        if (r.clippingNow && !clippingNow_) latched_ = true;
        // The hold falls per changed peak, not by time: at 0.80 a new peak of 0.50 leaves 0.78.
        if (r.peakFraction != peak_) hold_ = std::max(r.peakFraction, hold_ - 0.02);
    }
    seen_ = true;
    peak_ = r.peakFraction;
    clippingNow_ = r.clippingNow;
    return hold_ != hold0 || latched_ != latch0 || clippingNow_ != clip0;
}

bool StudioInputLevelState::pressLamp() {
    const bool was = latched_;
    latched_ = false;
    return was;
}

namespace StudioInputScope {

std::optional<std::vector<double>> advanced(const std::vector<double>& h, double level,
                                            bool active) {
    if (h.empty()) return std::nullopt;
    double sample;
    if (active)
        sample = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    else
        sample = std::max(0.0, h.back() - 0.08);
    // True when all samples already equal the new one, so shifting would change nothing.
    if (std::equal(h.begin() + 1, h.end(), h.begin()) && h.back() == sample) return std::nullopt;
    std::vector<double> next(h.begin() + 1, h.end());
    next.push_back(sample);
    return next;
}

}  // namespace StudioInputScope

bool StudioScopeHistory::tick(double level, bool active) {
    auto next = StudioInputScope::advanced(samples_, level, active);
    if (!next) return false;
    samples_ = std::move(*next);
    return true;
}

// Swings between 0.55 and 1.0, starting at 0.55 for t = 0.
double record_pulse_opacity(double t) {
    return std::fabs(std::sin(2.4 * t)) * 0.45 + 0.55;
}

// -30 dB gives 11; silence still leaves a bar of 2.
double studio_channel_bar_height(double peakDB) {
    return std::max(2.0, 22.0 * StudioMeterScale::fraction(peakDB));
}

}  // namespace velkor::studio
