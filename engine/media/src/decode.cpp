#include "velkor/media/decode.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "huge_pages.hpp"
#include "velkor/media/resample.hpp"

namespace velkor::media {
namespace {

std::string av_error_text(int err) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> buf{};
    if (av_strerror(err, buf.data(), buf.size()) < 0) return "error " + std::to_string(err);
    return std::string(buf.data());
}

// Where the media stream's bytes come from. A read failure of the underlying file ends the input
// like the end of the file does, and is remembered so that it is not taken for a container error.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual int read(std::uint8_t* buf, int size) = 0;
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    bool read_failed = false;
};

// A demuxer's seek over `size` bytes from `pos`: the answer to give, and whether the position moves
// to it (a size query and a refused seek leave it).
struct SeekAnswer {
    std::int64_t value;
    bool moves;
};
SeekAnswer resolve_seek(std::int64_t pos, std::int64_t size, std::int64_t offset, int whence) {
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return {size, false};
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = pos;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return {AVERROR(EINVAL), false};
    }
    if (offset < -base || offset > size - base) return {AVERROR(EINVAL), false};
    return {base + offset, true};
}

class FileSource final : public ByteSource {
  public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { ::close(fd_); }

    int read(std::uint8_t* buf, int size) override {
        for (;;) {
            ssize_t n = ::read(fd_, buf, static_cast<std::size_t>(size));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return AVERROR_EOF;
            if (errno == EINTR) continue;
            read_failed = true;
            return AVERROR(EIO);
        }
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (whence == AVSEEK_SIZE) {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) return -1;
            return st.st_size;
        }
        off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return r < 0 ? AVERROR(errno) : r;
    }

  private:
    int fd_;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    int read(std::uint8_t* buf, int size) override {
        if (pos_ >= bytes_.size()) return AVERROR_EOF;
        std::size_t n = std::min(bytes_.size() - pos_, static_cast<std::size_t>(size));
        std::memcpy(buf, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        const SeekAnswer a = resolve_seek(static_cast<std::int64_t>(pos_),
                                          static_cast<std::int64_t>(bytes_.size()), offset, whence);
        if (a.moves) pos_ = static_cast<std::size_t>(a.value);
        return a.value;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// A regular file read where the demuxer asks, every byte handed once to `seen` in file order: a
// read that reaches past the bytes seen so far passes the new ones on, and what the demuxer never
// read is read at the end (see `see_rest`). Seeks behave as over the same bytes in memory.
class WatchedFileSource final : public ByteSource {
  public:
    WatchedFileSource(int fd, std::uint64_t size, const ByteSink& seen)
        : fd_(fd), size_(size), seen_(seen) {}

    int read(std::uint8_t* buf, int size) override {
        for (;;) {
            const ssize_t n =
                ::pread(fd_, buf, static_cast<std::size_t>(size), static_cast<off_t>(pos_));
            if (n == 0) return AVERROR_EOF;
            if (n < 0) {
                if (errno == EINTR) continue;
                read_failed = true;
                return AVERROR(EIO);
            }
            const auto got = static_cast<std::uint64_t>(n);
            if (pos_ <= seen_to_ && pos_ + got > seen_to_) {
                seen_(
                    std::span<const std::uint8_t>(buf + (seen_to_ - pos_), pos_ + got - seen_to_));
                seen_to_ = pos_ + got;
            }
            pos_ += got;
            size_ = std::max(size_, pos_);
            return static_cast<int>(n);
        }
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        const SeekAnswer a = resolve_seek(static_cast<std::int64_t>(pos_),
                                          static_cast<std::int64_t>(size_), offset, whence);
        if (a.moves) pos_ = static_cast<std::uint64_t>(a.value);
        return a.value;
    }

    // Reads on from the last byte seen to the end of the file; false on a read error.
    bool see_rest() {
        std::vector<std::uint8_t> piece(kDecodeReadBuffer);
        for (;;) {
            const ssize_t n =
                ::pread(fd_, piece.data(), piece.size(), static_cast<off_t>(seen_to_));
            if (n == 0) return true;
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            seen_(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(n)));
            seen_to_ += static_cast<std::uint64_t>(n);
        }
    }

  private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    std::uint64_t seen_to_ = 0;
    const ByteSink& seen_;
};

int read_cb(void* opaque, std::uint8_t* buf, int size) {
    return static_cast<ByteSource*>(opaque)->read(buf, size);
}
std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    return static_cast<ByteSource*>(opaque)->seek(offset, whence);
}

