/*
 * Opens audio through FFmpeg on top of a ByteSource, in stages that each fill more of one
 * AudioInput: I/O context, probed container, demuxer, chosen stream with its rate, channels and
 * stated length, and on request a decoder. Containers and codecs outside two fixed lists are
 * refused before their demuxer or decoder is opened. The remaining helpers turn FFmpeg's seek
 * requests and error codes into plain answers.
 */
#include "av_input.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "velkor/media/decode.hpp"

namespace velkor::media::detail {
namespace {

// `opaque` is the ByteSource address given to avio_alloc_context, so the source must outlive the
// I/O context.
int read_cb(void* opaque, std::uint8_t* buf, int size) {
    return static_cast<ByteSource*>(opaque)->read(buf, size);
}
std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    return static_cast<ByteSource*>(opaque)->seek(offset, whence);
}

// The containers this library reads; FFmpeg probes far more, and each demuxer is attack surface.
bool container_allowed(const char* name) {
    // Compared whole with the demuxer's name. The long entry is one demuxer's full name, commas
    // included, and would no longer match if split.
    static constexpr std::array<std::string_view, 7> kAllowed = {
        "wav", "mp3", "aac", "mov,mp4,m4a,3gp,3g2,mj2", "flac", "ogg", "aiff"};
    return std::find(kAllowed.begin(), kAllowed.end(), std::string_view(name)) != kAllowed.end();
}

// A codec missing here is refused even when the linked FFmpeg has a decoder for it.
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

std::string_view extension_hint(std::string_view name) {
    // The prober matches extensions on the name it is given; an empty name probes content only.
    const auto slash = name.find_last_of('/');
    // Only a dot in the last path component counts: "a.b/song" gives an empty hint, "a.b/song.wav"
    // comes back whole.
    const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (base.find('.') == std::string_view::npos) return {};
    return name;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte in lead position matches no case and gets 0.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        // Must precede the loop below, which would otherwise read past the end when the text stops
        // in mid-sequence.
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::string av_error_text(int err) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> buf{};
    if (av_strerror(err, buf.data(), buf.size()) < 0) return "error " + std::to_string(err);
    return std::string(buf.data());
}

// Computes only and moves nothing. The flag is true just for a new position; a size query and a
// refusal both carry false.
SeekAnswer resolve_seek(std::int64_t pos, std::int64_t size, std::int64_t offset, int whence) {
    std::int64_t base = 0;
    // FFmpeg may OR AVSEEK_FORCE into `whence`; left in, it would make every case miss.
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
    // Compares against the distances to both ends instead of adding first, so a huge offset cannot
    // overflow the sum. With size 100 and position 40, SEEK_CUR accepts -40 to 60; landing exactly
    // on the end is allowed.
    if (offset < -base || offset > size - base) return {AVERROR(EINVAL), false};
    return {base + offset, true};
}

void quiet_ffmpeg_log() {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        // Changes the level only while it is still FFmpeg's default, so a level the host program
        // chose earlier stays.
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
    });
}

