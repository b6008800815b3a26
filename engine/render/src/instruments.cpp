/*
 * Plays notes through a synth, a sampler or a drum rack, each a pool of voices followed by a
 * smoothed gain, and converts musical ticks to frames for a beat clock. InstrumentNode holds one
 * of the three and forwards notes and rendering to it; TrackInstrument adds the parameters, lane
 * bindings and note cursor of a track. When a new instance replaces an old one, take_over moves
 * the sounding voices and the smoother positions across, so playback goes on from where it stood.
 * That hand-over has to come before the new node's first note and works once per instance.
 */
#include "velkor/render/instruments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkor::render {
namespace {

// The position of a key is the index that instrument_param_index returns, so reordering the table
// changes which parameter a key selects.
constexpr std::array<std::string_view, kInstrumentParamCount> kParamKeys{
    "waveform", "cutoff",  "resonance", "attack",    "decay",
    "sustain",  "release", "gain",      "transpose", "fine"};

// Limits the time to 0 to 60 seconds, treats NaN as 0 and returns at least one frame: at 48000 Hz,
// 0.01 s gives 480 and 0 s gives 1.
std::uint32_t seconds_to_frames(float seconds, std::uint32_t sr) noexcept {
    const double s =
        std::isnan(seconds) ? 0.0 : std::clamp(static_cast<double>(seconds), 0.0, 60.0);
    const double f = std::round(s * static_cast<double>(sr));
    return static_cast<std::uint32_t>(std::max(1.0, f));
}

// Fine is counted in hundredths of a transpose step: transpose 2 with fine -50 gives 1.5.
float pitch_offset(const InstrumentParams& p) noexcept {
    return p[kTranspose] + p[kFine] / 100.0f;
}

}  // namespace

std::span<const std::string_view> instrument_param_keys() noexcept {
    return kParamKeys;
}

std::optional<std::size_t> instrument_param_index(std::string_view key) noexcept {
    for (std::size_t i = 0; i < kParamKeys.size(); ++i)
        if (kParamKeys[i] == key) return i;
    return std::nullopt;
}

EnvTimes env_times(const InstrumentParams& p, std::uint32_t sr) noexcept {
    EnvTimes t;
    t.attack = seconds_to_frames(p[kAttack], sr);
    t.decay = seconds_to_frames(p[kDecay], sr);
    t.release = seconds_to_frames(p[kRelease], sr);
    // Sustain is a level, not a time, so it stays a fraction from 0 to 1. NaN is tested first
    // because clamp cannot bring it into range.
    t.sustain = std::isnan(p[kSustain]) ? 0.0f : std::clamp(p[kSustain], 0.0f, 1.0f);
    return t;
}

std::uint8_t waveform_code(float value) noexcept {
    if (!(value >= -0.5f && value < 3.5f)) return 0;  // NaN and out of range: sine
    // Halves round away from zero: 2.5 gives 3, while -0.5 passes the test above, becomes -1 and
    // is sent to 0 by the check below.
    const float r = std::round(value);
    return r >= 0.0f && r <= 3.0f ? static_cast<std::uint8_t>(r) : 0;
}

// Keeps the last conversion, so the power function runs only when the dB value changes. For
// example, -20 dB gives 0.1.
float OutputGain::target(float db) noexcept {
    if (db != last_db) {
        last_db = db;
        last_lin = std::pow(10.0f, db / 20.0f);
    }
    return last_lin;
}

// ---- synth -------------------------------------------------------------------

Synth::Synth(std::uint32_t sr, std::uint32_t voices, std::uint32_t fade)
    : pool_(voices, sr, fade), sr_(sr) {
    // Fills the coefficients from the smoothers' starting values, so they are set before the first
    // render.
    coefs_.update(cutoff_.current, resonance_.current, sr_);
}

// Envelope, pitch offset and waveform are fixed here for the note, while cutoff, resonance and
// gain are read again on every render.
void Synth::note_on(std::uint8_t pitch, NoteKey key, const InstrumentParams& p,
                    float velocity) noexcept {
    SynthNoteParams np;
    np.env = env_times(p, sr_);
    np.pitch_offset = pitch_offset(p);
    np.waveform = waveform_code(p[kWaveform]);
    pool_.note_on(pitch, key, np, velocity);
}

