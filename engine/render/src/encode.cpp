#include "velkor/render/encode.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <limits>

#include "staged_file.hpp"
#include "velkor/render/loudness.hpp"
#include "wav_format.hpp"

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
    if (lower == "streaming" || lower == "stream") return LoudnessTarget::Streaming;
    if (lower == "club") return LoudnessTarget::Club;
    if (lower == "broadcast") return LoudnessTarget::Broadcast;
    return LoudnessTarget::None;
}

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
    return std::numeric_limits<float>::quiet_NaN();
}

namespace {

void apply_gain_db(std::span<Frame2> frames, float db) {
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
    LoudnessReport r;
    r.target = target;
    r.before = integrated_lufs(frames, sample_rate);
    if (target == LoudnessTarget::None || !std::isfinite(r.before)) {
        r.gain = 0.0f;
        r.after = r.before;
        r.peak = peak_dbfs(frames);
        return r;
    }
    const float goal = loudness_target_lufs(target);
    r.gain = goal - r.before;
    if (r.gain != 0.0f) apply_gain_db(frames, r.gain);
    r.after = integrated_lufs(frames, sample_rate);
    if (std::isfinite(r.after) && std::fabs(goal - r.after) > 0.1f) {
        const float more = goal - r.after;
        apply_gain_db(frames, more);
        r.gain += more;
        r.after = integrated_lufs(frames, sample_rate);
    }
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

// ---- 24-bit WAV ----

std::expected<void, std::string> write_wav_i24(const std::filesystem::path& path,
                                               std::span<const Frame2> frames,
                                               std::uint32_t sample_rate) {
    std::filesystem::path failed;
    if (auto r = detail::make_parent_dirs(path, failed); !r)
        return std::unexpected(fmt::format("mkdir {}: {}", failed.string(), r.error()));
    return detail::write_wav_file(
        path, sample_rate, 24, detail::WavSubFormat::Pcm, frames.size(),
        [&](std::uint64_t from, std::uint64_t to, std::string& out) {
            for (std::uint64_t i = from; i < to; ++i) {
                for (float s : frames[i]) {
                    const double c = std::clamp(static_cast<double>(s), -1.0, 1.0);
                    const double v = std::clamp(std::round(c * 8388607.0), -8388608.0, 8388607.0);
                    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
                    out.push_back(static_cast<char>(u & 0xFF));
                    out.push_back(static_cast<char>((u >> 8) & 0xFF));
                    out.push_back(static_cast<char>((u >> 16) & 0xFF));
                }
            }
        });
}

// ---- AAC in M4A ----

namespace {

std::string av_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

struct AacWriter {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    bool header_written = false;

    ~AacWriter() {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (fmt) {
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }

    // Moves every packet the encoder has ready into the file.
    int drain() {
        for (;;) {
            int rc = avcodec_receive_packet(enc, pkt);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
            if (rc < 0) return rc;
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            rc = av_interleaved_write_frame(fmt, pkt);
            if (rc < 0) return rc;
        }
    }
};

}  // namespace

std::expected<void, std::string> encode_aac_m4a(const std::filesystem::path& path,
                                                std::span<const Frame2> frames,
                                                std::uint32_t sample_rate, std::int64_t bit_rate) {
    std::filesystem::path failed;
    if (auto r = detail::make_parent_dirs(path, failed); !r)
        return std::unexpected(fmt::format("mkdir {}: {}", failed.string(), r.error()));
    auto create_failed = [](int rc) {
        return std::unexpected(fmt::format("ExtAudioFileCreateWithURL failed ({})", av_text(rc)));
    };

    // The encoder writes a temporary file beside the path; it replaces the
    // path only once complete.
    auto tmp = detail::staging_path_for(path);
    tmp += ".m4a";
    struct RemoveTmp {
        const std::filesystem::path& p;
        bool keep = false;
        ~RemoveTmp() {
            if (!keep) {
                std::error_code ec;
                std::filesystem::remove(p, ec);
            }
        }
    } remove_tmp{tmp};

    // The muxer's and encoder's notes (extension, quantiser average) are noise here.
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
    AacWriter w;
    int rc = avformat_alloc_output_context2(&w.fmt, nullptr, "ipod", tmp.c_str());
    if (rc < 0 || !w.fmt) return create_failed(rc < 0 ? rc : AVERROR(ENOMEM));
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return create_failed(AVERROR_ENCODER_NOT_FOUND);
    w.stream = avformat_new_stream(w.fmt, nullptr);
    w.enc = avcodec_alloc_context3(codec);
    if (!w.stream || !w.enc) return create_failed(AVERROR(ENOMEM));
    w.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.enc->sample_rate = static_cast<int>(sample_rate);
    av_channel_layout_default(&w.enc->ch_layout, 2);
    w.enc->time_base = AVRational{1, static_cast<int>(sample_rate)};
    if (bit_rate > 0) w.enc->bit_rate = bit_rate;
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(w.enc, codec, nullptr)) < 0) return create_failed(rc);
    if ((rc = avcodec_parameters_from_context(w.stream->codecpar, w.enc)) < 0)
        return create_failed(rc);
    w.stream->time_base = w.enc->time_base;
    if ((rc = avio_open(&w.fmt->pb, tmp.c_str(), AVIO_FLAG_WRITE)) < 0) return create_failed(rc);
    // The edit list counts in the movie time scale; at the sample rate it
    // states the render's exact length, priming and padding cut away.
    AVDictionary* opts = nullptr;
    av_dict_set_int(&opts, "movie_timescale", sample_rate, 0);
    rc = avformat_write_header(w.fmt, &opts);
    av_dict_free(&opts);
    if (rc < 0) return create_failed(rc);
    w.header_written = true;

    // The client side: interleaved float frames, split into the encoder's
    // planar packets of 1024 frames.
    const int packet_frames = w.enc->frame_size > 0 ? w.enc->frame_size : 1024;
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    if (!w.frame || !w.pkt)
        return std::unexpected(
            fmt::format("ExtAudioFile set client format failed ({})", av_text(AVERROR(ENOMEM))));
    w.frame->format = AV_SAMPLE_FMT_FLTP;
    w.frame->sample_rate = w.enc->sample_rate;
    if ((rc = av_channel_layout_copy(&w.frame->ch_layout, &w.enc->ch_layout)) < 0)
        return std::unexpected(
            fmt::format("ExtAudioFile set client format failed ({})", av_text(rc)));
    w.frame->nb_samples = packet_frames;
    if ((rc = av_frame_get_buffer(w.frame, 0)) < 0)
        return std::unexpected(
            fmt::format("ExtAudioFile set client format failed ({})", av_text(rc)));

    auto write_failed = [](int code) {
        return std::unexpected(fmt::format("ExtAudioFileWrite failed ({})", av_text(code)));
    };
    constexpr std::size_t kChunk = 16384;
    std::int64_t pts = 0;
    for (std::size_t chunk = 0; chunk < frames.size(); chunk += kChunk) {
        const std::size_t chunk_end = std::min(frames.size(), chunk + kChunk);
        for (std::size_t at = chunk; at < chunk_end; at += packet_frames) {
            const std::size_t n = std::min<std::size_t>(packet_frames, chunk_end - at);
            if ((rc = av_frame_make_writable(w.frame)) < 0) return write_failed(rc);
            auto* l = reinterpret_cast<float*>(w.frame->data[0]);
            auto* r = reinterpret_cast<float*>(w.frame->data[1]);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = frames[at + i][0];
                r[i] = frames[at + i][1];
            }
            w.frame->nb_samples = static_cast<int>(n);
            w.frame->pts = pts;
            pts += static_cast<std::int64_t>(n);
            if ((rc = avcodec_send_frame(w.enc, w.frame)) < 0) return write_failed(rc);
            if ((rc = w.drain()) < 0) return write_failed(rc);
        }
    }
    // Closing finishes the encoding: flush the encoder, then the trailer.
    if ((rc = avcodec_send_frame(w.enc, nullptr)) < 0) return write_failed(rc);
    if ((rc = w.drain()) < 0) return write_failed(rc);
    if ((rc = av_write_trailer(w.fmt)) < 0) return write_failed(rc);
    if ((rc = avio_closep(&w.fmt->pb)) < 0) return write_failed(rc);

    if (auto r = detail::sync_file(tmp); !r)
        return std::unexpected(fmt::format("finalize {}: {}", path.string(), r.error()));
    if (auto r = detail::rename_into_place(tmp, path); !r)
        return std::unexpected(fmt::format("finalize {}: {}", path.string(), r.error()));
    remove_tmp.keep = true;
    return {};
}

}  // namespace velkor::render
