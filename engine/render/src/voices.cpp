#include "velkor/render/voices.hpp"

namespace velkor::render {

bool Envelope::next(float& out) noexcept {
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

float oscillator(std::uint8_t waveform, float p, float d) noexcept {
    const float dc = std::clamp(d, 0.0f, 0.5f);
    switch (waveform) {
        case 1:
            return 2.0f * p - 1.0f - poly_blep(p, dc);
        case 2: {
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
    if (cutoff_hz == cutoff && res == resonance && sample_rate == sr) return;
    cutoff = cutoff_hz;
    resonance = res;
    sr = sample_rate;
    const float fs = static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
    const float fc = std::clamp(cutoff_hz, 20.0f, 0.45f * fs);
    const float g = std::tan(std::numbers::pi_v<float> * fc / fs);
    const float k = std::max(2.0f - 1.95f * std::clamp(res, 0.0f, 1.0f), 0.05f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// ---- synth -------------------------------------------------------------------

bool SynthVoice::start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t sr) noexcept {
    const double fs = sr < 2 ? 1.0 : static_cast<double>(sr);
    increment = static_cast<float>(
        440.0 * std::exp2((static_cast<double>(pitch) + p.pitch_offset - 69.0) / 12.0) / fs);
    velocity = std::clamp(vel, 0.0f, 1.0f);
    waveform = p.waveform;
    phase = 0.0f;
    filter = {};
    env.start(p.env);
    return true;
}

bool SynthVoice::render(const Ctx& ctx, float gain, Frame2& acc) noexcept {
    float level;
    if (!env.next(level)) return false;
    const float x = oscillator(waveform, phase, increment);
    phase += increment;
    phase -= std::floor(phase);
    const float y = filter.process(*ctx.coefs, x) * level * velocity * gain;
    acc[0] += y;
    acc[1] += y;
    return true;
}

// ---- sampler -----------------------------------------------------------------

bool SamplerVoice::start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t) noexcept {
    if (p.map == nullptr) return false;
    const SampleZone* zone = nullptr;
    for (const SampleZone& z : p.map->zones) {
        if (z.lo <= pitch && pitch <= z.hi) {
            zone = &z;
            break;
        }
    }
    if (zone == nullptr || !zone->audio) return false;
    audio = zone->audio.get();
    position = 0.0;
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
        return fr[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, last))];
    };
    const Frame2& xm = at(i - 1);
    const Frame2& x0 = at(i);
    const Frame2& x1 = at(i + 1);
    const Frame2& x2 = at(i + 2);
    const double left = n - position;
    const float tail = left < tail_fade ? static_cast<float>(left / tail_fade) : 1.0f;
    const float g = level * velocity * zone_gain * tail * gain;
    for (int c = 0; c < 2; ++c) {
        const float c1 = (x1[c] - xm[c]) * 0.5f;
        const float c2 = xm[c] - 2.5f * x0[c] + 2.0f * x1[c] - 0.5f * x2[c];
        const float c3 = (x2[c] - xm[c]) * 0.5f + 1.5f * (x0[c] - x1[c]);
        acc[c] += (x0[c] + f * (c1 + f * (c2 + f * c3))) * g;
    }
    position += ratio;
    return position < n;
}

// ---- drums -------------------------------------------------------------------

DrumKit::DrumKit(std::vector<std::optional<DrumPad>> p, std::uint8_t base)
    : pads(std::move(p)), base_note(base) {
    pads.resize(kPads);
}

bool DrumVoice::start(std::uint8_t pitch, const Params& p, float vel, std::uint32_t) noexcept {
    if (p.kit == nullptr || pitch < p.kit->base_note) return false;
    const std::size_t pad = pitch - p.kit->base_note;
    if (pad >= DrumKit::kPads || pad >= p.kit->pads.size()) return false;
    const auto& slot = p.kit->pads[pad];
    if (!slot || !slot->audio || slot->audio->frames.empty()) return false;
    const float pan = std::clamp(slot->pan, -1.0f, 1.0f);
    float lp = 1.0f, rp = 1.0f;
    if (pan > 0.0f) lp = std::cos(pan * std::numbers::pi_v<float> / 2.0f);
    if (pan < 0.0f) rp = std::cos(-pan * std::numbers::pi_v<float> / 2.0f);
    const float v = std::clamp(vel, 0.0f, 1.0f);
    audio = slot->audio.get();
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
    const float tail = left_frames < tail_fade ? static_cast<float>(left_frames / tail_fade) : 1.0f;
    const Frame2& s = fr[position];
    acc[0] += s[0] * left * tail * gain;
    acc[1] += s[1] * right * tail * gain;
    if (++position >= fr.size()) {
        playing = false;
        return false;
    }
    return true;
}

float DrumVoice::steal_level() const noexcept {
    if (!playing || audio == nullptr || audio->frames.empty()) return 0.0f;
    const double n = static_cast<double>(audio->frames.size());
    return static_cast<float>(std::clamp((n - static_cast<double>(position)) / n, 0.0, 1.0));
}

}  // namespace velkor::render
