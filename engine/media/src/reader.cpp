/*
 * Reads an audio file as floats at its own rate and channel count, in order or from a sought
 * frame. open() fills a State with the demuxer, decoder and file facts. Both read calls go through
 * pull(), which empties `pending` and calls decode_next() for more; that feeds packets to the
 * decoder and passes each decoded buffer to take(), which converts and trims it. seek() clears
 * what is pending and sets the marks by which take() finds its place again. Calls share this one
 * State and take no lock.
 */
#include "velkor/media/reader.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "av_input.hpp"

namespace velkor::media {

namespace {

// The converter of decoded buffers to interleaved floats in the file's own rate and channels.
struct SampleConverter {
    // Null until the first buffer arrives; `format` and `layout` below record the input it was
    // built for, so take() can tell when to rebuild it.
    SwrContext* ctx = nullptr;
    int format = -1;
    AVChannelLayout layout{};
    ~SampleConverter() {
        swr_free(&ctx);
        av_channel_layout_uninit(&layout);
    }
};

}  // namespace

// Positions count frames, except pending_at, which counts samples: in stereo, pending_at 6 is
// frame 3 of `pending`. `pending`, `pending_at` and `position` describe one place and must change
// together.
struct AudioFileReader::State {
    std::string path;
    detail::FileSource source;  // read by `input`, so made before it and released after
    detail::AudioInput input;
    SampleConverter converter;
    detail::Packet packet;
    detail::Frame frame;
    AudioFileInfo info;
    std::vector<float> pending;    // converted frames not yet read
    std::size_t pending_at = 0;    // in samples
    std::uint64_t position = 0;    // the frame of pending[pending_at]
    std::uint64_t next_start = 0;  // the frame the next decoded buffer starts at
    std::uint64_t skip_to = 0;     // after a seek: decoded frames before it are dropped
    bool sync_on_next = false;     // after a seek: the next buffer's time stamp says where it is
    bool flushed = false;          // the decoder was told the input ended
    // While set, pull() decodes nothing; only a seek that succeeds within the file clears it.
    bool ended = false;

    State(std::string p, int fd) : path(std::move(p)), source(fd) {}

    // True means `pending` holds unread samples, false means the audio has ended.
    std::expected<bool, MediaError> decode_next();
    std::expected<void, MediaError> take(const AVFrame& f);
};

// Converts one decoded buffer into `pending`, replacing what was there, so it may run only once
// the old samples are used up. Success can still leave `pending` empty, when the whole buffer lies
// before the seek target or past the stated cut.
std::expected<void, MediaError> AudioFileReader::State::take(const AVFrame& f) {
    const int count = f.nb_samples;
    const int in_channels = f.ch_layout.nb_channels;
    if (count <= 0 || in_channels <= 0) return {};
    SampleConverter& c = converter;
    // The converter is kept from buffer to buffer and rebuilt when the sample format or channel
    // layout changes. A failed build leaves ctx null, so the next buffer tries again.
    if (!c.ctx || c.format != f.format || av_channel_layout_compare(&c.layout, &f.ch_layout) != 0) {
        swr_free(&c.ctx);
        av_channel_layout_uninit(&c.layout);
        if (av_channel_layout_copy(&c.layout, &f.ch_layout) < 0)
            return std::unexpected(MediaError::out_of_memory(path));
        AVChannelLayout in{};
        AVChannelLayout out{};
        // An unspecified order tells only the number of channels, so the default layout for that
        // number is used.
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, in_channels);
        else
            av_channel_layout_copy(&in, &f.ch_layout);
        // The same channels out as in; only a buffer whose count differs from the track's is mixed.
        if (in_channels == info.channels)
            av_channel_layout_copy(&out, &in);
        else
            av_channel_layout_default(&out, info.channels);
        const int rate = f.sample_rate > 0 ? f.sample_rate : static_cast<int>(info.sample_rate);
        // Input and output rates are equal, so only format and channels are converted, and `count`
        // frames of output room are enough.
        int ret = swr_alloc_set_opts2(&c.ctx, &out, AV_SAMPLE_FMT_FLT, rate, &in,
                                      static_cast<AVSampleFormat>(f.format), rate, 0, nullptr);
        if (ret >= 0) ret = swr_init(c.ctx);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (ret < 0) {
            swr_free(&c.ctx);
            return std::unexpected(MediaError::decode(path, detail::av_error_text(ret)));
        }
        c.format = f.format;
    }

