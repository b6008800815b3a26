// The platform audio host over RtAudio. Each stream has its own RtAudio
// object (RtAudio runs one stream per object); devices are looked up afresh
// on every call, so a server that starts later (JACK) is found.
#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <array>
#include <atomic>
#include <mutex>

#include "velkor/render/audio_host.hpp"
#include "velkor/timeline_core/jack_clients.hpp"

namespace velkor::render {

// The views point at string literals, so they stay valid for good. A value outside the enumerators
// falls through to "unknown".
std::string_view sample_format_name(SampleFormat f) {
    switch (f) {
        case SampleFormat::I8:
            return "i8";
        case SampleFormat::I16:
            return "i16";
        case SampleFormat::U16:
            return "u16";
        case SampleFormat::I24:
            return "i24";
        case SampleFormat::I32:
            return "i32";
        case SampleFormat::F32:
            return "f32";
        case SampleFormat::F64:
            return "f64";
    }
    return "unknown";
}

namespace {

// Matches ALSA's variadic error handler type; the empty body discards the message.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

// RtAudio's error callback carries no user data: each open stream takes one
// of a fixed set of slots, and a trampoline per slot forwards to its sink.
class ErrorSink {
  public:
    virtual ~ErrorSink() = default;
    // Reached through a trampoline on whichever thread RtAudio reports from, so an implementation
    // must be ready for calls off the owner's thread.
    virtual void stream_error(std::string_view text, bool warning) noexcept = 0;
};

// Caps the streams open at one time in the whole process, outputs and inputs together; with all 32
// slots taken, the next open fails.
constexpr std::size_t kErrorSlots = 32;
// Null marks a free slot. claim_error_slot fills one and the stream's destructor empties it.
std::array<std::atomic<ErrorSink*>, kErrorSlots> g_error_sinks{};

// The slot number is a template argument, so each instance is a distinct plain function that knows
// its slot without user data.
template <std::size_t I>
void error_trampoline(RtAudioError::Type type, const std::string& text) {
    const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
    // An empty slot means the stream has gone, and the report is dropped.
    if (ErrorSink* s = g_error_sinks[I].load(std::memory_order_acquire))
        s->stream_error(text, warning);
}

// Expands to error_trampoline<0> through error_trampoline<31> in order, so entry i of the table
// reads slot i of g_error_sinks.
template <std::size_t... I>
constexpr std::array<RtAudioErrorCallback, kErrorSlots> make_trampolines(
    std::index_sequence<I...>) {
    return {&error_trampoline<I>...};
}
constexpr auto kTrampolines = make_trampolines(std::make_index_sequence<kErrorSlots>{});

// Takes the lowest free slot: with 0 and 1 occupied it returns 2. Compare-and-exchange keeps two
// threads opening streams at once from getting the same one.
std::optional<std::size_t> claim_error_slot(ErrorSink* sink) {
    for (std::size_t i = 0; i < kErrorSlots; ++i) {
        // Set afresh for each slot, because a failed exchange writes the occupant's pointer into
        // it and a later free slot would then no longer match.
        ErrorSink* expected = nullptr;
        if (g_error_sinks[i].compare_exchange_strong(expected, sink)) return i;
    }
    return std::nullopt;
}

// ALSA's handler is global to the process, so installing it once is enough however many hosts are
// made.
void quiet_platform_noise() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&alsa_quiet); });
}

// A snapshot taken when the devices were listed. The index is a position in that API's list at
// that moment and means nothing for another API.
class RtDevice : public AudioDevice {
  public:
    RtDevice(RtAudio::Api api, unsigned index, RtAudio::DeviceInfo info)
        : api_(api), index_(index), info_(std::move(info)) {}
    std::expected<std::string, std::string> name() const override {
        if (!info_.probed || info_.name.empty())
            return std::unexpected(std::string("device not probed"));
        return info_.name;
    }
    bool supports_input() const override { return info_.probed && info_.inputChannels > 0; }
    bool supports_output() const override { return info_.probed && info_.outputChannels > 0; }
    std::expected<DeviceConfig, std::string> default_output_config() const override {
        return config(info_.outputChannels);
    }
    std::expected<DeviceConfig, std::string> default_input_config() const override {
        return config(info_.inputChannels);
    }
    RtAudio::Api api() const { return api_; }
    unsigned index() const { return index_; }

