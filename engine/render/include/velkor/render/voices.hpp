#pragma once
// Voices of the built-in instruments and the pool that allocates and steals
// them. Everything here runs on the audio thread: the pool's voices are sized
// at construction and nothing allocates per note or per frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include "velkor/render/audio_buf.hpp"
#include "velkor/render/baked_notes.hpp"

namespace velkor::render {

// A smoother of {current, step}: moves toward the target by one step per frame
// and snaps when within a step.
struct Ramp {
    float current = 0.0f;
    float step = 1.0f;
    float next(float target) noexcept {
        const float d = target - current;
        if (std::fabs(d) <= step)
            current = target;
        else
            current += d > 0 ? step : -step;
        return current;
    }
};

// ---- envelope --------------------------------------------------------------

enum class EnvStage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct EnvTimes {
    std::uint32_t attack = 1, decay = 1, release = 1;  // frames, at least 1
    float sustain = 1.0f;                              // 0..1
};

struct Envelope {
    EnvTimes times;
    EnvStage stage = EnvStage::Idle;
    std::uint32_t counter = 0;
    float level = 0.0f;
    float release_start = 0.0f;

    void start(const EnvTimes& t) noexcept {
        times = t;
        stage = EnvStage::Attack;
        counter = 0;
        level = 0.0f;
    }
    // Enters release from the current level (no-op when idle or releasing).
    void release() noexcept {
        if (stage == EnvStage::Attack || stage == EnvStage::Decay || stage == EnvStage::Sustain) {
            release_start = level;
            stage = EnvStage::Release;
            counter = 0;
        }
    }
    [[nodiscard]] bool releasing() const noexcept { return stage == EnvStage::Release; }
    // The level for this frame; false once the envelope has ended.
    bool next(float& out) noexcept;
    // Up to n levels of next() into out, a stage's stretch at a time; fewer
    // than n once the envelope has ended, which leaves the state next() would.
    std::size_t run(float* out, std::size_t n) noexcept;
};

// Inline: every voice calls it once a frame.
inline bool Envelope::next(float& out) noexcept {
    switch (stage) {
        case EnvStage::Idle:
            out = 0.0f;
            return false;
        case EnvStage::Attack: {
            const float t = static_cast<float>(counter) / static_cast<float>(times.attack);
            level = t * (2.0f - t);
            if (++counter >= times.attack) {
                stage = EnvStage::Decay;
                counter = 0;
            }
            break;
        }
        case EnvStage::Decay: {
            const float t = static_cast<float>(counter) / static_cast<float>(times.decay);
            const float u = 1.0f - t;
            level = times.sustain + u * u * (1.0f - times.sustain);
            if (++counter >= times.decay) {
                stage = EnvStage::Sustain;
                counter = 0;
            }
            break;
        }
        case EnvStage::Sustain:
            level = times.sustain;
            if (times.sustain <= 0.0f) {
                stage = EnvStage::Idle;
                out = 0.0f;
                return false;
            }
            break;
        case EnvStage::Release: {
            if (counter >= times.release) {
                stage = EnvStage::Idle;
                level = 0.0f;
                out = 0.0f;
                return false;
            }
            const float t = static_cast<float>(counter) / static_cast<float>(times.release);
            const float u = 1.0f - t;
            level = u * u * release_start;
            ++counter;
            break;
        }
    }
    out = level;
    return true;
}

// ---- oscillator and filter -------------------------------------------------

// PolyBLEP correction at phase p for a phase increment d (d in [0, 0.5]).
[[nodiscard]] inline float poly_blep(float p, float d) noexcept {
    if (d <= 0.0f) return 0.0f;
    if (p < d) {
        const float t = p / d;
        return 2.0f * t - t * t - 1.0f;
    }
    if (p > 1.0f - d) {
        const float u = (p - 1.0f) / d;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// One oscillator sample: 0 sine, 1 saw, 2 square, 3 triangle.
[[nodiscard]] float oscillator(std::uint8_t waveform, float phase, float increment) noexcept;

// Trapezoidal state-variable low-pass coefficients.
struct SvfCoefs {
    float a1 = 0, a2 = 0, a3 = 0;
    float cutoff = -1, resonance = -1;  // what they were made for
    std::uint32_t sr = 0;
    void update(float cutoff_hz, float res, std::uint32_t sample_rate) noexcept;
};

struct SvfState {
    float s1 = 0, s2 = 0;
    float process(const SvfCoefs& c, float x) noexcept {
        const float t3 = x - s2;
        const float t1 = c.a1 * s1 + c.a2 * t3;
        const float t2 = s2 + c.a2 * s1 + c.a3 * t3;
        s1 = 2.0f * t1 - s1;
        s2 = 2.0f * t2 - s2;
        if (std::fabs(s1) < 1e-20f) s1 = 0.0f;
        if (std::fabs(s2) < 1e-20f) s2 = 0.0f;
        return t2;
    }
};

// ---- voice kinds -------------------------------------------------------------

struct SynthNoteParams {
    EnvTimes env;
    float pitch_offset = 0.0f;  // semitones
    std::uint8_t waveform = 0;
};

struct SynthFrameCtx {
    const SvfCoefs* coefs;
};

struct SynthVoice {
    using Params = SynthNoteParams;
    using Ctx = SynthFrameCtx;
    float phase = 0, increment = 0, velocity = 0;
    std::uint8_t waveform = 0;
    Envelope env;
    SvfState filter;

    bool start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t sr) noexcept;
    void start_released() noexcept {  // silent: release from level 0
        env.release_start = 0.0f;
        env.level = 0.0f;
        env.stage = EnvStage::Release;
        env.counter = 0;
    }
    bool render(const Ctx& ctx, float gain, Frame2& acc) noexcept;
    // render(ctx, 1, out[t]) for up to four voices side by side over n frames,
    // the voices adding into each frame in their order; `alive[i]` ends false
    // for a voice whose envelope ended (it adds nothing from that frame on).
    static void render_group(SynthVoice* const* voices, std::size_t count, const Ctx& ctx,
                             Frame2* out, std::size_t n, bool* alive) noexcept;
    void release() noexcept { env.release(); }
    [[nodiscard]] bool releasing() const noexcept { return env.releasing(); }
    [[nodiscard]] bool has_envelope_release() const noexcept { return true; }
    [[nodiscard]] float steal_level() const noexcept { return env.level; }
};

struct SampleZone {
    std::shared_ptr<const AudioBuf> audio;
    float gain = 1.0f;
    std::uint8_t root = 60, lo = 0, hi = 127;
};

struct SampleMap {
    std::vector<SampleZone> zones;  // in the order the compiler gives them
};

struct SamplerNoteParams {
    const SampleMap* map = nullptr;
    EnvTimes env;
    double tail_fade = 240.0;   // end-of-sample fade, frames
    double pitch_offset = 0.0;  // semitones
};

struct SamplerVoice {
    using Params = SamplerNoteParams;
    struct Ctx {};
    const AudioBuf* audio = nullptr;
    double position = 0.0, ratio = 1.0, tail_fade = 240.0;
    float zone_gain = 1.0f, velocity = 0.0f;
    Envelope env;

    bool start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t sr) noexcept;
    void start_released() noexcept {
        env.release_start = 0.0f;
        env.level = 0.0f;
        env.stage = EnvStage::Release;
        env.counter = 0;
    }
    bool render(const Ctx& ctx, float gain, Frame2& acc) noexcept;
    void release() noexcept { env.release(); }
    [[nodiscard]] bool releasing() const noexcept { return env.releasing(); }
    [[nodiscard]] bool has_envelope_release() const noexcept { return true; }
    [[nodiscard]] float steal_level() const noexcept { return env.level; }
};

struct DrumPad {
    std::shared_ptr<const AudioBuf> audio;
    float gain = 1.0f;  // linear
    float pan = 0.0f;   // -1..1
};

struct DrumKit {
    static constexpr std::size_t kPads = 16;
    DrumKit(std::vector<std::optional<DrumPad>> pads, std::uint8_t base_note);
    std::vector<std::optional<DrumPad>> pads;  // exactly 16
    std::uint8_t base_note = 36;
};

struct DrumNoteParams {
    const DrumKit* kit = nullptr;
    double tail_fade = 240.0;
};

struct DrumVoice {
    using Params = DrumNoteParams;
    struct Ctx {};
    const AudioBuf* audio = nullptr;
    std::uint64_t position = 0;
    float left = 0, right = 0;
    double tail_fade = 240.0;
    bool playing = false;

