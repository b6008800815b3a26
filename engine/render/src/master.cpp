// The end of every frame (master gain, limiter and its switch fade, true peak
// and master sums, transport advance, click, capture, loudness) and of every
// block (meters and statistics).
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "velkor/render/core.hpp"

namespace velkor::render {

namespace {
// Raw storage for a capture that cannot be handed over. No destructor is run on it, so the
// buffer's memory is not freed on the rendering thread.
alignas(CaptureBuf) thread_local unsigned char g_capture_leak[sizeof(CaptureBuf)];
}

// Restarts the envelope but leaves click_phase_ where it stands. With a level of 2, a plain click
// gets an amplitude of 1.24 and an accent 2.
void RenderCore::start_click(bool accent) noexcept {
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    click_inc_ = two_pi * (accent ? 1600.0f : 800.0f) / sr_f_;
    click_amp_ = (accent ? 1.0f : 0.62f) * std::clamp(seen_.level, 0.0f, 4.0f);
    click_env_ = 1.0f;
    click_dec_ = accent ? dec_accent_ : dec_plain_;
    stats_->metronome_clicks.fetch_add(1, std::memory_order_relaxed);
}

// The true peak is taken here, after the limiter and its fade, because master_end leaves it to the
// caller.
void RenderCore::master_section(float* out, Frame2 m) noexcept {
    m = master_chain(m);
    if (cfg_.metering) m_tp_ = std::max(m_tp_, true_peak_.process_frame(m));
    master_end(out, m);
}

// Expects frame_start to have been done for the first frame; it is called here only for those
// after it. Each path gives the frames to master_out in order.
void RenderCore::master_run(float* out, Frame2* m, std::size_t n) noexcept {
    if (switch_state_ != LimiterSwitch::Idle) {  // the switch acts frame by frame
        for (std::size_t j = 0; j < n; ++j) {
            if (j > 0) frame_start();
            master_section(out + 2 * j, m[j]);
        }
        return;
    }
    // Nothing a frame's start changes reaches the gain, the limiter or the true
    // peak: they take the whole run first.
    master_gain_run(m, n);
    if (!cfg_.click_output && steady_transport(n)) {
        // The frames' starts and transport advances move nothing but the playhead, as for a
        // tail left for the next run.
        for (std::size_t j = 0; j < n; ++j)
            master_out(out + 2 * j, m[j]);
        // A run of one frame skips no frame start, so loop_wrap_ keeps its value then. The
        // playhead moves in one step: from 1000, a run of 64 ends at 1064.
        if (n > 1) loop_wrap_ = false;
        if (playing_) playhead_ += n;
        return;
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (j > 0) frame_start();
        master_end(out + 2 * j, m[j]);
    }
}

// With metering on, n must not exceed kRunFrames, the size of the peak array on the stack. The
// limiter takes the whole run with one ceiling and one release.
void RenderCore::master_gain_run(Frame2* m, std::size_t n) noexcept {
    // The comparison is exact, so a ramp that is merely close to its target still steps once for
    // each frame.
    if (n > 0 && master_.current == master_target_) {
        // On its target the ramp gives the target on every frame.
        const float g = master_.next(master_target_);
        for (std::size_t j = 0; j < n; ++j)
            m[j] = {m[j][0] * g, m[j][1] * g};
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            const float g = master_.next(master_target_);
            m[j] = {m[j][0] * g, m[j][1] * g};
        }
    }
    if (limiter_on_) limiter_.process_run(m, n, ceiling_, release_);
    if (cfg_.metering) {
        float peaks[kRunFrames];
        true_peak_.process_run(m, n, peaks);
        for (std::size_t j = 0; j < n; ++j)
            m_tp_ = std::max(m_tp_, peaks[j]);
    }
}