// Advances the smoothers by one step, so it must be called once per output frame; an extra call
// would make the filter and gain glide faster. A NaN cutoff or resonance uses the present position
// as its target, which holds the filter still.
Frame2 Synth::render_frame(const InstrumentParams& p) noexcept {
    const float cutoff =
        std::isnan(p[kCutoff]) ? cutoff_.current : std::clamp(p[kCutoff], 20.0f, 20000.0f);
    const float res =
        std::isnan(p[kResonance]) ? resonance_.current : std::clamp(p[kResonance], 0.0f, 1.0f);
    cutoff_.next(cutoff);
    resonance_.next(res);
    // Follows the two smoother steps and precedes the pool, so the voices of this frame use the
    // filter setting of this frame.
    coefs_.update(cutoff_.current, resonance_.current, sr_);
    Frame2 sum = pool_.render(SynthFrameCtx{&coefs_});
    const float g = gain_.next(p[kGain]);
    return {sum[0] * g, sum[1] * g};
}

// Renders n frames that share one set of parameters. It takes the shorter path only while the
// filter rests, because a single set of coefficients then serves the whole span.
void Synth::render_span(const InstrumentParams& p, Frame2* out, std::size_t n) noexcept {
    const float cutoff =
        std::isnan(p[kCutoff]) ? cutoff_.current : std::clamp(p[kCutoff], 20.0f, 20000.0f);
    const float res =
        std::isnan(p[kResonance]) ? resonance_.current : std::clamp(p[kResonance], 0.0f, 1.0f);
    // Compares the limited targets with the smoother positions. If either differs, the whole span
    // goes frame by frame, even if the filter settles halfway through.
    if (cutoff != cutoff_.current || res != resonance_.current) {  // the filter moves per frame
        for (std::size_t t = 0; t < n; ++t)
            out[t] = render_frame(p);
        return;
    }
    coefs_.update(cutoff_.current, resonance_.current, sr_);
    pool_.render_span(SynthFrameCtx{&coefs_}, out, n);
    // The dB value is the same on every frame, so is its linear target.
    const float target = gain_.target(p[kGain]);
    std::size_t t = 0;
    // Applies the gain ramp to frames the pool has already written and stops as soon as the ramp
    // reaches its target. The negated equality also keeps stepping when a value is NaN.
    for (; t < n && !(gain_.ramp.current == target); ++t) {
        const float g = gain_.ramp.next(target);
        out[t] = {out[t][0] * g, out[t][1] * g};
    }
    if (t == n) return;
    // A ramp standing on its target gives the target on every later frame.
    gain_.ramp.current = target;
    for (; t < n; ++t)
        out[t] = {out[t][0] * target, out[t][1] * target};
}

// Jumps the smoothers straight to the parameters instead of gliding. NaN leaves the cutoff or
// resonance where it was.
void Synth::snap_to(const InstrumentParams& p) noexcept {
    if (!std::isnan(p[kCutoff])) cutoff_.current = std::clamp(p[kCutoff], 20.0f, 20000.0f);
    if (!std::isnan(p[kResonance])) resonance_.current = std::clamp(p[kResonance], 0.0f, 1.0f);
    gain_.snap(p[kGain]);
    coefs_.update(cutoff_.current, resonance_.current, sr_);
}

// If the pool refuses the swap, nothing has been changed here. Otherwise the smoothers start from
// the old positions, so the next frames glide from the old sound to the new parameters.
bool Synth::take_over(Synth& old) noexcept {
    if (!pool_.swap_voices(old.pool_)) return false;
    cutoff_.current = old.cutoff_.current;
    resonance_.current = old.resonance_.current;
    gain_.ramp.current = old.gain_.ramp.current;
    coefs_.update(cutoff_.current, resonance_.current, sr_);
    return true;
}

// ---- sampler -----------------------------------------------------------------

Sampler::Sampler(std::shared_ptr<const SampleMap> map, std::uint32_t sr, std::uint32_t voices,
                 std::uint32_t fade)
    : map_(map ? std::move(map) : std::make_shared<const SampleMap>()),
      pool_(voices, sr, fade),
      keep_(pool_.voices().size()),
      sr_(sr),
      tail_fade_(static_cast<double>(pool_.steal_fade())) {}

