#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkor/media/audio.hpp"

namespace velkor::media {

struct TempoMapEstimate {
    std::vector<double> downbeats;  // seconds
    std::vector<double> beats;      // seconds
    std::string time_signature = "4/4";
    double bpm = 120.0;
    double confidence = 0.0;     // 0..1
    double first_beat = 0.0;     // seconds, in [0, period)
    bool declared_used = false;  // the declared tempo changed the choice
};

// Analysis grid of the onset envelope.
inline constexpr std::size_t kTempoFrameSize = 2048;

// Spectral-flux onset envelope of a mono signal: one value per hop of round(rate * 0.01)
// samples, frame j dated at (0.75 * 2048 + j * hop) / rate seconds.
struct OnsetEnvelope {
    std::vector<float> values;
    std::size_t frame_size = kTempoFrameSize;
    std::size_t hop = 1;
    std::uint32_t sample_rate = 0;

    double step_seconds() const { return double(hop) / double(sample_rate); }
    // Envelope value at time t, linearly interpolated; 0 outside the envelope.
    float at(double t) const;
};

OnsetEnvelope onset_envelope(std::span<const float> samples, std::uint32_t sample_rate);
// The same of stereo frames taken as mono, (left + right) * 0.5, without a mono copy.
OnsetEnvelope onset_envelope(std::span<const StereoFrame> frames, std::uint32_t sample_rate);

// The first-beat phase (seconds) of a beat grid of the given period whose beats collect the most
// envelope over [0, duration).
double best_phase(const OnsetEnvelope& envelope, double period, double duration);

// Tempo, beats and 4/4 downbeats of a mono signal, optionally guided by a declared tempo
// (ignored when 0 or less). Never fails: when nothing can be decided the result is the default
// estimate (120 BPM, confidence 0, no beats).
TempoMapEstimate estimate_tempo(std::span<const float> samples, std::uint32_t sample_rate,
                                std::optional<double> declared_bpm);
// The same of stereo frames taken as mono, (left + right) * 0.5: what the mono list of those
// values gives, bit for bit.
TempoMapEstimate estimate_tempo(std::span<const StereoFrame> frames, std::uint32_t sample_rate,
                                std::optional<double> declared_bpm);

}  // namespace velkor::media