// Owners of the FFmpeg objects of one decode.
struct IoContext {
    AVIOContext* ctx = nullptr;
    ~IoContext() {
        if (ctx) {
            av_freep(&ctx->buffer);
            avio_context_free(&ctx);
        }
    }
};
struct FormatContext {
    AVFormatContext* ctx = nullptr;
    ~FormatContext() { avformat_close_input(&ctx); }
};
struct CodecContext {
    AVCodecContext* ctx = nullptr;
    ~CodecContext() { avcodec_free_context(&ctx); }
};
struct Packet {
    AVPacket* pkt = av_packet_alloc();
    ~Packet() { av_packet_free(&pkt); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

// The containers this library reads; FFmpeg probes far more, and each demuxer is attack surface.
bool container_allowed(const char* name) {
    static constexpr std::array<std::string_view, 7> kAllowed = {
        "wav", "mp3", "aac", "mov,mp4,m4a,3gp,3g2,mj2", "flac", "ogg", "aiff"};
    return std::find(kAllowed.begin(), kAllowed.end(), std::string_view(name)) != kAllowed.end();
}

bool codec_allowed(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S16BE:
        case AV_CODEC_ID_PCM_U16LE:
        case AV_CODEC_ID_PCM_U16BE:
        case AV_CODEC_ID_PCM_S8:
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S24BE:
        case AV_CODEC_ID_PCM_U24LE:
        case AV_CODEC_ID_PCM_U24BE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_S32BE:
        case AV_CODEC_ID_PCM_U32LE:
        case AV_CODEC_ID_PCM_U32BE:
        case AV_CODEC_ID_PCM_S64LE:
        case AV_CODEC_ID_PCM_S64BE:
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64LE:
        case AV_CODEC_ID_PCM_F64BE:
        case AV_CODEC_ID_PCM_ALAW:
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_ALAC:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_VORBIS:
            return true;
        default:
            return false;
    }
}

// One sample of each format, integer samples scaled to full scale.
struct FromU8 {
    float operator()(const std::uint8_t* p) const { return (float(*p) - 128.0f) * (1.0f / 128.0f); }
};
template <class T, class Scale>
struct FromInt {
    float operator()(const std::uint8_t* p) const {
        T v;
        std::memcpy(&v, p, sizeof v);
        return Scale{}(v);
    }
};
struct ScaleS16 {
    float operator()(std::int16_t v) const { return float(v) * (1.0f / 32768.0f); }
};
struct ScaleS32 {
    float operator()(std::int32_t v) const { return float(double(v) * (1.0 / 2147483648.0)); }
};
struct ScaleS64 {
    float operator()(std::int64_t v) const {
        return float(double(v) * (1.0 / 9223372036854775808.0));
    }
};
struct AsFloat {
    float operator()(float v) const { return v; }
};
struct ScaleDbl {
    float operator()(double v) const { return float(v); }
};

// Writes `count` frames of one decoded buffer as stereo frames at `dst`: a mono buffer is doubled,
// the first two channels of a wider one are kept.
template <std::size_t Bytes, class Read>
void to_stereo(const AVFrame& frame, bool planar, std::size_t channels, std::size_t count,
               StereoFrame* dst, Read read) {
    const std::size_t right = channels > 1 ? 1 : 0;
    if (planar) {
        const std::uint8_t* l = frame.extended_data[0];
        const std::uint8_t* r = frame.extended_data[right];
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = {read(l + i * Bytes), read(r + i * Bytes)};
    } else {
        const std::uint8_t* p = frame.extended_data[0];
        const std::size_t stride = channels * Bytes;
        for (std::size_t i = 0; i < count; ++i, p += stride)
            dst[i] = {read(p), read(p + right * Bytes)};
    }
}

// Appends one decoded buffer to the stereo frames, choosing the sample format once per buffer.
void append_stereo(const AVFrame& frame, StereoFrames& out) {
    const int channels = frame.ch_layout.nb_channels;
    const int count = frame.nb_samples;
    if (channels <= 0 || count <= 0) return;
    const auto fmt = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const auto ch = static_cast<std::size_t>(channels);
    const auto n = static_cast<std::size_t>(count);
    const std::size_t base = out.size();
    if (out.capacity() - base < n)
        out.reserve(std::max(base + n, out.capacity() + out.capacity() / 2));
    out.resize(base + n);
    StereoFrame* dst = out.data() + base;
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8:
            to_stereo<1>(frame, planar, ch, n, dst, FromU8{});
            break;
        case AV_SAMPLE_FMT_S16:
            to_stereo<2>(frame, planar, ch, n, dst, FromInt<std::int16_t, ScaleS16>{});
            break;
        case AV_SAMPLE_FMT_S32:
            to_stereo<4>(frame, planar, ch, n, dst, FromInt<std::int32_t, ScaleS32>{});
            break;
        case AV_SAMPLE_FMT_S64:
            to_stereo<8>(frame, planar, ch, n, dst, FromInt<std::int64_t, ScaleS64>{});
            break;
        case AV_SAMPLE_FMT_FLT:
            to_stereo<4>(frame, planar, ch, n, dst, FromInt<float, AsFloat>{});
            break;
        case AV_SAMPLE_FMT_DBL:
            to_stereo<8>(frame, planar, ch, n, dst, FromInt<double, ScaleDbl>{});
            break;
        default:
            std::fill(dst, dst + n, StereoFrame{0.0f, 0.0f});
            break;
    }
}

