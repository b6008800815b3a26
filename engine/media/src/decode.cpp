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

#include "av_input.hpp"
#include "huge_pages.hpp"
#include "velkor/media/resample.hpp"

namespace velkor::media {
namespace {

using detail::AudioInput;
using detail::av_error_text;
using detail::ByteSource;
using detail::FileSource;
using detail::Frame;
using detail::open_audio_input;
using detail::Packet;
using detail::quiet_ffmpeg_log;
using detail::resolve_seek;
using detail::SeekAnswer;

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

// The converter on threads of its own beside the decoder: the input is cut into runs of output
// frames as it is decoded, the runs are converted side by side on `workers` threads and put into
// `out` in the order they were cut, so the frames are those one converter makes. At most a few
// runs per thread are under way at a time, so the decoder waits rather than the runs pile up.
// With no worker (or where no thread can be had) the decoder converts each run itself. Each run
// that lands in `out` is handed to `sink` (when set), one call at a time, the last one by finish().
class ConverterPool {
  public:
    ConverterPool(SincStream& stream, StereoFrames& out, const FrameSink& sink,
                  std::size_t workers)
        : stream_(stream), out_(out), sink_(sink) {
        for (std::size_t i = 0; i < workers; ++i) {
            try {
                threads_.emplace_back([this] {
                    pthread_setname_np(pthread_self(), "velkor-convert");
                    work();
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        most_under_way_ = 2 * threads_.size() + 1;
    }
    ~ConverterPool() { stop(); }
    ConverterPool(const ConverterPool&) = delete;
    ConverterPool& operator=(const ConverterPool&) = delete;

    void push(std::span<const StereoFrame> frames) {
        stream_.take(frames);
        pending_ += frames.size();
        if (pending_ >= kBatch) hand_over(false);
    }

    // Converts what is left and waits for the threads; rethrows what a conversion threw.
    void finish() {
        hand_over(true);
        stop();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

  private:
    static constexpr std::size_t kBatch = 1 << 15;

    struct Job {
        std::uint64_t seq = 0;
        SincStream::Run run;
        StereoFrames made;
    };

    void hand_over(bool last) {
        pending_ = 0;
        if (threads_.empty()) {
            stream_.cut(last, inline_.run);
            convert(inline_);
            land(inline_.made);
            return;
        }
        Job job;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return under_way_ < most_under_way_; });
            ++under_way_;
            if (!spare_.empty()) {
                job = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // The buffers of a landed run are used again: runs are large, and fresh ones would come
        // from the system and go back to it each time.
        job.seq = next_seq_++;
        stream_.cut(last, job.run);
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

    void convert(Job& job) const {
        job.made.resize(job.run.frames());
        stream_.convert(job.run, job.made.data());
    }

    void land(const StereoFrames& made) {
        if (made.empty()) return;
        const std::size_t at = out_.size();
        out_.insert(out_.end(), made.begin(), made.end());
        if (sink_) sink_(std::span<const StereoFrame>(out_).subspan(at));
    }

    // Runs converted out of turn wait in `done_` until those cut before them have landed.
    void land_in_order(Job job) {
        std::unique_lock lock(land_mutex_);
        done_.push_back(std::move(job));
        for (;;) {
            auto it = std::ranges::find(done_, next_landing_, &Job::seq);
            if (it == done_.end()) return;
            Job next = std::move(*it);
            done_.erase(it);
            ++next_landing_;
            if (!error_) {
                try {
                    land(next.made);
                } catch (...) {
                    error_ = std::current_exception();
                }
            }
            {
                std::lock_guard queue_lock(mutex_);
                --under_way_;
                spare_.push_back(std::move(next));
            }
            room_.notify_one();
        }
    }

    void stop() {
        if (threads_.empty()) return;
        {
            std::lock_guard lock(mutex_);
            done_queueing_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_)
            t.join();
        threads_.clear();
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return done_queueing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                convert(job);
            } catch (...) {
                std::lock_guard lock(land_mutex_);
                if (!error_) error_ = std::current_exception();
                job.made.clear();
            }
            land_in_order(std::move(job));
        }
    }

    SincStream& stream_;
    StereoFrames& out_;
    const FrameSink& sink_;
    std::size_t pending_ = 0;  // frames taken since the last run was cut
    Job inline_;               // the one run of a pool without threads
    std::uint64_t next_seq_ = 0;
    std::mutex mutex_;  // the queue and the count of runs under way
    std::condition_variable ready_, room_;
    std::deque<Job> queue_;
    std::vector<Job> spare_;
    std::size_t under_way_ = 0, most_under_way_ = 1;
    bool done_queueing_ = false;
    std::mutex land_mutex_;  // out_, done_, next_landing_ and error_ while the threads run
    std::vector<Job> done_;
    std::uint64_t next_landing_ = 0;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

std::expected<DecodedAudio, MediaError> decode_source(ByteSource& source, const std::string& path,
                                                      std::uint32_t sample_rate,
                                                      const FrameSink& sink, std::size_t converters,
                                                      bool probe_only = false) {
    AudioInput input;
    if (auto opened = open_audio_input(source, path, !probe_only, input); !opened)
        return std::unexpected(opened.error());
    const std::uint32_t source_rate = input.source_rate;
    const std::uint16_t channels = input.channels;
    if (probe_only) return DecodedAudio{{}, path, sample_rate, source_rate, channels};
    AVFormatContext* const format_ctx = input.format.ctx;
    const AVStream* const stream = input.stream;
    const int stream_index = input.stream_index;
    AVCodecContext* const dec_ctx = input.dec.ctx;
    int ret = 0;

    Packet packet;
    Frame frame;
    if (!packet.pkt || !frame.frame) return std::unexpected(MediaError::out_of_memory(path));

    const std::uint64_t stated_cut = input.stated_cut;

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
    if (std::size_t want =
            expected_frames(*format_ctx, *stream, source_rate, avio_size(input.io.ctx));
        want > 0) {
        if (converter) want = resampled_length(want, source_rate, sample_rate) + 1;
        frames.reserve(want);
        detail::advise_huge_pages(frames.data(), want * sizeof(StereoFrame));
    }
    std::optional<ConverterPool> converting;
    if (converter) converting.emplace(*converter, frames, sink, converters);
    std::uint64_t decoded = 0;  // frames at the source's rate
    // Frames at the source's rate are final as they are decoded, up to the stated end.
    const bool hand_as_decoded = sink && source_rate == sample_rate;
    std::size_t handed = 0;

    // Takes every buffer the decoder has ready; damaged data is passed over.
    auto drain = [&]() -> std::expected<void, MediaError> {
        for (;;) {
            int r = avcodec_receive_frame(dec_ctx, frame.frame);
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
                if (hand_as_decoded) {
                    const auto end =
                        static_cast<std::size_t>(std::min<std::uint64_t>(decoded, stated_cut));
                    if (end > handed)
                        sink(std::span<const StereoFrame>(frames).subspan(handed, end - handed));
                    handed = std::max(handed, end);
                }
            }
            av_frame_unref(frame.frame);
        }
    };

    for (;;) {
        ret = av_read_frame(format_ctx, packet.pkt);
        if (ret == AVERROR_EOF || source.read_failed) break;
        if (ret < 0) return std::unexpected(MediaError::demux(path, av_error_text(ret)));
        if (packet.pkt->stream_index != stream_index) {
            av_packet_unref(packet.pkt);
            continue;
        }
        ret = avcodec_send_packet(dec_ctx, packet.pkt);
        av_packet_unref(packet.pkt);
        if (ret == AVERROR_INVALIDDATA) continue;  // a damaged packet: skip it
        if (ret < 0 && ret != AVERROR(EAGAIN))
            return std::unexpected(MediaError::decode(path, av_error_text(ret)));
        if (auto d = drain(); !d) return std::unexpected(d.error());
    }
    // What the decoder still holds at the end belongs to the file too.
    if (avcodec_send_packet(dec_ctx, nullptr) >= 0) {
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
            if (sink) sink(frames);
        }
    }
    return DecodedAudio{std::move(frames), path, sample_rate, source_rate, channels};
}

std::expected<DecodedAudio, MediaError> guarded_decode(ByteSource& source, const std::string& path,
                                                       std::uint32_t sample_rate,
                                                       const FrameSink& sink = {},
                                                       std::size_t converters = 1) {
    quiet_ffmpeg_log();
    try {
        return decode_source(source, path, sample_rate, sink, converters);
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
    quiet_ffmpeg_log();
    try {
        AudioInput input;
        if (auto opened = open_audio_input(source, shown, false, input); !opened)
            return std::unexpected(opened.error());
        const std::uint64_t frames = std::min(input.stated_frames, input.stated_cut);
        return AudioProbe{input.source_rate, input.channels,
                          static_cast<double>(frames) / input.source_rate};
    } catch (const std::bad_alloc&) {
        return std::unexpected(MediaError::out_of_memory(shown));
    }
}

std::expected<DecodedAudio, MediaError> decode_watched_file(int fd, std::string_view name,
                                                            std::uint32_t sample_rate,
                                                            const ByteSink& seen, bool& read_failed,
                                                            const FrameSink& frames_ready,
                                                            std::size_t converters) {
    read_failed = false;
    struct stat st {};
    const std::uint64_t size =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    WatchedFileSource source(fd, size, seen);
    auto decoded =
        guarded_decode(source, std::string(name), sample_rate, frames_ready, converters);
    if (source.read_failed || !source.see_rest()) read_failed = true;
    return decoded;
}

std::expected<DecodedAudio, MediaError> decode_bytes_to_stereo(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               std::uint32_t sample_rate,
                                                               const FrameSink& frames_ready,
                                                               std::size_t converters) {
    MemorySource source(bytes);
    return guarded_decode(source, std::string(name), sample_rate, frames_ready, converters);
}

}  // namespace velkor::media