void Sampler::note_on(std::uint8_t pitch, NoteKey key, const InstrumentParams& p,
                      float velocity) noexcept {
    SamplerNoteParams np;
    // The voice gets a bare pointer. The map stays alive through map_ and, after a hand-over,
    // through the keep_ entry of the voice's slot.
    np.map = map_.get();
    np.env = env_times(p, sr_);
    np.tail_fade = tail_fade_;
    np.pitch_offset = static_cast<double>(pitch_offset(p));
    pool_.note_on(pitch, key, np, velocity);
}

// Gain is the one parameter read per frame here; the others took effect in note_on.
Frame2 Sampler::render_frame(const InstrumentParams& p) noexcept {
    Frame2 sum = pool_.render({});
    const float g = gain_.next(p[kGain]);
    return {sum[0] * g, sum[1] * g};
}

namespace {

// Moves the voices of `old` into `pool` and keeps the audio they still play
// alive: audio the old instance inherited travels on, audio it owned is held
// by a reference-count copy of its map. `fresh_keep` is all empty, so nothing
// is released here.
template <class D, class Owner, class Rebind>
bool hand_over_voices(VoicePool<D>& pool, KeepAlive& keep, VoicePool<D>& old_pool,
                      KeepAlive& old_keep, const std::shared_ptr<Owner>& old_owner,
                      Rebind&& rebind_queued) noexcept {
    // keep[i] guards the audio of voices[i], so both lists need the same length for the slots to
    // correspond.
    if (keep.size() != old_keep.size()) return false;
    // An entry in use means voices were already taken over. Refusing before the swap leaves both
    // pools as they were.
    for (const auto& k : keep)
        if (k) return false;
    if (!pool.swap_voices(old_pool)) return false;
    auto& voices = pool.voices();
    for (std::size_t i = 0; i < voices.size(); ++i) {
        auto& v = voices[i];
        if (v.active) {
            // Covers repeated replacement. If B replaced A and C now replaces B, a voice started
            // in A still reads A's audio, so its owner moves from B's slot to C's; a voice started
            // in B gets a reference to B's map instead.
            if (v.inherited_audio) {
                keep[i].swap(old_keep[i]);
            } else {
                keep[i] = old_owner;
                // Marks the voice so that the next hand-over passes on this keep entry rather than
                // the map of the instance it is leaving.
                v.inherited_audio = true;
            }
        }
        // A queued note has not started yet, so it is pointed at the new instance's own map or
        // kit. Left alone, it would use the old one, which the keep entry need not cover.
        if (v.queued.state != QueueState::None) rebind_queued(v.queued.params);
    }
    return true;
}

}  // namespace

bool Sampler::take_over(Sampler& old) noexcept {
    if (!hand_over_voices(pool_, keep_, old.pool_, old.keep_, old.map_,
                          [this](SamplerNoteParams& q) { q.map = map_.get(); }))
        return false;
    // The gain ramp is the only smoother carried over here, so the level goes on from its old
    // position.
    gain_.ramp.current = old.gain_.ramp.current;
    return true;
}

// ---- drum rack ---------------------------------------------------------------

DrumRack::DrumRack(std::shared_ptr<const DrumKit> kit, std::uint32_t sr, std::uint32_t voices,
                   std::uint32_t fade)
    : kit_(kit ? std::move(kit)
               : std::make_shared<const DrumKit>(std::vector<std::optional<DrumPad>>{}, 36)),
      pool_(voices, sr, fade),
      keep_(pool_.voices().size()),
      sr_(sr),
      tail_fade_(static_cast<double>(pool_.steal_fade())) {}

// Takes no instrument parameters: envelope and transpose do not reach the drum rack, and of the
// set only gain acts, in render_frame.
void DrumRack::note_on(std::uint8_t pitch, NoteKey key, float velocity) noexcept {
    pool_.note_on(pitch, key, DrumNoteParams{kit_.get(), tail_fade_}, velocity);
}

Frame2 DrumRack::render_frame(const InstrumentParams& p) noexcept {
    Frame2 sum = pool_.render({});
    const float g = gain_.next(p[kGain]);
    return {sum[0] * g, sum[1] * g};
}

bool DrumRack::take_over(DrumRack& old) noexcept {
    if (!hand_over_voices(pool_, keep_, old.pool_, old.keep_, old.kit_,
                          [this](DrumNoteParams& q) { q.kit = kit_.get(); }))
        return false;
    gain_.ramp.current = old.gain_.ramp.current;
    return true;
}