// Frames to make room for before decoding: the stated length with a little to spare, so that the
// frames are written once into their final buffer. A stated length is only a claim of the file's:
// one far beyond what its bytes can hold is not believed.
std::size_t expected_frames(const AVFormatContext& format, const AVStream& stream,
                            std::uint32_t source_rate, std::int64_t file_bytes) {
    std::int64_t stated = 0;
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        stated = av_rescale_q(stream.duration, stream.time_base,
                              AVRational{1, static_cast<int>(source_rate)});
    else if (format.duration > 0 && format.duration != AV_NOPTS_VALUE)
        stated = av_rescale(format.duration, source_rate, AV_TIME_BASE);
    if (stated <= 0 || file_bytes <= 0) return 0;
    constexpr std::int64_t kMaxFramesPerByte = 64;
    if (stated / kMaxFramesPerByte > file_bytes) return 0;
    return static_cast<std::size_t>(stated + stated / 64 + 8192);
}

// Channel count as the track declares it; no layout counts as one channel.
std::uint16_t declared_channels(const AVCodecParameters& par) {
    const int n = par.ch_layout.nb_channels;
    if (n <= 0) return 1;
    return static_cast<std::uint16_t>(std::min(n, 65535));
}

// The length the audio track states, else the container's estimate (from the bit rate for
// an MP3 without a frame count); absent when neither states one.
std::optional<double> stated_seconds(const AVFormatContext& format, const AVStream& stream) {
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0 && stream.time_base.den > 0)
        return double(stream.duration) * stream.time_base.num / stream.time_base.den;
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        return double(format.duration) / AV_TIME_BASE;
    return std::nullopt;
}

std::string_view extension_hint(std::string_view name) {
    // The prober matches extensions on the name it is given; an empty name probes content only.
    const auto slash = name.find_last_of('/');
    const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (base.find('.') == std::string_view::npos) return {};
    return name;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += len;
    }
    return true;
}

