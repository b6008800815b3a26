#pragma once
// The opening half of every FFmpeg read in this library: where the bytes come from, the owners of
// the FFmpeg objects, and the checks of container, audio stream and codec. The whole-file decoders
// and the streaming reader open a file the same way, so they accept and refuse the same files.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "velkor/media/error.hpp"

namespace velkor::media::detail {

std::string av_error_text(int err);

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
SeekAnswer resolve_seek(std::int64_t pos, std::int64_t size, std::int64_t offset, int whence);

// An open file descriptor, closed with the source.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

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

// Owners of the FFmpeg objects of one read.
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

// One opened audio stream of a container (members in the order they must be released: the
// decoder before the container before its byte context).
struct AudioInput {
    IoContext io;
    FormatContext format;
    CodecContext dec;  // none when opened without a decoder
    int stream_index = -1;
    const AVStream* stream = nullptr;
    std::uint32_t source_rate = 0;
    std::uint16_t channels = 0;  // as the track declares it; none counts as one
    // The length the container states, in frames at the source's rate; 0 when unknown.
    std::uint64_t stated_frames = 0;
    // Where the decoded audio is cut: an MP4 edit list states the length without the encoder's
    // priming and padding; the demuxer trims the priming but leaves the padding of the last packet.
    std::uint64_t stated_cut = std::numeric_limits<std::uint64_t>::max();
    bool mp4 = false;
};

// Probes and opens `source` (named `path` in messages) into `into`; with `open_decoder` the
// stream's decoder too, refusing codecs this library does not read.
std::expected<void, MediaError> open_audio_input(ByteSource& source, const std::string& path,
                                                 bool open_decoder, AudioInput& into);

// Damaged input is expected and handled; FFmpeg's warnings about it are only noise on the
// standard error. A level someone else chose is left alone.
void quiet_ffmpeg_log();

}  // namespace velkor::media::detail