  private:
    // Shared by both directions; the channel count decides whether this one exists. The rate is
    // the preferred one, else the last listed, else 48000: no preference with 44100 and 96000
    // listed gives 96000. The channel clamp keeps a large count from wrapping in 16 bits, where
    // 70000 would become 4464.
    std::expected<DeviceConfig, std::string> config(unsigned channels) const {
        if (!info_.probed) return std::unexpected(std::string("device could not be probed"));
        if (channels == 0) return std::unexpected(std::string("no channels in this direction"));
        DeviceConfig c;
        c.channels = static_cast<std::uint16_t>(std::min(channels, 65535u));
        c.sample_rate = info_.preferredSampleRate != 0
                            ? info_.preferredSampleRate
                            : (info_.sampleRates.empty() ? 48000 : info_.sampleRates.back());
        // RtAudio converts to the device's own format, so float is always offered.
        c.format = SampleFormat::F32;
        c.default_buffer_frames = 0;  // the API's choice (JACK: the server's period)
        return c;
    }
    RtAudio::Api api_;
    unsigned index_;
    RtAudio::DeviceInfo info_;
};

// One class for both directions; the Handler type selects the callback branch. RtAudio and the
// error slot both hold this object's address, so it must stay where it was built, which is why it
// lives behind a unique_ptr.
template <class Handler>
class RtStream : public AudioStream, public ErrorSink {
  public:
    RtStream(RtAudio::Api api, std::unique_ptr<Handler> handler)
        : rt_(std::make_unique<RtAudio>(api)), handler_(std::move(handler)) {
        rt_->showWarnings(false);
    }
    // The stream is closed here, not left to the members, because handler_ is destroyed before rt_
    // and a running callback uses it. abortStream discards queued output rather than playing it
    // out. An RtAudio error is swallowed, since a destructor must not throw.
    ~RtStream() override {
        std::lock_guard lock(jack_client_mutex());
        try {
            if (rt_->isStreamRunning()) rt_->abortStream();
            if (rt_->isStreamOpen()) rt_->closeStream();
        } catch (const RtAudioError&) {
        }
        // Given back last, so reports made while closing still reach a live object; after this
        // another stream may claim the slot. slot_ is empty when open found none free.
        if (slot_) g_error_sinks[*slot_].store(nullptr, std::memory_order_release);
    }
    std::expected<void, std::string> start() override {
        try {
            std::lock_guard lock(jack_client_mutex());
            rt_->startStream();
        } catch (const RtAudioError& e) {
            return std::unexpected(std::string(e.what()));
        }
        // With an error callback set, RtAudio reports a failure there rather
        // than by throwing.
        if (!rt_->isStreamRunning()) return std::unexpected(setup_error("stream did not start"));
        // From here on errors go to the handler. Setting this only after the running check leaves
        // a failed start's text in setup_error_, where the return above picks it up.
        live_.store(true, std::memory_order_release);
        return {};
    }
    // Once live, errors go to the handler and warnings are dropped. Before that one text is kept,
    // and an error outranks a warning: warning A, error B, warning C leaves B, while a further
    // error D replaces it.
    void stream_error(std::string_view text, bool warning) noexcept override {
        if (live_.load(std::memory_order_acquire)) {
            if (!warning) handler_->on_error(text);
        } else if (!warning || setup_error_.empty()) {
            setup_error_ = std::string(text);  // the owner's thread, inside open or start
        }
    }