// The converter on a thread of its own beside the decoder: decoded frames are handed over in
// batches, so that decoding and converting overlap. Where no thread can be had the decoder
// converts each batch itself. Only the converter's thread touches `out` until finish().
class ConverterThread {
  public:
    ConverterThread(SincStream& stream, StereoFrames& out) : stream_(stream), out_(out) {
        batch_.reserve(kBatch);
        try {
            thread_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "velkor-convert");
                run();
            });
        } catch (const std::system_error&) {
        }
    }
    ~ConverterThread() { stop(); }
    ConverterThread(const ConverterThread&) = delete;
    ConverterThread& operator=(const ConverterThread&) = delete;

    void push(std::span<const StereoFrame> frames) {
        batch_.insert(batch_.end(), frames.begin(), frames.end());
        if (batch_.size() >= kBatch) hand_over();
    }

    // Converts what is left and waits for the thread; rethrows what the conversion threw.
    void finish() {
        if (!batch_.empty()) hand_over();
        stop();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        stream_.finish(out_);
    }

  private:
    static constexpr std::size_t kBatch = 1 << 15;
    static constexpr std::size_t kMaxQueued = 4;

    void hand_over() {
        if (!thread_.joinable()) {
            stream_.push(batch_, out_);
            batch_.clear();
            return;
        }
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
        queue_.push_back(std::move(batch_));
        lock.unlock();
        ready_.notify_one();
        batch_ = StereoFrames();
        batch_.reserve(kBatch);
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    void run() {
        for (;;) {
            StereoFrames next;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (queue_.empty()) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            if (error_) continue;  // the rest is only drained
            try {
                stream_.push(next, out_);
            } catch (...) {
                error_ = std::current_exception();
            }
        }
    }

    SincStream& stream_;
    StereoFrames& out_;
    StereoFrames batch_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<StereoFrames> queue_;
    bool done_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

// With `probed` given, stops once the audio track is found and states what it declares there.
std::expected<DecodedAudio, MediaError> decode_source(ByteSource& source, const std::string& path,
                                                      std::uint32_t sample_rate,
                                                      AudioProbe* probed = nullptr) {
    IoContext io;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kDecodeReadBuffer));
    if (!buffer) return std::unexpected(MediaError::out_of_memory(path));
    io.ctx = avio_alloc_context(buffer, static_cast<int>(kDecodeReadBuffer), 0, &source, read_cb,
                                nullptr, seek_cb);
    if (!io.ctx) {
        av_free(buffer);
        return std::unexpected(MediaError::out_of_memory(path));
    }

    // A hint only when the extension is readable text; otherwise the content alone decides.
    std::string hint;
    if (auto h = extension_hint(path); !h.empty() && valid_utf8(h)) hint = std::string(h);

    const AVInputFormat* fmt = nullptr;
    int ret =
        av_probe_input_buffer2(io.ctx, &fmt, hint.empty() ? nullptr : hint.c_str(), nullptr, 0, 0);
    if (ret < 0) return std::unexpected(MediaError::probe(path, av_error_text(ret)));
    if (!fmt || !container_allowed(fmt->name))
        return std::unexpected(MediaError::probe(
            path, std::string("unsupported container format '") + (fmt ? fmt->name : "") + "'"));

    FormatContext format;
    format.ctx = avformat_alloc_context();
    if (!format.ctx) return std::unexpected(MediaError::out_of_memory(path));
    format.ctx->pb = io.ctx;
    format.ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ret = avformat_open_input(&format.ctx, hint.c_str(), fmt, nullptr);
    if (ret < 0) return std::unexpected(MediaError::probe(path, av_error_text(ret)));
    ret = avformat_find_stream_info(format.ctx, nullptr);
    if (ret < 0) return std::unexpected(MediaError::probe(path, av_error_text(ret)));

    const int stream_index =
        av_find_best_stream(format.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_index < 0) return std::unexpected(MediaError::no_audio_track(path));
    const AVStream* stream = format.ctx->streams[stream_index];
    const AVCodecParameters* par = stream->codecpar;
    if (!par || par->codec_type != AVMEDIA_TYPE_AUDIO || par->codec_id == AV_CODEC_ID_NONE)
        return std::unexpected(MediaError::no_codec_params(path));
    if (par->sample_rate <= 0) return std::unexpected(MediaError::unknown_sample_rate(path));
    const auto source_rate = static_cast<std::uint32_t>(par->sample_rate);
    const std::uint16_t channels = declared_channels(*par);
    if (probed) {
        *probed = AudioProbe{source_rate, channels, stated_seconds(*format.ctx, *stream)};
        return DecodedAudio{{}, path, sample_rate, source_rate, channels};
    }

    if (!codec_allowed(par->codec_id))
        return std::unexpected(MediaError::no_decoder(
            path, std::string("unsupported codec '") + avcodec_get_name(par->codec_id) + "'"));
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return std::unexpected(MediaError::no_decoder(path, "decoder not found"));
    CodecContext dec;
    dec.ctx = avcodec_alloc_context3(codec);
    if (!dec.ctx) return std::unexpected(MediaError::out_of_memory(path));
    ret = avcodec_parameters_to_context(dec.ctx, par);
    if (ret < 0) return std::unexpected(MediaError::no_decoder(path, av_error_text(ret)));
    ret = avcodec_open2(dec.ctx, codec, nullptr);
    if (ret < 0) return std::unexpected(MediaError::no_decoder(path, av_error_text(ret)));

    Packet packet;
    Frame frame;
    if (!packet.pkt || !frame.frame) return std::unexpected(MediaError::out_of_memory(path));

    // An MP4 edit list states the length without the encoder's priming and
    // padding; the demuxer trims the priming but leaves the padding of the
    // last packet, so the decoded audio is cut to the stated length.
    std::uint64_t stated_cut = std::numeric_limits<std::uint64_t>::max();
    if (std::string_view(fmt->name).starts_with("mov,mp4") && stream->duration > 0 &&
        stream->duration != AV_NOPTS_VALUE) {
        const std::int64_t stated = av_rescale_q(stream->duration, stream->time_base,
                                                 AVRational{1, static_cast<int>(source_rate)});
        if (stated > 0) stated_cut = static_cast<std::uint64_t>(stated);
    }

    // At another rate the frames go through the converter as they are decoded, straight into the
    // final buffer, so the whole file is never held at its own rate as well. Rates the converter
    // refuses are refused after the decode, as a whole-buffer conversion would.
    std::optional<SincStream> converter;
    if (source_rate != sample_rate) {
        if (auto opened = SincStream::open(source_rate, sample_rate))
            converter = std::move(*opened);
    }
    StereoFrames frames;
    StereoFrames piece;  // one decoded buffer on its way to the converter
    if (std::size_t want = expected_frames(*format.ctx, *stream, source_rate, avio_size(io.ctx));
        want > 0) {
        if (converter) want = resampled_length(want, source_rate, sample_rate) + 1;
        frames.reserve(want);
        detail::advise_huge_pages(frames.data(), want * sizeof(StereoFrame));
    }
    std::optional<ConverterThread> converting;
    if (converter) converting.emplace(*converter, frames);
    std::uint64_t decoded = 0;  // frames at the source's rate

    // Takes every buffer the decoder has ready; damaged data is passed over.
    auto drain = [&]() -> std::expected<void, MediaError> {
        for (;;) {
            int r = avcodec_receive_frame(dec.ctx, frame.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
            if (r == AVERROR_INVALIDDATA) continue;
            if (r < 0) return std::unexpected(MediaError::decode(path, av_error_text(r)));
            if (converter) {
                piece.clear();
                append_stereo(*frame.frame, piece);
                const std::uint64_t room = stated_cut - std::min(stated_cut, decoded);
                const auto keep =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), room));
                converting->push(std::span<const StereoFrame>(piece).first(keep));
                decoded += piece.size();
            } else {
                append_stereo(*frame.frame, frames);
                decoded = frames.size();
            }
            av_frame_unref(frame.frame);
        }
    };

    for (;;) {
        ret = av_read_frame(format.ctx, packet.pkt);
        if (ret == AVERROR_EOF || source.read_failed) break;
        if (ret < 0) return std::unexpected(MediaError::demux(path, av_error_text(ret)));
        if (packet.pkt->stream_index != stream_index) {
            av_packet_unref(packet.pkt);
            continue;
        }
        ret = avcodec_send_packet(dec.ctx, packet.pkt);
        av_packet_unref(packet.pkt);
        if (ret == AVERROR_INVALIDDATA) continue;  // a damaged packet: skip it
        if (ret < 0 && ret != AVERROR(EAGAIN))
            return std::unexpected(MediaError::decode(path, av_error_text(ret)));
        if (auto d = drain(); !d) return std::unexpected(d.error());
    }
    // What the decoder still holds at the end belongs to the file too.
    if (avcodec_send_packet(dec.ctx, nullptr) >= 0) {
        if (auto d = drain(); !d) return std::unexpected(d.error());
    }

    if (decoded == 0) return std::unexpected(MediaError::no_samples(path));

    if (converting) {
        converting->finish();
    } else {
        if (stated_cut < frames.size()) frames.resize(static_cast<std::size_t>(stated_cut));
        if (source_rate != sample_rate) {
            auto converted = resample_stereo_sinc(frames, source_rate, sample_rate);
            if (!converted) return std::unexpected(converted.error());
            frames = std::move(*converted);
        }
    }
    return DecodedAudio{std::move(frames), path, sample_rate, source_rate, channels};
}

