/*
 * Produces the sound of three kinds of voice: an oscillator shaped by a filter and an envelope, a
 * pitched sample player, and a one-shot drum player. start() copies what a voice needs out of
 * Params and reports whether there is anything to play; render() then adds one stereo frame per
 * call to an accumulator and returns false once the voice is over. Synth voices read their filter
 * coefficients through Ctx, so those must be up to date before rendering. render_group() runs
 * several synth voices in parallel vector lanes, taking envelope levels in stretches from
 * Envelope::run(), and its arithmetic has to stay in step with the one-voice path.
 */
#include "velkor/render/voices.hpp"

#include <cstring>
#include <type_traits>

namespace velkor::render {

// Takes a phase p in [0, 1) and the phase step per frame d. Saw and square subtract or add a
// correction around their jumps; triangle and sine have no jump and ignore d. An unknown waveform
// number falls back to sine.
float oscillator(std::uint8_t waveform, float p, float d) noexcept {
    // At most half a cycle, so the corrected stretch after a jump and the one before the next do
    // not overlap.
    const float dc = std::clamp(d, 0.0f, 0.5f);
    switch (waveform) {
        case 1:
            return 2.0f * p - 1.0f - poly_blep(p, dc);
        case 2: {
            // The square also jumps at p = 0.5. Shifting the phase by half a cycle puts that edge
            // at q = 0, and its correction is subtracted because the jump goes down instead of up.
            float q = p + 0.5f;
            if (q >= 1.0f) q -= 1.0f;
            return (p < 0.5f ? 1.0f : -1.0f) + poly_blep(p, dc) - poly_blep(q, dc);
        }
        case 3:
            return 4.0f * std::fabs(p - 0.5f) - 1.0f;
        default:
            return std::sin(2.0f * std::numbers::pi_v<float> * p);
    }
}

void SvfCoefs::update(float cutoff_hz, float res, std::uint32_t sample_rate) noexcept {
    // Compares the raw arguments, not the clamped ones, so a repeated call with the same settings
    // skips the tan and the division.
    if (cutoff_hz == cutoff && res == resonance && sample_rate == sr) return;
    cutoff = cutoff_hz;
    resonance = res;
    sr = sample_rate;
    const float fs = static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
    // Stays below half the sample rate, where the tan below would head for infinity.
    const float fc = std::clamp(cutoff_hz, 20.0f, 0.45f * fs);
    const float g = std::tan(std::numbers::pi_v<float> * fc / fs);
    // Damping falls as resonance rises: res 0 gives 2, 0.5 gives 1.025 and 1 gives 0.05. It stays
    // above zero, which also keeps the divisor of a1 above 1.
    const float k = std::max(2.0f - 1.95f * std::clamp(res, 0.0f, 1.0f), 0.05f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// ---- envelope ------------------------------------------------------------------

std::size_t Envelope::run(float* out, std::size_t n) noexcept {
    // A stage's frames differ only in their counter: the stretch up to the
    // stage's end (or n) is one loop without stage checks, each frame the
    // same float operations next() does. Counters stay below 2^31 there, so
    // the signed conversion gives the float next() converts to.
    constexpr std::uint32_t kMost = 0x7fffffffu;
    // t counts the frames written so far. A result below n means the envelope went idle at that
    // frame, and the rest of out is left untouched for the caller to fill.
    std::size_t t = 0;
    while (t < n) {
        switch (stage) {
            case EnvStage::Idle:
                return t;
            case EnvStage::Attack: {
                const std::uint32_t len = times.attack;
                // A stage with no frames left, including one of zero length, goes through next()
                // one frame at a time. Past this check len exceeds counter, so r is at least 1,
                // o[r - 1] exists and span is not zero.
                if (counter >= len || len > kMost) {
                    (void)next(out[t++]);
                    break;
                }
                const std::size_t r = std::min<std::size_t>(n - t, len - counter);
                const float span = static_cast<float>(len);
                const auto c0 = static_cast<std::int32_t>(counter);
                float* const o = out + t;
                for (std::size_t i = 0; i < r; ++i) {
                    const float x = static_cast<float>(c0 + static_cast<std::int32_t>(i)) / span;
                    // Rises fast, then flattens: with len 4 the frames are 0, 0.4375, 0.75 and
                    // 0.9375. Full level is reached on the first frame of the decay, where x is 0
                    // again.
                    o[i] = x * (2.0f - x);
                }
                level = o[r - 1];
                counter += static_cast<std::uint32_t>(r);
                t += r;
                if (counter >= len) {
                    stage = EnvStage::Decay;
                    counter = 0;
                }
                break;
            }
            case EnvStage::Decay: {
                const std::uint32_t len = times.decay;
                if (counter >= len || len > kMost) {
                    (void)next(out[t++]);
                    break;
                }
                const std::size_t r = std::min<std::size_t>(n - t, len - counter);
                const float span = static_cast<float>(len);
                const float sus = times.sustain;
                const auto c0 = static_cast<std::int32_t>(counter);
                float* const o = out + t;
                for (std::size_t i = 0; i < r; ++i) {
                    const float x = static_cast<float>(c0 + static_cast<std::int32_t>(i)) / span;
                    const float u = 1.0f - x;
                    // Falls from 1 towards the sustain level along a squared curve; halfway with
                    // sustain 0.5 it gives 0.5 + 0.25 * 0.5 = 0.625.
                    o[i] = sus + u * u * (1.0f - sus);
                }
                level = o[r - 1];
                counter += static_cast<std::uint32_t>(r);
                t += r;
                if (counter >= len) {
                    stage = EnvStage::Sustain;
                    counter = 0;
                }
                break;
            }
            case EnvStage::Sustain: {
                const float sus = times.sustain;
                level = sus;
                // A sustain of zero would hold a silent voice forever, so the envelope ends here
                // without a note-off.
                if (sus <= 0.0f) {
                    stage = EnvStage::Idle;
                    return t;
                }
                std::fill(out + t, out + n, sus);
                return n;
            }
            case EnvStage::Release: {
                const std::uint32_t len = times.release;
                // Tested before the length limit, so a zero-length release ends at once. When the
                // last release frame also fills the block, the stage is still Release on return
                // and the next call lands here and returns 0.
                if (counter >= len) {
                    stage = EnvStage::Idle;
                    level = 0.0f;
                    return t;
                }
                if (len > kMost) {
                    (void)next(out[t++]);
                    break;
                }
                const std::size_t r = std::min<std::size_t>(n - t, len - counter);
                const float span = static_cast<float>(len);
                const float start_level = release_start;
                const auto c0 = static_cast<std::int32_t>(counter);
                float* const o = out + t;
                for (std::size_t i = 0; i < r; ++i) {
                    const float x = static_cast<float>(c0 + static_cast<std::int32_t>(i)) / span;
                    const float u = 1.0f - x;
                    // Scales from the level stored in release_start, not from the sustain level,
                    // so a release that begins in mid-attack does not jump.
                    o[i] = u * u * start_level;
                }
                level = o[r - 1];
                counter += static_cast<std::uint32_t>(r);
                t += r;
                break;
            }
        }
    }
    return t;
}

// ---- synth -------------------------------------------------------------------

bool SynthVoice::start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t sr) noexcept {
    // A rate of 0 or 1 counts as 1, which keeps the division below defined.
    const double fs = sr < 2 ? 1.0 : static_cast<double>(sr);
    // Cycles per frame, with pitch 69 at 440 Hz and 12 steps per octave: pitch 81 at 48000 frames
    // per second gives 880 / 48000, about 0.0183.
    increment = static_cast<float>(
        440.0 * std::exp2((static_cast<double>(pitch) + p.pitch_offset - 69.0) / 12.0) / fs);
    velocity = std::clamp(vel, 0.0f, 1.0f);
    waveform = p.waveform;
    phase = 0.0f;
    // Clears the state left by the previous note, which would otherwise ring into this one.
    filter = {};
    env.start(p.env);
    return true;
}

bool SynthVoice::render(const Ctx& ctx, float gain, Frame2& acc) noexcept {
    float level;
    // Checked before the phase or filter moves, so a finished voice adds nothing and keeps its
    // state. render_group() holds back finished lanes to match this.
    if (!env.next(level)) return false;
    const float x = oscillator(waveform, phase, increment);
    phase += increment;
    // floor rather than a single subtraction, because an increment above 1 can pass several whole
    // cycles in one frame.
    phase -= std::floor(phase);
    const float y = filter.process(*ctx.coefs, x) * level * velocity * gain;
    acc[0] += y;
    acc[1] += y;
    return true;
}

namespace {

// Four floats handled as one value through the compiler's vector extension. Comparing two of them
// yields a VoiceMask whose lanes are -1 for true and 0 for false.
typedef float VoiceLanes __attribute__((vector_size(16)));
typedef std::int32_t VoiceMask __attribute__((vector_size(16)));

// Clears the sign bit of each lane; memcpy reinterprets the bits without breaking the aliasing
// rules.
[[gnu::always_inline]] inline VoiceLanes lanes_abs(VoiceLanes v) noexcept {
    VoiceMask b;
    std::memcpy(&b, &v, sizeof b);
    b &= 0x7fffffff;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Selects per lane. Both a and b are computed for all lanes beforehand, so this cannot be used to
// skip work or avoid a division.
[[gnu::always_inline]] inline VoiceLanes lanes_pick(VoiceMask m, VoiceLanes a,
                                                    VoiceLanes b) noexcept {
    return m ? a : b;
}

// poly_blep lane by lane.
[[gnu::always_inline]] inline VoiceLanes lanes_blep(VoiceLanes p, VoiceLanes d) noexcept {
    const VoiceLanes zero{};
    // Lanes with d = 0, such as unused ones, give infinity or NaN here; `none` replaces their
    // result with 0 at the end.
    const VoiceLanes t = p / d;
    // Runs from -1 at the jump to 0 at p = d, while `fall` climbs from 0 to 1 just before it. For
    // a saw with d = 0.01 and p = 0.005, t is 0.5 and rise is -0.25, so the sample becomes -0.99 +
    // 0.25 = -0.74.
    const VoiceLanes rise = 2.0f * t - t * t - 1.0f;
    const VoiceLanes u = (p - 1.0f) / d;
    const VoiceLanes fall = u * u + 2.0f * u + 1.0f;
    const VoiceMask none = d <= 0.0f;
    const VoiceLanes r = lanes_pick(p < d, rise, lanes_pick(p > 1.0f - d, fall, zero));
    return lanes_pick(none, zero, r);
}

// oscillator lane by lane, all lanes of waveform W (0 sine, 1 saw, 2 square,
// 3 triangle); a sine only where `on` (the other lanes' samples are never
// used). Inlined into a frame loop per waveform, so no call per frame.
template <int W>
[[gnu::always_inline]] inline VoiceLanes lanes_oscillator(VoiceLanes p, VoiceLanes dc,
                                                          VoiceMask on) noexcept {
    if constexpr (W == 1) {
        return 2.0f * p - 1.0f - lanes_blep(p, dc);
    } else if constexpr (W == 2) {
        VoiceLanes q = p + 0.5f;
        q = lanes_pick(q >= 1.0f, q - 1.0f, q);
        const VoiceLanes sq = lanes_pick(p < 0.5f, VoiceLanes{} + 1.0f, VoiceLanes{} - 1.0f);
        return sq + lanes_blep(p, dc) - lanes_blep(q, dc);
    } else if constexpr (W == 3) {
        return 4.0f * lanes_abs(p - 0.5f) - 1.0f;
    } else {
        VoiceLanes r{};
        for (int i = 0; i < 4; ++i)
            if (on[i]) r[i] = std::sin(2.0f * std::numbers::pi_v<float> * p[i]);
        return r;
    }
}

}  // namespace

// Adds up to four voices into out over n frames; k must not exceed 4, the number of lanes. Voice
// state is loaded into lanes, advanced there and written back at the end, while each envelope
// advances in its own voice. alive[i] turns false when voice i ends within these frames.
void SynthVoice::render_group(SynthVoice* const* vs, std::size_t k, const Ctx& ctx, Frame2* out,
                              std::size_t n, bool* alive) noexcept {
    VoiceLanes phase{}, inc{}, dc{}, vel{}, s1{}, s2{};
    bool one_wave = true;
    VoiceMask used{};
    for (std::size_t i = 0; i < k; ++i) {
        used[i] = -1;
        const SynthVoice& v = *vs[i];
        phase[i] = v.phase;
        inc[i] = v.increment;
        dc[i] = std::clamp(v.increment, 0.0f, 0.5f);
        vel[i] = v.velocity;
        s1[i] = v.filter.s1;
        s2[i] = v.filter.s2;
        alive[i] = true;
        one_wave = one_wave && v.waveform == vs[0]->waveform;
    }
    // A phase in [0, 1) plus an increment in [0, 2^22) stays where truncation
    // is the floor, and the phase returns to [0, 1).
    bool whole = true;
    // Covers all four lanes; unused ones are zero and pass. A NaN fails the comparisons and takes
    // the floor path.
    for (std::size_t i = 0; i < 4; ++i)
        whole =
            whole && phase[i] >= 0.0f && phase[i] < 1.0f && inc[i] >= 0.0f && inc[i] < 4194304.0f;
    const SvfCoefs& c = *ctx.coefs;
    const float a1 = c.a1, a2 = c.a2, a3 = c.a3;
    constexpr std::size_t kChunk = 64;
    alignas(16) float levels[4][kChunk];
    // W: the one waveform of every voice, or -1 for voices of several.
    const auto chunks = [&](auto wave) {
        for (std::size_t s = 0; s < n; s += kChunk) {
            const std::size_t m = std::min(kChunk, n - s);
            // Each envelope over the chunk first, up to the frame it ends on.
            VoiceMask ends{};
            bool any = false;
            for (std::size_t i = 0; i < 4; ++i) {
                std::size_t t = 0;
                // A voice that ended in an earlier chunk is not run again; its t stays 0, which
                // keeps its lane off for the whole chunk.
                if (i < k && alive[i]) {
                    t = vs[i]->env.run(levels[i], m);
                    if (t < m) alive[i] = false;
                }
                // The frame loop loads all four lanes of levels, so frames after an ending and
                // lanes without a voice need a defined value.
                for (std::size_t u = t; u < m; ++u)
                    levels[i][u] = 0.0f;
                ends[i] = static_cast<std::int32_t>(t);
                any = any || t > 0;
            }
            // Leaves only the lambda, so the state is still written back to the voices below.
            if (!any) return;
            // Frames below `full` have every voice sounding: no lane to hold back.
            std::int32_t full = static_cast<std::int32_t>(m), most = 0;
            // Looks at used lanes only, since the zero end of an empty lane would pull full down
            // to 0. With ends of 64, 10 and 64, frames 0 to 9 run unmasked and 10 to 63 masked.
            for (std::size_t i = 0; i < k; ++i) {
                full = std::min(full, ends[i]);
                most = std::max(most, ends[i]);
            }
            const auto frame = [&](std::size_t t, auto masked) {
                constexpr int W = decltype(wave)::value;
                constexpr bool kMasked = decltype(masked)::value;
                VoiceMask on = used;
                if constexpr (kMasked) on = static_cast<std::int32_t>(t) < ends;
                const VoiceLanes level{levels[0][t], levels[1][t], levels[2][t], levels[3][t]};
                VoiceLanes x;
                if constexpr (W >= 0) {
                    x = lanes_oscillator<W>(phase, dc, on);
                } else {
                    // Mixed waveforms go through the scalar oscillator, which clamps the increment
                    // itself; that is why inc is passed and not dc.
                    for (std::size_t i = 0; i < 4; ++i)
                        x[i] = i < k ? oscillator(vs[i]->waveform, phase[i], inc[i]) : 0.0f;
                }
                VoiceLanes next = phase + inc;
                if (whole) {
                    next -= __builtin_convertvector(__builtin_convertvector(next, VoiceMask),
                                                    VoiceLanes);
                } else {
                    for (std::size_t i = 0; i < 4; ++i)
                        next[i] -= std::floor(next[i]);
                }
                // One filter step for all lanes: t2 is the output, and each new state is twice the
                // midpoint value minus the old state. Both states must be computed from the old s1
                // and s2 before either is stored.
                const VoiceLanes t3 = x - s2;
                const VoiceLanes t1 = a1 * s1 + a2 * t3;
                const VoiceLanes t2 = s2 + a2 * s1 + a3 * t3;
                VoiceLanes n1 = 2.0f * t1 - s1;
                VoiceLanes n2 = 2.0f * t2 - s2;
                // Flushes tiny states to zero, so a fading filter does not sink into subnormal
                // floats, which many processors handle slowly.
                n1 = lanes_pick(lanes_abs(n1) < 1e-20f, VoiceLanes{}, n1);
                n2 = lanes_pick(lanes_abs(n2) < 1e-20f, VoiceLanes{}, n2);
                // The factor 1.0f stands where render() multiplies by its gain argument; this
                // function takes none.
                const VoiceLanes y = t2 * level * vel * 1.0f;
                Frame2& o = out[s + t];
                if constexpr (kMasked) {
                    // Ended voices keep the phase and filter state of their last sounding frame.
                    phase = lanes_pick(on, next, phase);
                    s1 = lanes_pick(on, n1, s1);
                    s2 = lanes_pick(on, n2, s2);
                    for (std::size_t i = 0; i < k; ++i) {
                        if (!on[i]) continue;
                        o[0] += y[i];
                        o[1] += y[i];
                    }
                } else {
                    // Lanes past k carry values nobody reads.
                    phase = next;
                    s1 = n1;
                    s2 = n2;
                    for (std::size_t i = 0; i < k; ++i) {
                        o[0] += y[i];
                        o[1] += y[i];
                    }
                }
            };
            for (std::int32_t t = 0; t < full; ++t)
                frame(static_cast<std::size_t>(t), std::false_type{});
            for (std::int32_t t = full; t < most; ++t)
                frame(static_cast<std::size_t>(t), std::true_type{});
        }
    };
    // Has to come before the switch, which reads vs[0].
    if (k == 0) return;
    if (!one_wave) {
        // Passing the waveform as a type gives each one its own compiled frame loop, with no
        // branch on it per frame.
        chunks(std::integral_constant<int, -1>{});
    } else {
        switch (vs[0]->waveform) {
            case 1:
                chunks(std::integral_constant<int, 1>{});
                break;
            case 2:
                chunks(std::integral_constant<int, 2>{});
                break;
            case 3:
                chunks(std::integral_constant<int, 3>{});
                break;
            default:
                chunks(std::integral_constant<int, 0>{});
                break;
        }
    }
    for (std::size_t i = 0; i < k; ++i) {
        SynthVoice& v = *vs[i];
        v.phase = phase[i];
        v.filter.s1 = s1[i];
        v.filter.s2 = s2[i];
    }
}

// ---- sampler -----------------------------------------------------------------

bool SamplerVoice::start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t) noexcept {
    // Every failure returns before a field is changed, so a refused start leaves the voice as it
    // was.
    if (p.map == nullptr) return false;
    const SampleZone* zone = nullptr;
    for (const SampleZone& z : p.map->zones) {
        // Both bounds are inclusive and the first match wins, so the order of zones decides where
        // they overlap.
        if (z.lo <= pitch && pitch <= z.hi) {
            zone = &z;
            break;
        }
    }
    if (zone == nullptr || !zone->audio) return false;
    // A plain pointer that shares no ownership: the sample must outlive the voice's use of it.
    audio = zone->audio.get();
    position = 0.0;
    // Source frames per output frame: pitch 72 on a zone with root 60 plays at 2.0, an octave up.
    // The sample rate argument is not used.
    ratio = std::exp2(
        (static_cast<double>(pitch) - static_cast<double>(zone->root) + p.pitch_offset) / 12.0);
    tail_fade = p.tail_fade;
    zone_gain = zone->gain;
    velocity = std::clamp(vel, 0.0f, 1.0f);
    env.start(p.env);
    return true;
}

bool SamplerVoice::render(const Ctx&, float gain, Frame2& acc) noexcept {
    float level;
    if (!env.next(level)) return false;
    const auto& fr = audio->frames;
    const auto n = static_cast<double>(fr.size());
    if (fr.empty() || !(position < n)) return false;
    const auto i = static_cast<std::int64_t>(position);
    const float f = static_cast<float>(position - static_cast<double>(i));
    const std::int64_t last = static_cast<std::int64_t>(fr.size()) - 1;
    auto at = [&](std::int64_t j) -> const Frame2& {
        // Neighbours outside the sample repeat its first or last frame, so the interpolation needs
        // no special case at either end.
        return fr[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, last))];
    };
    const Frame2& xm = at(i - 1);
    const Frame2& x0 = at(i);
    const Frame2& x1 = at(i + 1);
    const Frame2& x2 = at(i + 2);
    const double left = n - position;
    // Fades over the last tail_fade source frames: with 100 set and 25 left the factor is 0.25. A
    // fade of 0 is never divided by, because left is above 0 here.
    const float tail = left < tail_fade ? static_cast<float>(left / tail_fade) : 1.0f;
    const float g = level * velocity * zone_gain * tail * gain;
    for (int c = 0; c < 2; ++c) {
        // Cubic through four frames, giving x0 at f = 0 and approaching x1 as f nears 1, with
        // slopes taken from the neighbours on either side.
        const float c1 = (x1[c] - xm[c]) * 0.5f;
        const float c2 = xm[c] - 2.5f * x0[c] + 2.0f * x1[c] - 0.5f * x2[c];
        const float c3 = (x2[c] - xm[c]) * 0.5f + 1.5f * (x0[c] - x1[c]);
        acc[c] += (x0[c] + f * (c1 + f * (c2 + f * c3))) * g;
    }
    position += ratio;
    // False here still comes with a frame already added to acc, unlike the early returns above.
    return position < n;
}