    if (sync_on_next) {
        sync_on_next = false;
        // Only the first buffer after a seek is placed by its time stamp; later ones follow by
        // counting frames.
        const std::int64_t pts = f.best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const AVStream& s = *input.stream;
            const std::int64_t origin = s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time;
            // With a time base of 1/1000, an origin of 0 and a rate of 48000, a stamp of 1500
            // becomes frame 72000.
            const std::int64_t at = av_rescale_q(pts - origin, s.time_base,
                                                 AVRational{1, static_cast<int>(info.sample_rate)});
            next_start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
        }
    }
    const std::uint64_t start = next_start;
    // Advances even if the buffer is dropped below, or later buffers would be placed too early.
    next_start += static_cast<std::uint64_t>(count);

    const std::size_t ch = info.channels;
    pending.resize(static_cast<std::size_t>(count) * ch);
    auto* dst = reinterpret_cast<std::uint8_t*>(pending.data());
    const int got =
        swr_convert(c.ctx, &dst, count, const_cast<const std::uint8_t**>(f.extended_data), count);
    if (got < 0) return std::unexpected(MediaError::decode(path, detail::av_error_text(got)));
    std::uint64_t end = start + static_cast<std::uint64_t>(got);
    end = std::min(end, input.stated_cut);
    // Say start is 1000, got 1024, skip_to 1500 and the cut far off: end is 2024, pending_at skips
    // 500 frames and position becomes 1500.
    const std::uint64_t first = std::max(start, skip_to);
    if (first >= end) {
        pending.clear();
        pending_at = 0;
        return {};
    }
    // Cuts the tail only; the unwanted head stays in the buffer and pending_at steps over it.
    pending.resize(static_cast<std::size_t>(end - start) * ch);
    pending_at = static_cast<std::size_t>(first - start) * ch;
    position = first;
    return {};
}

// Asks the decoder for output first and reads a packet only when it wants input (EAGAIN), since
// one packet may give several buffers or none. Loops until take() leaves something to read, the
// audio ends or an error occurs.
std::expected<bool, MediaError> AudioFileReader::State::decode_next() {
    AVCodecContext* dec = input.dec.ctx;
    for (;;) {
        const int r = avcodec_receive_frame(dec, frame.frame);
        if (r == 0) {
            auto taken = take(*frame.frame);
            av_frame_unref(frame.frame);
            if (!taken) return std::unexpected(taken.error());
            if (pending_at < pending.size()) return true;
            // Later buffers would lie wholly past the cut, so decoding stops here.
            if (next_start >= input.stated_cut) return false;
            continue;
        }
        if (r == AVERROR_EOF) return false;
        if (r == AVERROR_INVALIDDATA) continue;
        if (r != AVERROR(EAGAIN))
            return std::unexpected(MediaError::decode(path, detail::av_error_text(r)));
        // No more input will come, so a decoder still asking for some is finished; without this
        // the loop would read on past the end.
        if (flushed) return false;
        const int got = av_read_frame(input.format.ctx, packet.pkt);
        if (got == AVERROR_EOF || source.read_failed) {
            // What the decoder still holds at the end belongs to the file too.
            flushed = true;
            // A null packet starts draining: the following receive calls return the buffers still
            // held, then AVERROR_EOF.
            if (avcodec_send_packet(dec, nullptr) < 0) return false;
            continue;
        }
        if (got < 0) return std::unexpected(MediaError::demux(path, detail::av_error_text(got)));
        // Packets of other streams, such as cover art, are released and passed over.
        if (packet.pkt->stream_index != input.stream_index) {
            av_packet_unref(packet.pkt);
            continue;
        }
        const int sent = avcodec_send_packet(dec, packet.pkt);
        av_packet_unref(packet.pkt);
        if (sent == AVERROR_INVALIDDATA) continue;  // a damaged packet: skip it
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return std::unexpected(MediaError::decode(path, detail::av_error_text(sent)));
    }
}

AudioFileReader::AudioFileReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioFileReader::~AudioFileReader() = default;

std::expected<std::unique_ptr<AudioFileReader>, MediaError> AudioFileReader::open(
    const std::filesystem::path& path) {
    const std::string shown = path.string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            MediaError::open(shown, std::error_code(errno, std::generic_category()).message()));
    detail::quiet_ffmpeg_log();
    try {
        auto state = std::make_unique<State>(shown, fd);
        if (auto opened = detail::open_audio_input(state->source, shown, true, state->input);
            !opened)
            return std::unexpected(opened.error());
        // The wrappers show a failed allocation as a null pointer rather than by throwing, so it
        // is tested apart from bad_alloc.
        if (!state->packet.pkt || !state->frame.frame)
            return std::unexpected(MediaError::out_of_memory(shown));
        const detail::AudioInput& in = state->input;
        const std::uint64_t frames = std::min(in.stated_frames, in.stated_cut);
        // The smaller of the two stated lengths counts: 96000 frames at 48000 Hz give 2.0 seconds.
        state->info = {in.source_rate, in.channels, static_cast<double>(frames) / in.source_rate};
        return std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(state)));
    } catch (const std::bad_alloc&) {
        return std::unexpected(MediaError::out_of_memory(shown));
    }
}