    bool start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t sr) noexcept;
    void start_released() noexcept {}  // one-shot: a released hit still plays
    bool render(const Ctx& ctx, float gain, Frame2& acc) noexcept;
    void release() noexcept {}
    [[nodiscard]] bool releasing() const noexcept { return false; }
    [[nodiscard]] bool has_envelope_release() const noexcept { return false; }
    [[nodiscard]] float steal_level() const noexcept;
};

// ---- pool --------------------------------------------------------------------

enum class QueueState : std::uint8_t { Waiting = 0, ReleasedWhileWaiting = 1, None = 2 };

template <class D>
struct Voice {
    D dsp{};
    std::uint64_t age = 0;
    NoteKey key = 0;
    bool active = false;
    bool inherited_audio = false;  // audio owned by a predecessor instance
    std::uint32_t steal_countdown = 0;
    float steal_gain = 1.0f;
    struct Queued {
        float velocity = 0;
        NoteKey key = 0;
        std::uint8_t pitch = 0;
        QueueState state = QueueState::None;
        typename D::Params params{};
    } queued;

    [[nodiscard]] bool is_free() const noexcept {
        return !active && queued.state == QueueState::None;
    }
};

template <class D>
class VoicePool {
  public:
    using Params = typename D::Params;

    VoicePool(std::uint32_t voices, std::uint32_t sample_rate, std::uint32_t steal_fade)
        : voices_(std::max<std::uint32_t>(voices, 1)),
          sr_(sample_rate),
          fade_(std::max<std::uint32_t>(steal_fade, 1)) {}

