/*
 * Mixes the stems into one stereo stream, measures levels and smooths parameter changes.
 * StemMixGraph::read works in blocks: each stem is read, given its gain and pan in staged_,
 * metered and added to the output, and the master gain and meter follow once the sum is complete.
 * Settings and meter readings cross between threads as atomics, so read takes no lock of its own.
 * StemParamRamps moves such atomics towards their targets in small steps, driven by calls to
 * advance.
 */
#include "velkor/stem_sessions/stem_mix_graph.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "velkor/render/fx_common.hpp"

namespace velkor::stem_sessions {

void StemLevelMeter::ingest(const float* stereo, std::int64_t frames) noexcept {
    float peak = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const float l = stereo[2 * i];
        const float r = stereo[2 * i + 1];
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        // Mean of the two channels' mean squares, over the window.
        windowSum_ += 0.5 * (double(l) * l + double(r) * r);
        // A window may span several calls, since sum and count carry over. With one channel at a
        // steady 1 and the other silent, the mean is 0.5 and the RMS about 0.71.
        if (++windowFrames_ == window) {
            latestRMS_.store(static_cast<float>(std::sqrt(windowSum_ / window)),
                             std::memory_order_relaxed);
            windowSum_ = 0;
            windowFrames_ = 0;
        }
    }
    float held = peakHold_.load(std::memory_order_relaxed);
    // take() may reset the peak between the load and the exchange. A failed exchange reloads held,
    // so the comparison runs again and this block's peak isn't lost.
    while (peak > held && !peakHold_.compare_exchange_weak(held, peak, std::memory_order_relaxed)) {
    }
}

// Reading consumes the peak, so each call reports the highest sample since the one before. The RMS
// stays until the next full window replaces it.
StemLevels StemLevelMeter::take() noexcept {
    return {peakHold_.exchange(0, std::memory_order_relaxed),
            latestRMS_.load(std::memory_order_relaxed)};
}

void StemLevelMeter::reset() noexcept {
    peakHold_.store(0, std::memory_order_relaxed);
    latestRMS_.store(0, std::memory_order_relaxed);
}

// At -60 dB or below the stage is closed through its volume and no gain target is given; above
// that the volume is 1 and the gain is capped, so 30 becomes 24.
GainStageTargets gain_stage(double gainDB, bool effectivelyMuted) {
    // `!(x > -60)` is true for NaN as well.
    if (effectivelyMuted || !(gainDB > -60.0)) return {0.0f, std::nullopt};
    return {1.0f, static_cast<float>(std::clamp(gainDB, -96.0, 24.0))};
}

float db_to_linear(float gainDB) noexcept {
    return std::pow(10.0f, gainDB / 20.0f);
}