std::expected<DecodedAudio, MediaError> guarded_decode(ByteSource& source, const std::string& path,
                                                       std::uint32_t sample_rate,
                                                       AudioProbe* probed = nullptr) {
    // Damaged input is expected here and handled; FFmpeg's warnings about it are only noise on
    // the standard error. A level someone else chose is left alone.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
    });
    try {
        return decode_source(source, path, sample_rate, probed);
    } catch (const std::bad_alloc&) {
        return std::unexpected(MediaError::out_of_memory(path));
    } catch (const std::length_error&) {
        return std::unexpected(MediaError::out_of_memory(path));
    }
}

}  // namespace

StereoFrames fold_to_stereo(std::span<const float> interleaved, std::size_t channels) {
    const std::size_t n = std::max<std::size_t>(channels, 1);
    StereoFrames frames;
    frames.reserve((interleaved.size() + n - 1) / n);
    for (std::size_t i = 0; i < interleaved.size(); i += n) {
        const std::size_t run = std::min(n, interleaved.size() - i);
        if (run == 1)
            frames.push_back({interleaved[i], interleaved[i]});
        else
            frames.push_back({interleaved[i], interleaved[i + 1]});
    }
    return frames;
}

std::expected<DecodedAudio, MediaError> decode_to_stereo(const std::filesystem::path& path,
                                                         std::uint32_t sample_rate) {
    const std::string shown = path.string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            MediaError::open(shown, std::error_code(errno, std::generic_category()).message()));
    FileSource source(fd);
    return guarded_decode(source, shown, sample_rate);
}

std::expected<AudioProbe, MediaError> probe(const std::filesystem::path& path) {
    const std::string shown = path.string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            MediaError::open(shown, std::error_code(errno, std::generic_category()).message()));
    FileSource source(fd);
    AudioProbe probed;
    auto opened = guarded_decode(source, shown, 0, &probed);
    if (!opened) return std::unexpected(opened.error());
    return probed;
}

std::expected<DecodedAudio, MediaError> decode_watched_file(int fd, std::string_view name,
                                                            std::uint32_t sample_rate,
                                                            const ByteSink& seen,
                                                            bool& read_failed) {
    read_failed = false;
    struct stat st {};
    const std::uint64_t size =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    WatchedFileSource source(fd, size, seen);
    auto decoded = guarded_decode(source, std::string(name), sample_rate);
    if (source.read_failed || !source.see_rest()) read_failed = true;
    return decoded;
}

std::expected<DecodedAudio, MediaError> decode_bytes_to_stereo(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               std::uint32_t sample_rate) {
    MemorySource source(bytes);
    return guarded_decode(source, std::string(name), sample_rate);
}

}  // namespace velkor::media