    // Claims the slot first because openStream needs its trampoline. A failure after that needs no
    // clean-up here: the build function drops the stream, and the destructor returns the slot.
    std::expected<void, std::string> open(const RtDevice& dev, const StreamConfig& cfg, bool output,
                                          RtAudioFormat format) {
        slot_ = claim_error_slot(this);
        if (!slot_) return std::unexpected(std::string("too many open audio streams"));
        channels_ = cfg.channels;
        RtAudio::StreamParameters p;
        p.deviceId = dev.index();
        p.nChannels = cfg.channels;
        p.firstChannel = 0;
        // No flags are set, so RtAudio uses interleaved buffers: 512 frames of 2 channels arrive
        // as 1024 consecutive samples.
        RtAudio::StreamOptions opts;
        opts.streamName = output ? "velkor" : "velkor-input";
        // A local copy, because RtAudio writes the size it actually chose back through the
        // pointer.
        unsigned frames = cfg.buffer_frames;
        try {
            // Held only within the try block, so it is free again when a failed open leads to the
            // destructor, which takes the same lock.
            std::lock_guard lock(jack_client_mutex());
            // Exactly one of the two parameter pointers is set, which makes the stream one-way.
            rt_->openStream(output ? &p : nullptr, output ? nullptr : &p, format, cfg.sample_rate,
                            &frames, &RtStream::callback, this, &opts, kTrampolines[*slot_]);
        } catch (const RtAudioError& e) {
            return std::unexpected(std::string(e.what()));
        }
        if (!rt_->isStreamOpen()) return std::unexpected(setup_error("stream did not open"));
        // Set before start, so the callback already finds the right format when it first runs.
        format_ = format == RTAUDIO_SINT16 ? SampleFormat::I16 : SampleFormat::F32;
        return {};
    }

  private:
    // Runs on RtAudio's own thread, with the stream itself as user data.
    static int callback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus,
                        void* user) {
        auto* self = static_cast<RtStream*>(user);
        // Decided at compile time, so each handler type needs only its own method. The cast to
        // float holds because build_output_stream always opens with RTAUDIO_FLOAT32.
        if constexpr (std::is_same_v<Handler, OutputHandler>) {
            (void)in;
            self->handler_->on_output(static_cast<float*>(out), frames, self->channels_);
        } else {
            (void)out;
            self->handler_->on_input(in, frames, self->channels_, self->format_);
        }
        // Zero tells RtAudio to keep the stream running.
        return 0;
    }
    // Prefers the text RtAudio reported through the error callback; the fallback covers a failure
    // that came without one.
    std::string setup_error(const char* fallback) const {
        return setup_error_.empty() ? std::string(fallback) : setup_error_;
    }
    std::unique_ptr<RtAudio> rt_;
    std::unique_ptr<Handler> handler_;
    std::atomic<bool> live_{false};
    std::string setup_error_;
    std::optional<std::size_t> slot_;
    std::uint16_t channels_ = 2;
    SampleFormat format_ = SampleFormat::F32;
};

class RtHost : public AudioHost {
  public:
    RtHost() { quiet_platform_noise(); }

    std::shared_ptr<AudioDevice> default_output_device() override { return default_device(true); }
    std::shared_ptr<AudioDevice> default_input_device() override { return default_device(false); }

    // Finding no devices gives an empty list, not an error; only an RtAudio exception gives one.
    // The indices stored here are what open later passes to RtAudio.
    std::expected<std::vector<std::shared_ptr<AudioDevice>>, std::string> devices() override {
        std::vector<std::shared_ptr<AudioDevice>> out;
        try {
            std::lock_guard lock(jack_client_mutex());
            for (auto api : apis()) {
                RtAudio rt(api);
                rt.showWarnings(false);
                const unsigned n = rt.getDeviceCount();
                for (unsigned i = 0; i < n; ++i)
                    out.push_back(std::make_shared<RtDevice>(api, i, rt.getDeviceInfo(i)));
                if (n > 0) break;  // the first API with devices is the host
            }
        } catch (const RtAudioError& e) {
            return std::unexpected(std::string(e.what()));
        }
        return out;
    }

