#pragma once
// The built-in instruments (synth, sampler, 16-pad drum rack), the node that a
// compiled track carries, and the metronome's beat clock.
//
// Construction happens on the control side; note handling and rendering run on
// the audio thread and allocate nothing.
//
// Hand-over: a rebuilt session must not cut the sound. Each instrument node has
// an identity (track id, device id, kind) fixed when it is built; when the new
// session is installed, `take_over` moves the running voices (and the smoothed
// output state) of the old node with the same identity into the new one. It
// only swaps pointers and copies reference counts; whatever the old node owned
// leaves with the retired session.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velkor/render/audio_buf.hpp"
#include "velkor/render/baked_notes.hpp"
#include "velkor/render/voices.hpp"

namespace velkor::render {

// The ten instrument parameters, in their fixed order.
enum InstrumentParam : std::size_t {
    kWaveform = 0,
    kCutoff,
    kResonance,
    kAttack,
    kDecay,
    kSustain,
    kRelease,
    kGain,
    kTranspose,
    kFine,
    kInstrumentParamCount
};

struct InstrumentParams {
    std::array<float, kInstrumentParamCount> v{3.0f,  12000.0f, 0.15f, 0.005f, 0.12f,
                                               0.75f, 0.2f,     -6.0f, 0.0f,   0.0f};
    float& operator[](std::size_t i) noexcept { return v[i]; }
    float operator[](std::size_t i) const noexcept { return v[i]; }
};

// The instrument parameter keys in their order ("waveform" ... "fine").
[[nodiscard]] std::span<const std::string_view> instrument_param_keys() noexcept;
[[nodiscard]] std::optional<std::size_t> instrument_param_index(std::string_view key) noexcept;

// Envelope times and pitch offset of a note from the parameters: seconds
// clamped to 0..60 and rounded to at least one frame, sustain clamped to 0..1,
// pitch offset transpose + fine / 100.
[[nodiscard]] EnvTimes env_times(const InstrumentParams& p, std::uint32_t sample_rate) noexcept;
[[nodiscard]] std::uint8_t waveform_code(float value) noexcept;

inline constexpr std::uint32_t kInstrumentVoices = 32;
inline constexpr std::uint32_t kStealFadeFrames = 240;

// Output gain smoothing shared by the three instruments: ramps at 1/240 per
// frame toward 10^(dB/20), the conversion cached on the last dB value.
struct OutputGain {
    Ramp ramp{0.5011872f, 1.0f / 240.0f};
    float last_db = -6.0f;
    float last_lin = 0.5011872f;
    float target(float db) noexcept;
    float next(float db) noexcept { return ramp.next(target(db)); }
    void snap(float db) noexcept { ramp.current = target(db); }
};

class Synth {
  public:
    Synth(std::uint32_t sample_rate, std::uint32_t voices = kInstrumentVoices,
          std::uint32_t steal_fade = kStealFadeFrames);

    void note_on(std::uint8_t pitch, NoteKey key, const InstrumentParams& p,
                 float velocity) noexcept;
    void note_off(NoteKey key) noexcept { pool_.release_key(key); }
    void all_notes_off() noexcept { pool_.all_notes_off(); }
    Frame2 render_frame(const InstrumentParams& p) noexcept;
    // n consecutive render_frame calls with the same parameters.
    void render_span(const InstrumentParams& p, Frame2* out, std::size_t n) noexcept;
    void snap_to(const InstrumentParams& p) noexcept;

    [[nodiscard]] VoicePool<SynthVoice>& pool() noexcept { return pool_; }
    [[nodiscard]] const VoicePool<SynthVoice>& pool() const noexcept { return pool_; }
    [[nodiscard]] float cutoff() const noexcept { return cutoff_.current; }
    [[nodiscard]] float resonance() const noexcept { return resonance_.current; }
    [[nodiscard]] float output_gain() const noexcept { return gain_.ramp.current; }
    [[nodiscard]] const SvfCoefs& coefs() const noexcept { return coefs_; }

    bool take_over(Synth& old) noexcept;

  private:
    VoicePool<SynthVoice> pool_;
    std::uint32_t sr_;
    Ramp cutoff_{12000.0f, 83.25f};  // 20..20000 Hz in 240 frames
    Ramp resonance_{0.15f, 1.0f / 240.0f};
    OutputGain gain_;
    SvfCoefs coefs_;
};

// Per-voice keep-alive of audio that a taken-over voice still plays but the
// new instance does not own. Sized at construction; entries are filled on the
// audio thread only by reference-count copies and moves and are released when
// the instance is dropped (off the audio thread).
using KeepAlive = std::vector<std::shared_ptr<const void>>;

class Sampler {
  public:
    Sampler(std::shared_ptr<const SampleMap> map, std::uint32_t sample_rate,
            std::uint32_t voices = kInstrumentVoices, std::uint32_t steal_fade = kStealFadeFrames);

    void note_on(std::uint8_t pitch, NoteKey key, const InstrumentParams& p,
                 float velocity) noexcept;
    void note_off(NoteKey key) noexcept { pool_.release_key(key); }
    void all_notes_off() noexcept { pool_.all_notes_off(); }
    Frame2 render_frame(const InstrumentParams& p) noexcept;
    void snap_to(const InstrumentParams& p) noexcept { gain_.snap(p[kGain]); }

    [[nodiscard]] VoicePool<SamplerVoice>& pool() noexcept { return pool_; }
    [[nodiscard]] const VoicePool<SamplerVoice>& pool() const noexcept { return pool_; }
    [[nodiscard]] float output_gain() const noexcept { return gain_.ramp.current; }
    [[nodiscard]] const SampleMap& map() const noexcept { return *map_; }