// On an error, whatever was already allocated stays in `into`, so the caller must not treat a
// partly filled one as open.
std::expected<void, MediaError> open_audio_input(ByteSource& source, const std::string& path,
                                                 bool open_decoder, AudioInput& into) {
    // FFmpeg may free or replace this buffer, so it has to come from av_malloc. The context takes
    // it over once created; before that, a failure has to free it here.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kDecodeReadBuffer));
    if (!buffer) return std::unexpected(MediaError::out_of_memory(path));
    into.io.ctx = avio_alloc_context(buffer, static_cast<int>(kDecodeReadBuffer), 0, &source,
                                     read_cb, nullptr, seek_cb);
    if (!into.io.ctx) {
        av_free(buffer);
        return std::unexpected(MediaError::out_of_memory(path));
    }

    // A hint only when the extension is readable text; otherwise the content alone decides.
    std::string hint;
    if (auto h = extension_hint(path); !h.empty() && valid_utf8(h)) hint = std::string(h);

    const AVInputFormat* fmt = nullptr;
    // The probe puts the bytes it consumed back into the I/O context, so the demuxer opened below
    // still starts at the beginning.
    int ret = av_probe_input_buffer2(into.io.ctx, &fmt, hint.empty() ? nullptr : hint.c_str(),
                                     nullptr, 0, 0);
    if (ret < 0) return std::unexpected(MediaError::probe(path, av_error_text(ret)));
    if (!fmt || !container_allowed(fmt->name))
        return std::unexpected(MediaError::probe(
            path, std::string("unsupported container format '") + (fmt ? fmt->name : "") + "'"));

    into.format.ctx = avformat_alloc_context();
    if (!into.format.ctx) return std::unexpected(MediaError::out_of_memory(path));
    into.format.ctx->pb = into.io.ctx;
    // Marks `pb` as the caller's: closing the format context leaves the I/O context alone, and it
    // needs its own release.
    into.format.ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Passing `fmt` holds FFmpeg to the container just checked instead of letting it probe again.
    // On failure this call frees the format context and nulls the pointer.
    ret = avformat_open_input(&into.format.ctx, hint.c_str(), fmt, nullptr);
    if (ret < 0) return std::unexpected(MediaError::probe(path, av_error_text(ret)));
    ret = avformat_find_stream_info(into.format.ctx, nullptr);
    if (ret < 0) return std::unexpected(MediaError::probe(path, av_error_text(ret)));

    const int stream_index =
        av_find_best_stream(into.format.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_index < 0) return std::unexpected(MediaError::no_audio_track(path));
    const AVStream* stream = into.format.ctx->streams[stream_index];
    const AVCodecParameters* par = stream->codecpar;
    if (!par || par->codec_type != AVMEDIA_TYPE_AUDIO || par->codec_id == AV_CODEC_ID_NONE)
        return std::unexpected(MediaError::no_codec_params(path));
    if (par->sample_rate <= 0) return std::unexpected(MediaError::unknown_sample_rate(path));
    into.stream_index = stream_index;
    into.stream = stream;
    into.source_rate = static_cast<std::uint32_t>(par->sample_rate);
    const int n = par->ch_layout.nb_channels;
    // An undeclared layout counts as one channel, and the cap keeps the count within 16 bits.
    into.channels = n <= 0 ? 1 : static_cast<std::uint16_t>(std::min(n, 65535));
    into.mp4 = std::string_view(fmt->name).starts_with("mov,mp4");

    const AVRational per_frame{1, static_cast<int>(into.source_rate)};
    std::int64_t stated = 0;
    // The stream's own duration is preferred, converted from its time base to frames: 2000 ticks
    // of 1/1000 s at 44100 Hz give 88200. The container's duration, in AV_TIME_BASE units, is the
    // fallback; with neither, the length is 0.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        stated = av_rescale_q(stream->duration, stream->time_base, per_frame);
    else if (into.format.ctx->duration > 0 && into.format.ctx->duration != AV_NOPTS_VALUE)
        stated = av_rescale(into.format.ctx->duration, into.source_rate, AV_TIME_BASE);
    into.stated_frames = stated > 0 ? static_cast<std::uint64_t>(stated) : 0;
    // Set only from the stream's own duration, never from the container's fallback value.
    if (into.mp4 && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && stated > 0)
        into.stated_cut = static_cast<std::uint64_t>(stated);
    // Without a decoder the codec list is not consulted, so success here does not mean the track
    // can be decoded.
    if (!open_decoder) return {};

    if (!codec_allowed(par->codec_id))
        return std::unexpected(MediaError::no_decoder(
            path, std::string("unsupported codec '") + avcodec_get_name(par->codec_id) + "'"));
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return std::unexpected(MediaError::no_decoder(path, "decoder not found"));
    into.dec.ctx = avcodec_alloc_context3(codec);
    if (!into.dec.ctx) return std::unexpected(MediaError::out_of_memory(path));
    // The decoder takes its rate, layout and codec setup data from these parameters, so they must
    // be copied before it is opened.
    ret = avcodec_parameters_to_context(into.dec.ctx, par);
    if (ret < 0) return std::unexpected(MediaError::no_decoder(path, av_error_text(ret)));
    ret = avcodec_open2(into.dec.ctx, codec, nullptr);
    if (ret < 0) return std::unexpected(MediaError::no_decoder(path, av_error_text(ret)));
    return {};
}

}  // namespace velkor::media::detail