    void note_on(std::uint8_t pitch, NoteKey key, const Params& p, float velocity) noexcept {
        for (auto& v : voices_) {
            if (v.active && v.key == key) return queue(v, pitch, key, p, velocity);
        }
        for (auto& v : voices_) {
            if (v.is_free()) {
                start_on(v, pitch, key, p, velocity);
                return;
            }
        }
        Voice<D>* best = &voices_[0];
        auto best_rank = rank(*best);
        for (std::size_t i = 1; i < voices_.size(); ++i) {
            auto r = rank(voices_[i]);
            if (r < best_rank) {
                best = &voices_[i];
                best_rank = r;
            }
        }
        queue(*best, pitch, key, p, velocity);
    }

    // Synth and sampler note-off: releases the first voice waiting with or
    // sounding this key.
    void release_key(NoteKey key) noexcept {
        for (auto& v : voices_) {
            if (v.queued.state == QueueState::Waiting && v.queued.key == key) {
                v.queued.state = QueueState::ReleasedWhileWaiting;
                return;
            }
            if (v.active && v.key == key) {
                v.dsp.release();
                return;
            }
        }
    }

    // Drum note-off: only a waiting queued note is marked; sounding hits play on.
    void mark_queued_released(NoteKey key) noexcept {
        for (auto& v : voices_) {
            if (v.queued.state == QueueState::Waiting && v.queued.key == key) {
                v.queued.state = QueueState::ReleasedWhileWaiting;
                return;
            }
        }
    }

    void all_notes_off() noexcept {
        for (auto& v : voices_) {
            if (v.active) v.dsp.release();
            if (v.queued.state == QueueState::Waiting)
                v.queued.state = QueueState::ReleasedWhileWaiting;
        }
    }

    // The sum of all voices for one frame. Voices past the last busy one are
    // free and add nothing, so they are not visited.
    Frame2 render(const typename D::Ctx& ctx) noexcept {
        Frame2 acc{0.0f, 0.0f};
        const std::size_t end = std::min(busy_end_, voices_.size());
        for (std::size_t i = 0; i < end; ++i) {
            auto& v = voices_[i];
            if (v.steal_countdown > 0) {
                v.steal_gain = static_cast<float>(v.steal_countdown) / static_cast<float>(fade_);
                if (v.active && !v.dsp.render(ctx, v.steal_gain, acc)) v.active = false;
                if (--v.steal_countdown == 0) start_queued(v);
            } else if (v.active) {
                if (!v.dsp.render(ctx, 1.0f, acc)) v.active = false;
            }
        }
        while (busy_end_ > 0 && idle(voices_[busy_end_ - 1]))
            --busy_end_;
        return acc;
    }

    // n consecutive frames of render() into out. Without a steal under way the
    // voices go one after another over all n frames, each adding into every
    // frame's sum in the same voice order as render() does.
    void render_span(const typename D::Ctx& ctx, Frame2* out, std::size_t n) noexcept {
        const std::size_t end = std::min(busy_end_, voices_.size());
        for (std::size_t i = 0; i < end; ++i) {
            // Steals start voices and stamp ages in frame order.
            if (voices_[i].steal_countdown > 0) {
                for (std::size_t t = 0; t < n; ++t)
                    out[t] = render(ctx);
                return;
            }
        }
        for (std::size_t t = 0; t < n; ++t)
            out[t] = {0.0f, 0.0f};
        if constexpr (requires(D* const* g, bool* a) { D::render_group(g, 4, ctx, out, n, a); }) {
            for (std::size_t i = 0; i < end;) {
                Voice<D>* group[4];
                D* dsp[4];
                std::size_t k = 0;
                for (; i < end && k < 4; ++i)
                    if (voices_[i].active) {
                        group[k] = &voices_[i];
                        dsp[k++] = &voices_[i].dsp;
                    }
                bool alive[4];
                if (k > 0) D::render_group(dsp, k, ctx, out, n, alive);
                for (std::size_t g = 0; g < k; ++g)
                    if (!alive[g]) group[g]->active = false;
            }
        } else {
            for (std::size_t i = 0; i < end; ++i) {
                auto& v = voices_[i];
                if (!v.active) continue;
                for (std::size_t t = 0; t < n; ++t) {
                    if (!v.dsp.render(ctx, 1.0f, out[t])) {
                        v.active = false;
                        break;
                    }
                }
            }
        }
        while (busy_end_ > 0 && idle(voices_[busy_end_ - 1]))
            --busy_end_;
    }