// ---- drums -------------------------------------------------------------------

DrumKit::DrumKit(std::vector<std::optional<DrumPad>> p, std::uint8_t base)
    : pads(std::move(p)), base_note(base) {
    // Exactly kPads slots: surplus pads are dropped and missing ones become empty, which start()
    // refuses to play.
    pads.resize(kPads);
}

bool DrumVoice::start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t) noexcept {
    // Rejecting lower notes first keeps the subtraction from going negative and wrapping to a huge
    // index. With base_note 36, pitch 38 is pad 2.
    if (p.kit == nullptr || pitch < p.kit->base_note) return false;
    const std::size_t pad = pitch - p.kit->base_note;
    if (pad >= DrumKit::kPads || pad >= p.kit->pads.size()) return false;
    const auto& slot = p.kit->pads[pad];
    if (!slot || !slot->audio || slot->audio->frames.empty()) return false;
    const float pan = std::clamp(slot->pan, -1.0f, 1.0f);
    float lp = 1.0f, rp = 1.0f;
    // Only the side away from the pan is lowered: at 0.5 the left gain is about 0.707 and the
    // right stays 1, and in the centre both are 1.
    if (pan > 0.0f) lp = std::cos(pan * std::numbers::pi_v<float> / 2.0f);
    if (pan < 0.0f) rp = std::cos(-pan * std::numbers::pi_v<float> / 2.0f);
    const float v = std::clamp(vel, 0.0f, 1.0f);
    audio = slot->audio.get();
    // Pan, velocity and pad gain are fixed at the start, so later edits to the pad do not reach a
    // sounding voice.
    left = lp * v * slot->gain;
    right = rp * v * slot->gain;
    position = 0;
    tail_fade = p.tail_fade;
    playing = true;
    return true;
}