Frame2 RenderCore::master_chain(Frame2 m) noexcept {
    // 7. Master gain, limiter and the limiter switch.
    const float g = master_.next(master_target_);
    m = {m[0] * g, m[1] * g};
    if (limiter_on_) m = limiter_.process_frame(m, ceiling_, release_);
    // With the counter at 240 the frame is scaled by 239/240, and at 1 by 0. The fade in mirrors
    // this, from 1/240 at 240 up to 1 at 1.
    if (switch_state_ == LimiterSwitch::FadingOut) {
        const float k = static_cast<float>(switch_counter_);
        m = {m[0] * (k - 1.0f) / 240.0f, m[1] * (k - 1.0f) / 240.0f};
        if (switch_counter_ <= 1) {
            // The limiter is switched and reset on the frame scaled to 0, so the change falls in
            // silence. This frame has already been through the old setting; the new one starts
            // with the next.
            limiter_on_ = switch_target_;
            limiter_.reset();
            switch_state_ = LimiterSwitch::FadingIn;
            switch_counter_ = kLimiterSwitchFrames;
        } else {
            --switch_counter_;
        }
    } else if (switch_state_ == LimiterSwitch::FadingIn) {
        const float k = static_cast<float>(switch_counter_);
        m = {m[0] * (241.0f - k) / 240.0f, m[1] * (241.0f - k) / 240.0f};
        if (switch_counter_ <= 1)
            switch_state_ = LimiterSwitch::Idle;
        else
            --switch_counter_;
    }
    return m;
}

void RenderCore::master_end(float* out, const Frame2& m) noexcept {
    // Read before the transport moves, so that the beat test uses this frame's own position.
    const std::uint64_t frame = playhead_;
    const bool was_playing = advance_transport();
    master_out(out, m);
    // 11. Metronome and count-in (after the output, which the click adds to).
    if (cfg_.click_output) {
        if (was_playing) {
            // A position other than the one after the last played frame, such as a jump from 99
            // back to 0, makes the clock find its beat anew.
            if (!clock_.synced || frame != clock_.expected_frame) clock_.resync(frame);
            clock_.expected_frame = frame + 1;
            if (frame == clock_.next_beat_frame) {
                const std::uint64_t b = clock_.beat_index;
                if (clock_.beat_index != std::numeric_limits<std::uint64_t>::max())
                    ++clock_.beat_index;
                // Beats are 960 ticks apart: with an anchor of 0 and b of 3 the next beat is at
                // tick 3840. The sum is done in 128 bits because it could overflow 64, then
                // capped.
                const unsigned __int128 tick = static_cast<unsigned __int128>(clock_.anchor) +
                                               (static_cast<unsigned __int128>(b) + 1) * 960;
                const std::uint64_t next =
                    clock_.frames_of(tick > std::numeric_limits<std::uint64_t>::max()
                                         ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(tick));
                // The next beat must lie ahead of this frame, or the equality test above would not
                // match again until a resync.
                clock_.next_beat_frame = std::max(next, frame + 1);
                // Beats are tracked with the metronome off too, so switching it on falls in with
                // the bar. With 4 beats per bar, beats 0, 4 and 8 are accented; the floor of 1
                // avoids a division by zero.
                if (metronome_on_)
                    start_click(b % std::max<std::uint64_t>(1, clock_.beats_per_bar) == 0);
            }
        }
        // Runs whether or not the transport plays. With 4 beats of 24000 frames, clicks start at
        // 0, 24000, 48000 and 72000, the first accented, and the count-in ends after 96000 frames.
        // count_in_fpb_ must not be 0 here.
        if (count_in_beats_ > 0) {
            if (count_in_counter_ % count_in_fpb_ == 0) start_click(count_in_counter_ == 0);
            ++count_in_counter_;
            if (count_in_counter_ >= static_cast<std::uint64_t>(count_in_beats_) * count_in_fpb_) {
                count_in_beats_ = 0;
                count_in_counter_ = 0;
            }
        }
        if (click_env_ != 0.0f) {
            // The decay is linear and taken before the sample: a step of 0.25 gives 0.75, 0.5,
            // 0.25 and then exactly 0, which ends the click.
            click_env_ = click_env_ <= click_dec_ ? 0.0f : click_env_ - click_dec_;
            const float s = click_env_ * std::sin(click_phase_) * click_amp_;
            click_phase_ += click_inc_;
            const float two_pi = 2.0f * std::numbers::pi_v<float>;
            if (click_phase_ >= two_pi) click_phase_ -= two_pi;
            out[0] += s;
            out[1] += s;
        }
    }
}

// Returns the state before the step, so the frame on which playback stops still counts as played.
// Playback ends only once the fade rests at 0; a pending seek keeps it running through that
// silence.
bool RenderCore::advance_transport() noexcept {
    // 9. Transport.
    const bool was_playing = playing_;
    if (playing_) {
        ++playhead_;
        if (fade_gain_ == 0.0f && fade_target_ == 0.0f && !seek_pending_) playing_ = false;
    }
    return was_playing;
}