    // Whoever changes voices from outside may make any of them busy.
    [[nodiscard]] std::vector<Voice<D>>& voices() noexcept {
        busy_end_ = voices_.size();
        return voices_;
    }
    [[nodiscard]] const std::vector<Voice<D>>& voices() const noexcept { return voices_; }
    [[nodiscard]] std::uint64_t steals() const noexcept { return steals_; }
    [[nodiscard]] std::uint64_t failed() const noexcept { return failed_; }
    [[nodiscard]] std::uint64_t next_age() const noexcept { return age_; }
    [[nodiscard]] std::uint32_t steal_fade() const noexcept { return fade_; }
    [[nodiscard]] std::uint32_t sample_rate() const noexcept { return sr_; }
    [[nodiscard]] std::size_t active_count() const noexcept {
        return static_cast<std::size_t>(std::count_if(voices_.begin(), voices_.end(),
                                                      [](const Voice<D>& v) { return v.active; }));
    }

    // Hand-over: exchanges the voice storage with another pool of the same size
    // (a pointer swap) and continues its age stamps. False when sizes differ.
    bool swap_voices(VoicePool& other) noexcept {
        if (other.voices_.size() != voices_.size()) return false;
        voices_.swap(other.voices_);
        busy_end_ = voices_.size();
        other.busy_end_ = other.voices_.size();
        age_ = std::max(age_, other.age_);
        return true;
    }

  private:
    // Lower sorts first: (rank, level, age).
    std::tuple<int, float, std::uint64_t> rank(const Voice<D>& v) const noexcept {
        int r;
        if (v.queued.state != QueueState::None)
            r = 2;
        else if (v.dsp.has_envelope_release())
            r = v.dsp.releasing() ? 0 : 1;
        else
            r = 1;
        return {r, v.dsp.steal_level(), v.age};
    }

    static bool idle(const Voice<D>& v) noexcept {
        return !v.active && v.steal_countdown == 0 && v.queued.state == QueueState::None;
    }
    void mark_busy(const Voice<D>& v) noexcept {
        busy_end_ = std::max(busy_end_, static_cast<std::size_t>(&v - voices_.data()) + 1);
    }

    void queue(Voice<D>& v, std::uint8_t pitch, NoteKey key, const Params& p, float vel) noexcept {
        mark_busy(v);
        v.queued.velocity = vel;
        v.queued.key = key;
        v.queued.pitch = pitch;
        v.queued.state = QueueState::Waiting;
        v.queued.params = p;
        v.steal_countdown = fade_;
        v.steal_gain = 1.0f;
        ++steals_;
    }

    bool start_on(Voice<D>& v, std::uint8_t pitch, NoteKey key, const Params& p,
                  float vel) noexcept {
        mark_busy(v);
        v.dsp = D{};
        v.active = false;
        if (!v.dsp.start(pitch, p, vel, sr_)) {
            ++failed_;
            return false;
        }
        v.age = age_++;
        v.key = key;
        v.active = true;
        v.inherited_audio = false;
        v.steal_countdown = 0;
        v.steal_gain = 1.0f;
        return true;
    }

    void start_queued(Voice<D>& v) noexcept {
        const auto q = v.queued;
        v.queued.state = QueueState::None;
        if (start_on(v, q.pitch, q.key, q.params, q.velocity) &&
            q.state == QueueState::ReleasedWhileWaiting)
            v.dsp.start_released();
    }

    std::vector<Voice<D>> voices_;
    std::uint64_t age_ = 1;
    std::uint64_t steals_ = 0;
    std::uint64_t failed_ = 0;
    std::uint32_t sr_;
    std::uint32_t fade_;
    std::size_t busy_end_ = 0;  // one past the last voice that may be busy
};

}  // namespace velkor::render
