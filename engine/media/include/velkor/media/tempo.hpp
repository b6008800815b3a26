#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The envelope of stereo frames taken as mono, made while the frames are handed over piece by
// piece (onset_envelope's values for all of them at once, bit for bit). The windows go in blocks
// to `stripes` streams that each take every frame: stream `stripe` makes only the blocks whose
// number modulo `stripes` is `stripe`, so the streams can run side by side on threads of their own.
// Only the frames a later window of the stream reaches are held.
struct EnvelopeScratch;

class EnvelopeStream {
  public:
    explicit EnvelopeStream(std::uint32_t sample_rate, std::size_t stripe = 0,
                            std::size_t stripes = 1);
    EnvelopeStream(EnvelopeStream&&) noexcept;
    EnvelopeStream& operator=(EnvelopeStream&&) noexcept;
    ~EnvelopeStream();

    void add(std::span<const StereoFrame> frames);
    std::uint64_t frames() const noexcept { return count_; }

    // The envelope of every frame added, of the streams of one set together (all of them, each
    // given the same frames, none used again).
    static OnsetEnvelope finish(std::span<EnvelopeStream> stripes);

  private:
    static constexpr std::size_t kBlockWindows = 256;
    // Makes the stream's blocks whose windows all lie within the frames added so far, and, with
    // `last`, the rest of its windows.
    void make_blocks(bool last);
    // Windows whose frames have all been added.
    std::size_t windows_ready() const noexcept;

    OnsetEnvelope env_;
    std::size_t stripe_ = 0, stripes_ = 1;
    std::uint64_t count_ = 0;    // frames added
    std::uint64_t base_ = 0;     // the sample mono_[0] is
    std::vector<float> mono_;    // (left + right) * 0.5 of the frames from base_ on
    std::size_t next_block_ = 0; // the next block of this stream
    std::unique_ptr<EnvelopeScratch> scratch_;  // kept from one block to the next
};

// The estimate from an envelope of a signal of `samples` samples: what estimate_tempo gives for
// the signal itself.
TempoMapEstimate estimate_tempo(const OnsetEnvelope& envelope, std::size_t samples,
                                std::optional<double> declared_bpm);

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