void RenderCore::master_out(float* out, const Frame2& m) noexcept {
    // 8. The master sums (the true peak is taken by the caller).
    if (cfg_.metering) {
        m_peak_l_ = std::max(m_peak_l_, std::fabs(m[0]));
        m_peak_r_ = std::max(m_peak_r_, std::fabs(m[1]));
        // The sums are kept in double so that small squares are not lost against a large total
        // over a long block.
        const double l = m[0], r = m[1];
        m_sumsq_ += l * l + r * r;
        m_lr_ += l * r;
        m_ll_ += l * l;
        m_rr_ += r * r;
    }
    // 10. Output.
    out[0] = m[0];
    out[1] = m[1];
    // 12. Capture (without the click).
    if (has_capture_ && capture_.length < capture_.storage.size()) {
        capture_.storage[capture_.length++] = m;
        if (capture_.length == capture_.storage.size()) {
            // The fallback moves capture_ a second time, which relies on a failed try_enqueue
            // having left it intact.
            if (!ch_.capture || !ch_.capture->try_enqueue(std::move(capture_))) {
                ::new (static_cast<void*>(g_capture_leak)) CaptureBuf(std::move(capture_));
                stats_->leaked_buffers.fetch_add(1, std::memory_order_relaxed);
            }
            has_capture_ = false;
        }
    }
    // 13. Loudness (without the click).
    if (ch_.loudness && !ch_.loudness->try_enqueue(m))
        stats_->loudness_drops.fetch_add(1, std::memory_order_relaxed);
}

void RenderCore::publish(std::size_t frames, std::uint64_t elapsed_ns) noexcept {
    const double denom = 2.0 * static_cast<double>(frames);
    auto rms = [&](double sumsq) {
        return frames == 0 ? 0.0f : static_cast<float>(std::sqrt(sumsq / denom));
    };
    for (std::size_t t = 0; t < n_; ++t) {
        TrackState& st = tracks_[t];
        meters_->raise_track_peaks(t, st.peak_l, st.peak_r);
        meters_->store_track_rms(t, rms(st.sumsq));
        st.peak_l = st.peak_r = 0.0f;
        st.sumsq = 0.0;
        st.eq.block_maintenance();
    }
    for (std::size_t b = 0; b < kMeterNodeSlots; ++b) {
        BlockMeter& m = bus_meter_[b];
        meters_->raise_node_peaks(b, m.peak_l, m.peak_r);
        meters_->store_node_rms(b, rms(m.sumsq));
        m = BlockMeter{};
    }
    meters_->store_master_rms(rms(m_sumsq_));
    meters_->raise_master_peaks(m_peak_l_, m_peak_r_);
    meters_->raise_master_true_peak(m_tp_);
    // Must be read before reset_min_gain below. A minimum gain of 0.5 gives about 6 dB of
    // reduction, and the floor of 1e-6 limits the figure to 120 dB.
    const float min_gain = limiter_.min_gain();
    const float gr =
        limiter_on_ && min_gain < 1.0f ? -20.0f * std::log10(std::max(min_gain, 1e-6f)) : 0.0f;
    meters_->raise_gain_reduction_db(gr);
    meters_->raise_limiter_input_peak(limiter_on_ ? limiter_.input_peak() : 0.0f);
    limiter_.reset_min_gain();
    limiter_.clear_input_peak();
    limiter_.clear_output_peak();
    // A silent channel would make the divisor 0, so NaN marks the correlation as undefined. The
    // clamp takes off rounding that could carry identical channels just past 1.
    if (m_ll_ == 0.0 || m_rr_ == 0.0)
        meters_->store_correlation(std::numeric_limits<float>::quiet_NaN());
    else
        meters_->store_correlation(
            static_cast<float>(std::clamp(m_lr_ / std::sqrt(m_ll_ * m_rr_), -1.0, 1.0)));
    m_peak_l_ = m_peak_r_ = m_tp_ = 0.0f;
    m_sumsq_ = m_lr_ = m_ll_ = m_rr_ = 0.0;

    if (underrun_) stats_->underruns.fetch_add(1, std::memory_order_relaxed);
    stats_->position_frame.store(playhead_, std::memory_order_relaxed);
    stats_->playing.store(playing_, std::memory_order_relaxed);
    stats_->record_render(elapsed_ns,
                          static_cast<std::uint32_t>(std::min<std::size_t>(frames, 0xFFFFFFFFu)),
                          cfg_.sample_rate);
}

}  // namespace velkor::render