    bool take_over(Sampler& old) noexcept;

  private:
    std::shared_ptr<const SampleMap> map_;
    VoicePool<SamplerVoice> pool_;
    KeepAlive keep_;
    std::uint32_t sr_;
    double tail_fade_;
    OutputGain gain_;
};

class DrumRack {
  public:
    DrumRack(std::shared_ptr<const DrumKit> kit, std::uint32_t sample_rate,
             std::uint32_t voices = kInstrumentVoices, std::uint32_t steal_fade = kStealFadeFrames);

    void note_on(std::uint8_t pitch, NoteKey key, float velocity) noexcept;
    void note_off(NoteKey key) noexcept { pool_.mark_queued_released(key); }
    void all_notes_off() noexcept { pool_.all_notes_off(); }
    Frame2 render_frame(const InstrumentParams& p) noexcept;
    void snap_to(const InstrumentParams& p) noexcept { gain_.snap(p[kGain]); }

    [[nodiscard]] VoicePool<DrumVoice>& pool() noexcept { return pool_; }
    [[nodiscard]] const VoicePool<DrumVoice>& pool() const noexcept { return pool_; }
    [[nodiscard]] float output_gain() const noexcept { return gain_.ramp.current; }

    bool take_over(DrumRack& old) noexcept;

  private:
    std::shared_ptr<const DrumKit> kit_;
    VoicePool<DrumVoice> pool_;
    KeepAlive keep_;
    std::uint32_t sr_;
    double tail_fade_;
    OutputGain gain_;
};

// One of the three; the index is the kind code (0 synth, 1 sampler, 2 drum).
using Instrument = std::variant<Synth, Sampler, DrumRack>;

// A stable identity of an instrument from what it renders.
[[nodiscard]] std::uint64_t instrument_identity(std::string_view track_id,
                                                std::string_view device_id,
                                                std::size_t kind) noexcept;

class InstrumentNode {
  public:
    InstrumentNode(std::string device_id, Instrument instrument, std::vector<NoteEvent> schedule,
                   std::uint64_t identity = 0);

    void note_on(std::uint8_t pitch, NoteKey key, const InstrumentParams& p,
                 float velocity) noexcept;
    void note_off(NoteKey key) noexcept;
    // Routes one event of a note lane to note_on / note_off.
    void dispatch(const NoteEvent& e, const InstrumentParams& p) noexcept;
    void all_notes_off() noexcept;
    void snap_to(const InstrumentParams& p) noexcept;
    Frame2 render_frame(const InstrumentParams& p) noexcept;
    // n consecutive render_frame calls with the same parameters and no event between.
    void render_span(const InstrumentParams& p, Frame2* out, std::size_t n) noexcept;

    // Takes the running voices and smoothed output of `old` when it has the
    // same identity and kind, this node has played nothing yet and neither has
    // taken over before. Audio thread safe; false (and nothing changed) otherwise.
    bool take_over(InstrumentNode& old) noexcept;

    [[nodiscard]] std::size_t kind() const noexcept { return instrument_.index(); }
    [[nodiscard]] const std::string& device_id() const noexcept { return device_id_; }
    [[nodiscard]] std::uint64_t identity() const noexcept { return identity_; }
    [[nodiscard]] const NoteSchedule& schedule() const noexcept { return schedule_; }
    [[nodiscard]] Instrument& instrument() noexcept { return instrument_; }
    [[nodiscard]] const Instrument& instrument() const noexcept { return instrument_; }
    [[nodiscard]] std::uint64_t failed_notes() const noexcept;
    [[nodiscard]] std::uint64_t steals() const noexcept;

  private:
    Instrument instrument_;
    std::string device_id_;
    NoteSchedule schedule_;
    std::uint64_t identity_;
    bool played_ = false;
};

struct LaneBinding {
    bool present = false;
    std::uint8_t slot = 0;
};
using LaneBindings = std::array<LaneBinding, kInstrumentParamCount>;

class TrackInstrument {
  public:
    static std::expected<std::unique_ptr<TrackInstrument>, std::string> create(
        InstrumentNode node, const InstrumentParams& params, const LaneBindings& bindings);

    // Hand-over of the node and of the note cursor (see NoteCursor::take_over).
    bool take_over(TrackInstrument& old) noexcept;

    NoteCursor cursor;
    InstrumentNode node;
    InstrumentParams params;
    LaneBindings bindings;
    bool any_lane = false;

  private:
    TrackInstrument(InstrumentNode n, const InstrumentParams& p, const LaneBindings& b);
};

// The metronome's beat grid: quarter notes from an anchor tick.
struct BeatClock {
    std::uint64_t anchor = 0;
    std::uint64_t beats_per_bar = 4;
    std::uint32_t sample_rate = 48000;
    std::uint32_t tempo_num = 120;
    std::uint32_t tempo_den = 1;
    float click_level = 0.25118864f;
    std::uint64_t beat_index = 0;
    std::uint64_t next_beat_frame = 0;
    std::uint64_t expected_frame = 0;
    bool synced = false;

    // The frame of a tick position on this clock's grid (rounded, saturated).
    [[nodiscard]] std::uint64_t frames_of(std::uint64_t tick) const noexcept;
    [[nodiscard]] std::uint64_t beat_length() const noexcept;
    void resync(std::uint64_t frame) noexcept;
};

}  // namespace velkor::render
