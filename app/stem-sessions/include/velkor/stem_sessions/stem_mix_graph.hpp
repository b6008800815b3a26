#pragma once
// The mix of a stem session as the output pulls it: per stem its input, a
// volume (the mute, 0 or 1), a gain in dB and a pan; the bus that sums them;
// the master gain and mute. One read mixes every stem for the same frames, so
// the stems are sample-aligned by construction. Levels are measured in the
// mix: each stem after its stages, the master after the master gain.
//
// Plain C++. The parameters and levels are atomics: the GUI thread writes and
// reads them while the output's thread reads the mix. read() never allocates,
// decodes or waits beyond each input's own short lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkor::stem_sessions {

// Where one stem's frames come from, already at the session rate,
// interleaved: the first two channels are heard (a mono stem on both sides). Fewer frames than
// asked are silence (not ready yet, or past the stem's end).
class StemMixInput {
  public:
    virtual ~StemMixInput() = default;
    virtual std::int64_t read(float* out, std::int64_t frames) = 0;
    virtual std::uint16_t channels() const = 0;
    // Whether `frames` frames (or the stem's end) are at hand now, so a read
    // of them would come whole.
    virtual bool ready(std::int64_t frames) const {
        (void)frames;
        return true;
    }
};

// Linear amplitudes, 1 = full scale.
struct StemLevels {
    float peak = 0;
    float rms = 0;
    bool operator==(const StemLevels&) const = default;
};

// The level of one point of the mix: the peak since the last take, and the
// RMS of the last whole window of `window` frames.
class StemLevelMeter {
  public:
    static constexpr std::int64_t window = 1024;
    // On the mixing thread: one stereo block.
    void ingest(const float* stereo, std::int64_t frames) noexcept;
    // Reads the held peak (leaving 0) and the latest RMS.
    StemLevels take() noexcept;
    void reset() noexcept;

  private:
    std::atomic<float> peakHold_{0};
    std::atomic<float> latestRMS_{0};
    // The window being summed: the mixing thread's alone.
    double windowSum_ = 0;
    std::int64_t windowFrames_ = 0;
};

// What the gain stage writes: the volume always; the gain only when audible
// (a cut stem keeps its last gain).
struct GainStageTargets {
    float volume = 0;
    std::optional<float> gainDB;
};

// Silent when effectively muted, or at -60 dB and below (NaN too); else
// volume 1 and the gain clamped to -96 … +24 dB.
GainStageTargets gain_stage(double gainDB, bool effectivelyMuted);

// The linear factor of a gain in dB.
float db_to_linear(float gainDB) noexcept;

// Minutes, seconds and truncated hundredths ("1:23.45"); a negative time
// shows 0, and so does one not finite or too large for whole minutes.
std::string format_timecode(double seconds);

class StemMixGraph {
  public:
    // The largest block mixed at once; a longer read is mixed in pieces.
    static constexpr std::int64_t blockFrames = 1024;

    struct Stem {
        std::shared_ptr<StemMixInput> input;
        std::atomic<float> volume{1};
        std::atomic<float> gainDB{0};
        std::atomic<float> pan{0};
        StemLevelMeter level;
    };

    // The stems in load order; the graph is fixed once made.
    explicit StemMixGraph(std::vector<std::shared_ptr<StemMixInput>> inputs);

    // Interleaved stereo; always `frames` frames (silence where no stem
    // gives any). The output's thread.
    std::int64_t read(float* out, std::int64_t frames) noexcept;

    // Every stem can give `frames` whole (or has ended): a read of them keeps
    // the stems on one frame.
    bool ready(std::int64_t frames) const noexcept;
    std::size_t size() const { return stems_.size(); }
    Stem& stem(std::size_t i) { return *stems_[i]; }
    const Stem& stem(std::size_t i) const { return *stems_[i]; }
    std::atomic<float>& masterGainDB() { return masterGainDB_; }
    std::atomic<float>& masterVolume() { return masterVolume_; }
    StemLevelMeter& masterLevel() { return masterLevel_; }
    // While false, read() gives silence and reads no input (stopped or paused).
    std::atomic<bool>& running() { return running_; }

  private:
    std::vector<std::unique_ptr<Stem>> stems_;
    std::atomic<float> masterGainDB_{0};
    std::atomic<float> masterVolume_{1};
    std::atomic<bool> running_{false};
    StemLevelMeter masterLevel_;
    std::vector<float> input_;   // one stem's frames as read
    std::vector<float> staged_;  // the same after its stages, stereo
};

}  // namespace velkor::stem_sessions

namespace velkor::stem_sessions {

// The pending 20 ms ramps of the mix's parameters, one at most per
// parameter, advanced by a fixed step so a ramp completes in four 5 ms steps.
// Linear in the parameter's own unit (volume, dB, pan). The GUI thread's.
class StemParamRamps {
  public:
    static constexpr double rampSeconds = 0.02;
    static constexpr double tickSeconds = 0.005;
    static constexpr float minimumChange = 0.0001f;

    // Ramps from the parameter's current value when `ramped` and the change
    // is at least `minimumChange`; otherwise drops any ramp of it and writes
    // the target at once.
    void set(std::atomic<float>& param, float target, bool ramped);
    void advance(double seconds);
    // Writes every target and forgets the ramps.
    void finish();
    void clear() { ramps_.clear(); }
    bool empty() const { return ramps_.empty(); }
    // The target a ramp is heading for, if one is pending.
    std::optional<float> target(const std::atomic<float>& param) const;

  private:
    struct Ramp {
        std::atomic<float>* param;
        float from;
        float to;
        double elapsed;
    };
    std::vector<Ramp> ramps_;
};

}  // namespace velkor::stem_sessions
