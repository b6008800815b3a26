/*
 * Carries audio from an input device to a consumer through a lock-free ring of multi-channel
 * frames and keeps a level meter per channel on the way. The device calls RingInput, which passes
 * the buffer to capture_input; that converts it to floats and gives write_frame one frame at a
 * time. The consumer empties the ring with drain_interleaved and can pick one channel out of the
 * result with demux_channel_stereo. The writer advances write_ and the reader advances read_, so
 * the ring needs exactly one thread on each side. The stream functions at the end choose a device,
 * check its sample format and start it.
 */
#include "velkor/render/input_ring.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "velkor/render/alloc_guard.hpp"

namespace velkor::render {
namespace {
constexpr auto relaxed = std::memory_order_relaxed;

// Rounding up to a power of two lets ring positions be masked instead of divided: 1000 gives 1024,
// 1024 stays as it is and 0 gives 1.
std::size_t next_pow2(std::size_t n) {
    std::size_t c = 1;
    while (c < n)
        c <<= 1;
    return c;
}
}  // namespace

// Both array sizes read capacity_ and channels_, so those two members must stay declared ahead of
// the arrays. Zero channels is raised to one, which keeps every frame at least one sample wide.
MultiChannelRing::MultiChannelRing(std::size_t frames, std::size_t channels)
    : capacity_(next_pow2(frames)),
      channels_(channels == 0 ? 1 : channels),
      samples_(new float[capacity_ * channels_]()),
      meters_(new Meter[channels_]) {}

// The meters are updated even when the ring is full, so levels keep moving while nobody drains;
// only the samples of that frame are lost, and the loss is counted.
void MultiChannelRing::write_frame(const float* device_frame, std::size_t n) noexcept {
    const std::uint64_t w = write_.load(relaxed);
    // Pairs with the release store in drain_interleaved: once the new read position is seen, the
    // reader has finished copying the slots that are about to be reused.
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    // The counters run on without wrapping to the ring size, so their difference is the fill
    // level. With capacity 1024, w = 1030 and r = 6 means full.
    const bool room = w - r < capacity_;
    float* slot = samples_.get() + (w & (capacity_ - 1)) * channels_;
    for (std::size_t c = 0; c < channels_; ++c) {
        // Ring channels that the device does not deliver are filled with silence, so a slot never
        // keeps samples of an older frame.
        const float v = c < n ? device_frame[c] : 0.0f;
        const float a = std::fabs(v);
        Meter& m = meters_[c];
        std::uint32_t cur = m.peak_bits.load(relaxed);
        // Raises the peak without a lock. A failed exchange reloads cur, so a concurrent decay is
        // taken into account and the loop ends once the stored peak is no smaller than a.
        while (std::bit_cast<float>(cur) < a &&
               !m.peak_bits.compare_exchange_weak(cur, std::bit_cast<std::uint32_t>(a), relaxed)) {
        }
        // Running average of the squared signal that moves 0.5 % towards the new value per frame:
        // from 0, one full-scale sample gives 0.005.
        m.mean_square.store(0.995f * m.mean_square.load(relaxed) + 0.005f * v * v, relaxed);
        if (a >= 1.0f) m.clip.store(true, relaxed);
        if (room) slot[c] = v;
    }
    // The release store comes after the samples are written, so a reader that sees the new count
    // also sees the frame.
    if (room)
        write_.store(w + 1, std::memory_order_release);
    else
        dropped_.fetch_add(1, relaxed);
}

// Appends to out without clearing it and returns the number of frames, not of floats.
std::size_t MultiChannelRing::drain_interleaved(std::vector<float>& out) {
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    const std::uint64_t r = read_.load(relaxed);
    const std::uint64_t n = std::min<std::uint64_t>(capacity_, w - r);
    out.reserve(out.size() + n * channels_);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Frames are copied one by one because the run may pass the end of the ring: with capacity
        // 4, r = 3 and n = 2 it reads slots 3 and 0.
        const float* f = samples_.get() + ((r + i) & (capacity_ - 1)) * channels_;
        out.insert(out.end(), f, f + channels_);
    }
    // Must follow the copy, since it hands the slots back to the writer.
    read_.store(r + n, std::memory_order_release);
    return static_cast<std::size_t>(n);
}

std::vector<Frame2> MultiChannelRing::demux_channel_stereo(std::span<const float> interleaved,
                                                           std::size_t channels,
                                                           std::size_t channel) {
    std::vector<Frame2> out;
    if (channels == 0) return out;
    // A channel past the last one selects the last one.
    const std::size_t ch = std::min(channel, channels - 1);
    // Rounds up so that a cut-off final frame is counted: 5 floats in 2 channels make 3 frames,
    // and channel 1 of the third reads as 0.
    out.reserve((interleaved.size() + channels - 1) / channels);
    for (std::size_t at = 0; at < interleaved.size(); at += channels) {
        const std::size_t have = std::min(channels, interleaved.size() - at);
        const float x = ch < have ? interleaved[at + ch] : 0.0f;
        out.push_back({x, x});
    }
    return out;
}

void MultiChannelRing::decay_all_peaks(float factor) noexcept {
    for (std::size_t c = 0; c < channels_; ++c) {
        auto& bits = meters_[c].peak_bits;
        std::uint32_t cur = bits.load(relaxed);
        // The exchange fails if write_frame raised the peak in between; the product is then formed
        // again from the new value, so a fresh peak is not overwritten by a decayed old one.
        while (!bits.compare_exchange_weak(
            cur, std::bit_cast<std::uint32_t>(std::bit_cast<float>(cur) * factor), relaxed)) {
        }
    }
}