    // Returns a stream that is open but silent until its start is called. It owns the handler,
    // which is destroyed along with it on failure.
    std::expected<std::unique_ptr<AudioStream>, std::string> build_output_stream(
        const AudioDevice& device, const StreamConfig& config,
        std::unique_ptr<OutputHandler> handler) override {
        // The cast gives null for a device from another host implementation, whose index would
        // mean nothing to RtAudio.
        const auto* dev = dynamic_cast<const RtDevice*>(&device);
        if (!dev) return std::unexpected(std::string("not a device of this host"));
        // open turns its own exceptions into texts; this catch is for the RtAudio object made in
        // the RtStream constructor.
        try {
            auto s = std::make_unique<RtStream<OutputHandler>>(dev->api(), std::move(handler));
            if (auto r = s->open(*dev, config, true, RTAUDIO_FLOAT32); !r)
                return std::unexpected(r.error());
            return std::unique_ptr<AudioStream>(std::move(s));
        } catch (const RtAudioError& e) {
            return std::unexpected(std::string(e.what()));
        }
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
        const AudioDevice& device, const StreamConfig& config, SampleFormat format,
        std::unique_ptr<InputHandler> handler) override {
        const auto* dev = dynamic_cast<const RtDevice*>(&device);
        if (!dev) return std::unexpected(std::string("not a device of this host"));
        // Only the two formats that open can record in format_ are let through, so on_input is
        // told the true layout of its buffer.
        if (format != SampleFormat::F32 && format != SampleFormat::I16)
            return std::unexpected(std::string("format not offered: ") +
                                   std::string(sample_format_name(format)));
        try {
            auto s = std::make_unique<RtStream<InputHandler>>(dev->api(), std::move(handler));
            if (auto r = s->open(*dev, config, false,
                                 format == SampleFormat::I16 ? RTAUDIO_SINT16 : RTAUDIO_FLOAT32);
                !r)
                return std::unexpected(r.error());
            return std::unique_ptr<AudioStream>(std::move(s));
        } catch (const RtAudioError& e) {
            return std::unexpected(std::string(e.what()));
        }
    }

  private:
    // RtAudio's order matters: devices and default_device both settle on the first API in it that
    // has any devices.
    static std::vector<RtAudio::Api> apis() {
        std::vector<RtAudio::Api> v;
        RtAudio::getCompiledApi(v);
        return v;
    }

    // The first API with devices decides alone, matching the list devices returns. If it has no
    // usable default in this direction the result is null, and later APIs are not tried.
    std::shared_ptr<AudioDevice> default_device(bool output) {
        try {
            std::lock_guard lock(jack_client_mutex());
            for (auto api : apis()) {
                RtAudio rt(api);
                rt.showWarnings(false);
                const unsigned n = rt.getDeviceCount();
                if (n == 0) continue;
                const unsigned idx =
                    output ? rt.getDefaultOutputDevice() : rt.getDefaultInputDevice();
                // An index outside the list is treated as no default, before it can reach
                // getDeviceInfo.
                if (idx >= n) return nullptr;
                auto info = rt.getDeviceInfo(idx);
                if (!info.probed || (output ? info.outputChannels : info.inputChannels) == 0)
                    return nullptr;
                return std::make_shared<RtDevice>(api, idx, std::move(info));
            }
        } catch (const RtAudioError&) {
        }
        // Null stands both for no devices at all and for an RtAudio error; the caller is not told
        // which.
        return nullptr;
    }
};

}  // namespace

// Built on the first call, which C++ makes safe between threads; later calls share the same host.
std::shared_ptr<AudioHost> default_audio_host() {
    static std::shared_ptr<AudioHost> host = std::make_shared<RtHost>();
    return host;
}

}  // namespace velkor::render