const AudioFileInfo& AudioFileReader::info() const {
    return state_->info;
}

// Zero stands for an unknown length in seek(), which then does not test the target against the
// end.
std::uint64_t AudioFileReader::length_frames() const {
    const detail::AudioInput& in = state_->input;
    return std::min(in.stated_frames, in.stated_cut);
}

// Right after a seek this is the frame asked for; the next buffer moves it to where its samples
// really begin, which may be later.
std::uint64_t AudioFileReader::position() const {
    return state_->position;
}

// Hands over up to `frames` frames in runs: take(from, at, n) gets n interleaved frames that
// belong at frame `at` of the caller's output. A count below `frames` means the audio ended. An
// error returns no count, even if earlier runs were already handed over.
template <class Take>
std::expected<std::size_t, MediaError> AudioFileReader::pull(std::size_t frames, Take&& take) {
    State& s = *state_;
    const std::size_t ch = s.info.channels;
    std::size_t done = 0;
    try {
        while (done < frames && !s.ended) {
            if (s.pending_at >= s.pending.size()) {
                auto more = s.decode_next();
                if (!more) return std::unexpected(more.error());
                if (!*more) {
                    s.ended = true;
                    break;
                }
                continue;
            }
            // With 1000 frames asked for, 600 done and 1024 pending, n is 400; the other 624 stay
            // for the next call.
            const std::size_t n = std::min(frames - done, (s.pending.size() - s.pending_at) / ch);
            take(s.pending.data() + s.pending_at, done, n);
            s.pending_at += n * ch;
            s.position += n;
            done += n;
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(MediaError::out_of_memory(s.path));
    }
    return done;
}

// `out` needs room for `frames` times the channel count in floats.
std::expected<std::size_t, MediaError> AudioFileReader::read(float* out, std::size_t frames) {
    const std::size_t ch = state_->info.channels;
    return pull(frames, [&](const float* from, std::size_t at, std::size_t n) {
        std::memcpy(out + at * ch, from, n * ch * sizeof(float));
    });
}

// Needs one pointer per channel of info(), each with room for `frames` floats. Sample c of frame i
// is at from[i * ch + c].
std::expected<std::size_t, MediaError> AudioFileReader::read_planar(float* const* channels,
                                                                    std::size_t frames) {
    const std::size_t ch = state_->info.channels;
    return pull(frames, [&](const float* from, std::size_t at, std::size_t n) {
        for (std::size_t c = 0; c < ch; ++c) {
            float* to = channels[c] + at;
            for (std::size_t i = 0; i < n; ++i)
                to[i] = from[i * ch + c];
        }
    });
}

// Goes to a point at or before the target, then lets take() drop decoded frames up to skip_to, so
// reading starts at the exact frame even where the container can only land earlier.
std::expected<void, MediaError> AudioFileReader::seek(std::uint64_t frame) {
    State& s = *state_;
    s.pending.clear();
    s.pending_at = 0;
    s.position = frame;
    s.skip_to = frame;
    const std::uint64_t known = std::min(s.input.stated_frames, s.input.stated_cut);
    // Reads after this return 0 frames, while position() still reports the frame asked for.
    if (known > 0 && frame >= known) {
        s.ended = true;  // nothing lies past the stated end
        return {};
    }
    const AVStream& st = *s.input.stream;
    const std::int64_t origin = st.start_time == AV_NOPTS_VALUE ? 0 : st.start_time;
    // Converts frames to the stream's time units, counted from its start time: frame 96000 at
    // 48000 Hz in a 1/1000 base is 2000 past the origin.
    const std::int64_t ts =
        origin + av_rescale_q(static_cast<std::int64_t>(frame),
                              AVRational{1, static_cast<int>(s.info.sample_rate)}, st.time_base);
    const int r = av_seek_frame(s.input.format.ctx, s.input.stream_index, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
        // After a failed seek, reads return 0 frames until another seek succeeds.
        s.ended = true;
        return std::unexpected(MediaError::demux(s.path, detail::av_error_text(r)));
    }
    // Discards buffers from before the jump and lets a decoder that was already drained take
    // packets again. Clearing `flushed` goes with it, or decode_next() would stop at the first
    // EAGAIN.
    avcodec_flush_buffers(s.input.dec.ctx);
    s.source.read_failed = false;
    s.flushed = false;
    s.ended = false;
    s.sync_on_next = true;
    s.next_start = frame;  // where a buffer without a time stamp is taken to start
    return {};
}

}  // namespace velkor::media