// Clip flags latch: write_frame only sets them, so they stay on until this call.
void MultiChannelRing::clear_all_clips() noexcept {
    for (std::size_t c = 0; c < channels_; ++c)
        meters_[c].clip.store(false, relaxed);
}

std::uint64_t MultiChannelRing::dropped_frames() const noexcept {
    return dropped_.load(relaxed);
}

InputChannelMeter MultiChannelRing::channel_meter(std::size_t channel) const noexcept {
    if (channel >= channels_) return {};
    const Meter& m = meters_[channel];
    // The three values are loaded one after another and may stem from different frames.
    return {std::bit_cast<float>(m.peak_bits.load(relaxed)), m.mean_square.load(relaxed),
            m.clip.load(relaxed)};
}

void capture_input(MultiChannelRing& ring, const void* interleaved, std::size_t frames,
                   std::uint16_t channels, SampleFormat format) noexcept {
    const std::size_t n = channels == 0 ? 1 : channels;
    // Channels beyond the limit are left out, but the index below still steps by the full device
    // count n, so frames stay aligned.
    const std::size_t used = std::min(n, kMaxInputChannels);
    float frame[kMaxInputChannels];
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < used; ++c) {
            const std::size_t i = f * n + c;
            switch (format) {
                case SampleFormat::U16:
                    frame[c] = input_sample_u16(static_cast<const std::uint16_t*>(interleaved)[i]);
                    break;
                case SampleFormat::I16:
                    frame[c] = input_sample_i16(static_cast<const std::int16_t*>(interleaved)[i]);
                    break;
                case SampleFormat::F32:
                    frame[c] = static_cast<const float*>(interleaved)[i];
                    break;
                default:
                    frame[c] = 0.0f;
                    break;  // never opened
            }
        }
        ring.write_frame(frame, used);
    }
}

// ---- devices ----

namespace {

std::mutex& enumeration_lock() {
    static std::mutex mu;
    return mu;
}

// Shares ownership of the ring, so the ring outlives each callback even if the opener has let go
// of its own pointer.
class RingInput final : public InputHandler {
  public:
    explicit RingInput(std::shared_ptr<MultiChannelRing> ring) : ring_(std::move(ring)) {}
    void on_input(const void* data, std::size_t frames, std::uint16_t channels,
                  SampleFormat format) noexcept override {
        AudioThreadScope scope;  // any allocation from here on is counted
        capture_input(*ring_, data, frames, channels, format);
    }
    void on_error(std::string_view text) noexcept override {
        // The precision argument bounds the print, because a string_view need not end in a null
        // character.
        std::fprintf(stderr, "record input stream error: %.*s\n", int(text.size()), text.data());
    }

  private:
    std::shared_ptr<MultiChannelRing> ring_;
};

}  // namespace

// Devices without a readable name or default config are left out, and a failed enumeration gives
// the same empty list as having no devices.
std::vector<InputDeviceInfo> list_input_device_info(AudioHost& host) {
    std::lock_guard lock(enumeration_lock());
    std::vector<InputDeviceInfo> out;
    auto devices = host.devices();
    if (!devices) return out;
    for (const auto& d : *devices) {
        if (!d->supports_input()) continue;
        auto name = d->name();
        auto cfg = d->default_input_config();
        if (!name || !cfg) continue;
        out.push_back({*name, cfg->sample_rate, cfg->channels});
    }
    return out;
}

std::vector<InputDeviceInfo> list_input_device_info() {
    return list_input_device_info(*default_audio_host());
}

std::expected<InputStream, std::string> open_input_stream_multi(
    std::shared_ptr<MultiChannelRing> ring, const std::optional<std::string>& device_name,
    AudioHost& host) {
    std::shared_ptr<AudioDevice> device;
    if (device_name) {
        auto devices = host.devices();
        if (!devices) return std::unexpected("enumerate input devices: " + devices.error());
        for (const auto& d : *devices) {
            if (!d->supports_input()) continue;
            if (auto n = d->name(); n && *n == *device_name) {
                device = d;
                break;
            }
        }
    }
    // A requested name that matches no input device ends up here too and gets the default device;
    // the name in the returned stream tells which one was opened.
    if (!device) device = host.default_input_device();
    if (!device) return std::unexpected(std::string("no input device available"));
    const std::string name = device->name().value_or("input");

    auto cfg = device->default_input_config();
    if (!cfg) return std::unexpected("input config: " + cfg.error());
    // The accepted formats must match the cases in capture_input, which turns any other format
    // into silence.
    if (cfg->format != SampleFormat::I16 && cfg->format != SampleFormat::U16 &&
        cfg->format != SampleFormat::F32)
        return std::unexpected("unsupported input sample format: " +
                               std::string(sample_format_name(cfg->format)));
    const std::uint16_t channels = std::max<std::uint16_t>(1, cfg->channels);
    StreamConfig sc{channels, cfg->sample_rate, cfg->default_buffer_frames};
    auto stream = host.build_input_stream(*device, sc, cfg->format,
                                          std::make_unique<RingInput>(std::move(ring)));
    if (!stream) return std::unexpected("build input stream: " + stream.error());
    if (auto r = (*stream)->start(); !r) return std::unexpected("start input stream: " + r.error());
    return InputStream{std::shared_ptr<AudioStream>(std::move(*stream)), name, cfg->sample_rate,
                       cfg->channels};
}

std::expected<InputStream, std::string> open_input_stream_multi(
    std::shared_ptr<MultiChannelRing> ring, const std::optional<std::string>& device_name) {
    return open_input_stream_multi(std::move(ring), device_name, *default_audio_host());
}

}  // namespace velkor::render
