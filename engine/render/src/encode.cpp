/*
 * Brings a finished stereo buffer to a loudness target and writes a WAV file while its frames are
 * still being made. normalize_to_target measures the buffer and passes the figure to
 * normalize_measured, which gains the samples in place, measures again, corrects once if needed,
 * clips at full scale and fills the report. WavI24Follower runs the writer behind the producer:
 * advance releases frames to it, and result waits for it to end and gives its outcome.
 */
#include "velkor/render/encode.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/render/loudness.hpp"

namespace velkor::render {

// ---- loudness targets ----

LoudnessTarget loudness_target_from_wire(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The text is trimmed and lowercased by now, so " Club\n" matches. Anything unknown, empty
    // text included, becomes None without an error.
    if (lower == "streaming" || lower == "stream") return LoudnessTarget::Streaming;
    if (lower == "club") return LoudnessTarget::Club;
    if (lower == "broadcast") return LoudnessTarget::Broadcast;
    return LoudnessTarget::None;
}

// The inverse of the parser for every target, though "stream" comes back as "streaming".
std::string_view loudness_target_wire(LoudnessTarget target) {
    switch (target) {
        case LoudnessTarget::Streaming:
            return "streaming";
        case LoudnessTarget::Club:
            return "club";
        case LoudnessTarget::Broadcast:
            return "broadcast";
        case LoudnessTarget::None:
            break;
    }
    return "none";
}

float loudness_target_lufs(LoudnessTarget target) {
    switch (target) {
        case LoudnessTarget::Streaming:
            return -14.0f;
        case LoudnessTarget::Club:
            return -7.0f;
        case LoudnessTarget::Broadcast:
            return -16.0f;
        case LoudnessTarget::None:
            break;
    }
    // None has no level. NaN would spread through any gain worked out from it, so
    // normalize_measured returns before asking.
    return std::numeric_limits<float>::quiet_NaN();
}

namespace {

void apply_gain_db(std::span<Frame2> frames, float db) {
    // 20 dB is a factor of ten in amplitude: +6 dB multiplies by about 1.995.
    const float g = std::pow(10.0f, db / 20.0f);
    for (auto& f : frames) {
        f[0] *= g;
        f[1] *= g;
    }
}

float peak_dbfs(std::span<const Frame2> frames) {
    float peak = 0.0f;
    for (const auto& f : frames)
        peak = std::max({peak, std::fabs(f[0]), std::fabs(f[1])});
    if (peak == 0.0f) return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log10(peak);
}

}  // namespace

LoudnessReport normalize_to_target(std::span<Frame2> frames, std::uint32_t sample_rate,
                                   LoudnessTarget target) {
    return normalize_measured(frames, sample_rate, target, integrated_lufs(frames, sample_rate));
}

LoudnessReport normalize_measured(std::span<Frame2> frames, std::uint32_t sample_rate,
                                  LoudnessTarget target, float before, const GainWatch& watch) {
    LoudnessReport r;
    r.target = target;
    r.before = before;
    // Without a goal or a finite measurement the samples stay as they are, unclipped, and neither
    // watch callback runs.
    if (target == LoudnessTarget::None || !std::isfinite(r.before)) {
        r.gain = 0.0f;
        r.after = r.before;
        r.peak = peak_dbfs(frames);
        return r;
    }
    const float goal = loudness_target_lufs(target);
    // A buffer at -20 LUFS with a goal of -14 gets +6 dB.
    r.gain = goal - r.before;
    // Every gained call is closed by a settled call before the samples change again, so a watcher
    // may read the frames between the two.
    auto gained = [&] {
        if (watch.gained) watch.gained(frames);
    };
    auto settled = [&] {
        if (watch.settled) watch.settled();
    };
    if (r.gain != 0.0f) apply_gain_db(frames, r.gain);
    gained();
    r.after = integrated_lufs(frames, sample_rate);
    // One correction at most: a result of -14.3 against -14 adds 0.3 dB to the gain, while a miss
    // of 0.1 or less is kept.
    if (std::isfinite(r.after) && std::fabs(goal - r.after) > 0.1f) {
        const float more = goal - r.after;
        settled();
        apply_gain_db(frames, more);
        r.gain += more;
        gained();
        r.after = integrated_lufs(frames, sample_rate);
    }
    // The clip below changes samples too, so the watcher is told first.
    settled();
    // Every writer stores at most full scale; clip here so the figures below
    // are those of the file, not of a buffer no file can hold.
    for (auto& f : frames) {
        for (float& s : f) {
            if (s > 1.0f) {
                s = 1.0f;
                ++r.clipped_samples;
            } else if (s < -1.0f) {
                s = -1.0f;
                ++r.clipped_samples;
            }
        }
    }
    if (r.clipped_samples > 0) {
        r.clipped = true;
        r.after = integrated_lufs(frames, sample_rate);
    }
    r.peak = peak_dbfs(frames);
    return r;
}

// ---- writing while the render goes ----

WavI24Follower::WavI24Follower(std::filesystem::path path, std::span<const Frame2> frames,
                               std::uint32_t sample_rate)
    : path_(std::move(path)),
      frames_(frames),
      follower_("velkor-wav-out", [this, sample_rate](FinalFrames& final) {
          // Runs on the follower's thread, or inside finish() when there is none. written_ is read
          // in result() only after finish() has returned.
          written_ = write_wav_i24_as_final(path_, frames_, sample_rate,
                                            [&](std::uint64_t to) { return final.wait_for(to); });
      }) {}

WavI24Follower::~WavI24Follower() = default;

void WavI24Follower::advance(std::uint64_t frames) noexcept {
    follower_.advance(frames);
}

std::expected<void, std::string> WavI24Follower::result() {
    follower_.finish(frames_.size());
    return written_;
}

}  // namespace velkor::render