std::string format_timecode(double seconds) {
    const double s = std::max(seconds, 0.0);
    // Catches NaN and infinity, and keeps the conversion to an integer below within range.
    if (!std::isfinite(s) || s >= double(std::numeric_limits<int>::max()) * 60.0) return "0:00.00";
    const auto whole = static_cast<long long>(s);
    // Cut off, not rounded, so hundredths can't reach 100: 75.5 gives "1:15.50". Minutes run past
    // 59, so 3661 gives "61:01.00".
    const auto hundredths = static_cast<int>((s - double(whole)) * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d.%02d", whole / 60, int(whole % 60), hundredths);
    return text;
}

StemMixGraph::StemMixGraph(std::vector<std::shared_ptr<StemMixInput>> inputs)
    : staged_(static_cast<size_t>(blockFrames) * 2) {
    stems_.reserve(inputs.size());
    std::uint16_t widest = 2;
    for (auto& in : inputs) {
        widest = std::max(widest, in->channels());
        auto stem = std::make_unique<Stem>();
        stem->input = std::move(in);
        stems_.push_back(std::move(stem));
    }
    // Sized here for the widest input, so that read() has no need to allocate.
    input_.resize(static_cast<size_t>(blockFrames) * widest);
}

bool StemMixGraph::ready(std::int64_t frames) const noexcept {
    return std::all_of(stems_.begin(), stems_.end(),
                       [frames](const auto& s) { return s->input->ready(frames); });
}

// Overwrites out and returns the full frame count even when stopped or when an input runs short;
// the gap is silence. While stopped the inputs aren't read, so they keep their place.
std::int64_t StemMixGraph::read(float* out, std::int64_t frames) noexcept {
    frames = std::max<std::int64_t>(frames, 0);
    std::fill(out, out + frames * 2, 0.0f);
    if (!running_.load(std::memory_order_acquire)) return frames;
    // Parameters are read once per block.
    for (std::int64_t done = 0; done < frames; done += blockFrames) {
        const std::int64_t n = std::min(blockFrames, frames - done);
        float* bus = out + done * 2;
        for (auto& stem : stems_) {
            const float volume = stem->volume.load(std::memory_order_relaxed);
            const float gain = volume * db_to_linear(stem->gainDB.load(std::memory_order_relaxed));
            const render::Frame2 pan =
                render::balance_gains(stem->pan.load(std::memory_order_relaxed));
            const std::uint16_t channels = std::max<std::uint16_t>(stem->input->channels(), 1);
            // The count is held to 0..n, so an error value or an excessive one can't lead the loop
            // outside the block.
            const std::int64_t got =
                std::clamp<std::int64_t>(stem->input->read(input_.data(), n), 0, n);
            for (std::int64_t i = 0; i < n; ++i) {
                float l = 0, r = 0;
                if (i < got) {
                    l = input_[size_t(i * channels)];
                    // A mono stem feeds both sides; channels after the second are ignored.
                    r = channels > 1 ? input_[size_t(i * channels + 1)] : l;
                }
                staged_[size_t(2 * i)] = l * gain * pan[0];
                staged_[size_t(2 * i + 1)] = r * gain * pan[1];
            }
            // Measured after gain and pan, so the meter shows what the stem adds to the mix before
            // the master gain.
            stem->level.ingest(staged_.data(), n);
            for (std::int64_t i = 0; i < 2 * n; ++i)
                bus[i] += staged_[size_t(i)];
        }
        const float master = masterVolume_.load(std::memory_order_relaxed) *
                             db_to_linear(masterGainDB_.load(std::memory_order_relaxed));
        for (std::int64_t i = 0; i < 2 * n; ++i)
            bus[i] *= master;
        masterLevel_.ingest(bus, n);
    }
    return frames;
}

}  // namespace velkor::stem_sessions

namespace velkor::stem_sessions {

// Ramps are keyed by the parameter's address, so the atomic has to outlive its ramp.
void StemParamRamps::set(std::atomic<float>& param, float target, bool ramped) {
    auto it = std::find_if(ramps_.begin(), ramps_.end(),
                           [&](const Ramp& r) { return r.param == &param; });
    const float current = param.load(std::memory_order_relaxed);
    if (ramped && std::fabs(target - current) >= minimumChange) {
        // A ramp under way starts over from the value it reached.
        const Ramp ramp{&param, current, target, 0.0};
        if (it != ramps_.end())
            *it = ramp;
        else
            ramps_.push_back(ramp);
        return;
    }
    // A ramp left in place would overwrite the value stored here at the next advance.
    if (it != ramps_.end()) ramps_.erase(it);
    param.store(target, std::memory_order_relaxed);
}

void StemParamRamps::advance(double seconds) {
    for (auto it = ramps_.begin(); it != ramps_.end();) {
        const double elapsed = it->elapsed + seconds;
        // Four steps of 5 ms sum to a hair under 20 ms in binary.
        double t = std::min(elapsed / rampSeconds, 1.0);
        if (t > 1.0 - 1e-9) t = 1.0;
        // The last step stores the target itself, so no interpolation error remains.
        it->param->store(t >= 1.0 ? it->to : it->from + (it->to - it->from) * static_cast<float>(t),
                         std::memory_order_relaxed);
        if (t >= 1.0) {
            it = ramps_.erase(it);
        } else {
            it->elapsed = elapsed;
            ++it;
        }
    }
}

void StemParamRamps::finish() {
    for (const Ramp& r : ramps_)
        r.param->store(r.to, std::memory_order_relaxed);
    ramps_.clear();
}

std::optional<float> StemParamRamps::target(const std::atomic<float>& param) const {
    for (const Ramp& r : ramps_)
        if (r.param == &param) return r.to;
    return std::nullopt;
}

}  // namespace velkor::stem_sessions
