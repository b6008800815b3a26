#pragma once
// The input meter's arithmetic and display state, with no Qt: the 60 dB
// scale, the record clock's text, the level meter's peak hold and clip
// latch, the scope's history and the recording pulse's opacity.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

namespace StudioMeterScale {
// (dB + 60) / 60 within 0…1; a level that is not a number reads as 0.
double fraction(double dB);
// The gradient's stops, leading edge to trailing end, as token names.
struct Stop {
    double location;
    const char* token;
};
inline constexpr Stop kStops[4] = {{0.0, "good"}, {0.62, "good"}, {0.82, "warn"}, {1.0, "bad"}};
// "m:ss.t", minutes never rolling into hours; negative, NaN and infinite
// seconds (and any past the range of a 64-bit count) read "0:00.0".
std::string clock(double seconds);
}  // namespace StudioMeterScale

// What the level meter shows of one reading.
struct StudioInputLevelReading {
    double peakFraction = 0;
    double rmsFraction = 0;
    bool clippingNow = false;
    bool operator==(const StudioInputLevelReading&) const = default;
};
StudioInputLevelReading studio_input_level_reading(
    const std::optional<engine_client::StudioInputMeter>& meter, bool active);
// The meter's spoken value: "no signal" while inactive or for a reading that
// is not a number, "silent" without a meter or at −120 dBFS and below, else
// whole decibels ("-12 dBFS"), a reading above full scale as "0 dBFS".
std::string studio_input_level_spoken(const std::optional<engine_client::StudioInputMeter>& meter,
                                      bool active);

// The level meter's own state: the falling peak-hold mark and the clip lamp's
// latch. Lives as long as the bar is shown.
class StudioInputLevelState {
  public:
    // Takes the reading of one redraw; true when the hold or the latch moved.
    bool observe(const StudioInputLevelReading& r);
    // A press on the lamp: forgets the latch, nothing else.
    bool pressLamp();
    void reset() { *this = StudioInputLevelState{}; }
    double hold() const { return hold_; }
    bool latched() const { return latched_; }
    bool lampLit() const { return latched_ || clippingNow_; }
    // Whether the mark is drawn at all.
    bool holdShown() const { return hold_ > 0.01; }

  private:
    bool seen_ = false;
    double peak_ = 0;
    bool clippingNow_ = false;
    double hold_ = 0;
    bool latched_ = false;
};

namespace StudioInputScope {
inline constexpr std::size_t kSamples = 120;
inline constexpr double kTickSeconds = 1.0 / 30.0;
// The next history, or none when it would not change.
std::optional<std::vector<double>> advanced(const std::vector<double>& history, double level,
                                            bool active);
}  // namespace StudioInputScope

// The scope's four seconds of levels, oldest first.
class StudioScopeHistory {
  public:
    StudioScopeHistory() : samples_(StudioInputScope::kSamples, 0.0) {}
    // One tick; true when the history changed (and so needs a repaint).
    bool tick(double level, bool active);
    void reset() { samples_.assign(StudioInputScope::kSamples, 0.0); }
    const std::vector<double>& samples() const { return samples_; }

  private:
    std::vector<double> samples_;
};

// The recording pulse's opacity at wall time `t` seconds:
// |sin(2.4 t)| × 0.45 + 0.55.
double record_pulse_opacity(double t);

// The channel column's bar height: 2 to 22 points on the 60 dB scale.
double studio_channel_bar_height(double peakDB);

}  // namespace velkor::studio