// ---- node --------------------------------------------------------------------

std::uint64_t instrument_identity(std::string_view track_id, std::string_view device_id,
                                  std::size_t kind) noexcept {
    // The length is given explicitly because a view built from this literal alone would stop at
    // the null character and be empty. The separator keeps track "ab" with device "c" apart from
    // track "a" with device "bc".
    std::string_view sep("\0", 1);
    std::uint64_t h = fnv1a64(track_id);
    // Continue the hash over the separator, the device id and the kind.
    auto step = [&h](std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
    };
    step(sep);
    step(device_id);
    step(sep);
    // The kind is hashed as a single character, so another kind of instrument on the same device
    // gets a different hash input.
    const char k = static_cast<char>('0' + kind);
    step(std::string_view(&k, 1));
    return h == 0 ? 1 : h;  // 0 means "no identity"
}

InstrumentNode::InstrumentNode(std::string device_id, Instrument instrument,
                               std::vector<NoteEvent> schedule, std::uint64_t identity)
    : instrument_(std::move(instrument)),
      device_id_(std::move(device_id)),
      schedule_(std::move(schedule)),
      identity_(identity) {}

void InstrumentNode::note_on(std::uint8_t pitch, NoteKey key, const InstrumentParams& p,
                             float velocity) noexcept {
    // Bars any later take_over: the swap would replace voices that this node has started itself.
    played_ = true;
    // The indices follow the order of the variant's alternatives: 0 is the synth, 1 the sampler
    // and the rest the drum rack.
    switch (instrument_.index()) {
        case 0:
            std::get<0>(instrument_).note_on(pitch, key, p, velocity);
            break;
        case 1:
            std::get<1>(instrument_).note_on(pitch, key, p, velocity);
            break;
        default:
            std::get<2>(instrument_).note_on(pitch, key, velocity);
            break;
    }
}

void InstrumentNode::note_off(NoteKey key) noexcept {
    std::visit([key](auto& i) { i.note_off(key); }, instrument_);
}

void InstrumentNode::dispatch(const NoteEvent& e, const InstrumentParams& p) noexcept {
    if (e.on)
        note_on(e.pitch, e.key, p, e.velocity);
    else
        note_off(e.key);
}

void InstrumentNode::all_notes_off() noexcept {
    std::visit([](auto& i) { i.all_notes_off(); }, instrument_);
}

void InstrumentNode::snap_to(const InstrumentParams& p) noexcept {
    std::visit([&p](auto& i) { i.snap_to(p); }, instrument_);
}

Frame2 InstrumentNode::render_frame(const InstrumentParams& p) noexcept {
    switch (instrument_.index()) {
        case 0:
            return std::get<0>(instrument_).render_frame(p);
        case 1:
            return std::get<1>(instrument_).render_frame(p);
        default:
            return std::get<2>(instrument_).render_frame(p);
    }
}

void InstrumentNode::render_span(const InstrumentParams& p, Frame2* out, std::size_t n) noexcept {
    // Only the synth has a span path; the other two are rendered frame by frame below.
    if (instrument_.index() == 0) return std::get<0>(instrument_).render_span(p, out, n);
    for (std::size_t t = 0; t < n; ++t)
        out[t] = render_frame(p);
}

bool InstrumentNode::take_over(InstrumentNode& old) noexcept {
    // Refuses itself, a node without identity, a node for another track, device or kind, and a
    // hand-over after this node has played. The index is compared as well because the std::get
    // calls below need the same alternative on both sides.
    if (this == &old || identity_ == 0 || identity_ != old.identity_ || played_ ||
        instrument_.index() != old.instrument_.index())
        return false;
    bool ok = false;
    switch (instrument_.index()) {
        case 0:
            ok = std::get<0>(instrument_).take_over(std::get<0>(old.instrument_));
            break;
        case 1:
            ok = std::get<1>(instrument_).take_over(std::get<1>(old.instrument_));
            break;
        default:
            ok = std::get<2>(instrument_).take_over(std::get<2>(old.instrument_));
            break;
    }
    if (ok) played_ = true;  // one hand-over per instance
    return ok;
}

std::uint64_t InstrumentNode::failed_notes() const noexcept {
    return std::visit([](const auto& i) { return i.pool().failed(); }, instrument_);
}