bool DrumVoice::render(const Ctx&, float gain, Frame2& acc) noexcept {
    if (!playing) return false;
    const auto& fr = audio->frames;
    if (position >= fr.size()) {
        playing = false;
        return false;
    }
    const double left_frames = static_cast<double>(fr.size() - position);
    // With tail_fade 4 the last three frames get 0.75, 0.5 and 0.25. At least one frame is left
    // here, so the fade does not reach zero.
    const float tail = left_frames < tail_fade ? static_cast<float>(left_frames / tail_fade) : 1.0f;
    const Frame2& s = fr[position];
    acc[0] += s[0] * left * tail * gain;
    acc[1] += s[1] * right * tail * gain;
    // Ends on the call that mixes the last frame, so false does not mean that nothing was added.
    if (++position >= fr.size()) {
        playing = false;
        return false;
    }
    return true;
}

// The share of the sample still to be played, regardless of loudness: 250 frames into 1000 gives
// 0.75, and a stopped voice gives 0.
float DrumVoice::steal_level() const noexcept {
    if (!playing || audio == nullptr || audio->frames.empty()) return 0.0f;
    const double n = static_cast<double>(audio->frames.size());
    return static_cast<float>(std::clamp((n - static_cast<double>(position)) / n, 0.0, 1.0));
}

}  // namespace velkor::render