std::uint64_t InstrumentNode::steals() const noexcept {
    return std::visit([](const auto& i) { return i.pool().steals(); }, instrument_);
}

TrackInstrument::TrackInstrument(InstrumentNode n, const InstrumentParams& p, const LaneBindings& b)
    : node(std::move(n)), params(p), bindings(b) {
    // Worked out once from the bindings, so code that changes them later must set any_lane again.
    any_lane = std::any_of(bindings.begin(), bindings.end(),
                           [](const LaneBinding& lb) { return lb.present; });
}

std::expected<std::unique_ptr<TrackInstrument>, std::string> TrackInstrument::create(
    InstrumentNode node, const InstrumentParams& params, const LaneBindings& bindings) {
    if (!node.schedule().events.empty())
        return std::unexpected(
            std::string("a track-installed InstrumentNode must have an EMPTY NoteSchedule: the "
                        "engine drives it "
                        "from E1's NoteCursor over RtTrack::notes, and running both cursors would "
                        "trigger every "
                        "note twice"));
    return std::unique_ptr<TrackInstrument>(new TrackInstrument(std::move(node), params, bindings));
}

bool TrackInstrument::take_over(TrackInstrument& old) noexcept {
    // The node goes first because it can refuse; in that case the cursor keeps its own position.
    if (!node.take_over(old.node)) return false;
    cursor.take_over(old.cursor);
    return true;
}

// ---- beat clock ----------------------------------------------------------------

namespace {
using u128 = unsigned __int128;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Computes 60 * rate * den * tick / (960 * num), with 960 ticks to a beat, and adds half the
// divisor so that the division rounds to nearest. At 48000 Hz and a tempo of 120/1, tick 960 gives
// frame 24000.
std::uint64_t frames_of_wide(const BeatClock& c, u128 tick) noexcept {
    // A zero numerator or denominator is raised to 1, which keeps the divisor below from being
    // zero.
    const u128 den = std::max<std::uint32_t>(c.tempo_den, 1);
    const u128 num = std::max<std::uint32_t>(c.tempo_num, 1);
    // Overflow guard: tick is at most ~2^65 here, sr and den 2^32 each.
    const u128 limit = (~u128{0}) / (60 * u128{c.sample_rate} * den + 1);
    // Larger ticks saturate at the top value instead of wrapping round to a small frame number.
    // The 1 added in the limit's divisor keeps that division valid at a sample rate of zero.
    if (tick > limit) return kU64Max;
    const u128 v = (60 * u128{c.sample_rate} * den * tick + 480 * num) / (960 * num);
    return v > kU64Max ? kU64Max : static_cast<std::uint64_t>(v);
}
}  // namespace

std::uint64_t BeatClock::frames_of(std::uint64_t tick) const noexcept {
    return frames_of_wide(*this, tick);
}

// Never returns 0, since resync divides by it.
std::uint64_t BeatClock::beat_length() const noexcept {
    return std::max<std::uint64_t>(frames_of_wide(*this, 960), 1);
}

// Finds the first beat at or after frame. With anchor 0 and beats of 24000 frames, frame 50000
// estimates n = 2 and then moves to beat 3 at 72000, while frame 48000 stays on beat 2.
void BeatClock::resync(std::uint64_t frame) noexcept {
    const std::uint64_t first = frames_of(anchor);
    const std::uint64_t len = beat_length();
    // Each beat is computed from the anchor rather than by adding up rounded lengths, so rounding
    // errors do not build up over a long run.
    auto beat_frame = [&](u128 n) { return frames_of_wide(*this, u128{anchor} + n * 960); };
    u128 n = 0;
    if (frame >= first && frame - first >= len) {
        n = (frame - first) / len;
        // The beat length is rounded, so far from the anchor the estimate can lie too high; this
        // steps back to a beat that is not after frame.
        while (n > 0 && beat_frame(n) > frame)
            --n;
    }
    // Makes up for an estimate that is too low and rounds up to the next beat. A beat exactly on
    // frame is kept.
    while (beat_frame(n) < frame)
        ++n;
    beat_index = n > kU64Max ? kU64Max : static_cast<std::uint64_t>(n);
    next_beat_frame = beat_frame(n);
    synced = true;
}

}  // namespace velkor::render
