/*
 * Loads WAV files as stereo float frames and brings them to a wanted sample rate. The whole file
 * is read into memory, its chunks are walked to find the format and the sample bytes, and those
 * are decoded to floats and folded to two channels. A second step resamples the buffer when its
 * rate differs from the one asked for. Failures travel back as text in std::expected, with the
 * file path added while loading.
 */
#include "velkor/render/wav.hpp"

#include <fmt/format.h>
#include <cstring>
#include <fstream>

#include "staged_file.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/media/resample.hpp"

namespace velkor::render {
namespace {

// WAV numbers are little-endian; building them from single bytes works at odd addresses and on a
// host of either byte order.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct WavFormat {
    bool is_float = false;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    // Bytes from the start of one frame to the next, which may be more than the samples fill.
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

// Points into the byte vector given to parse_wav and owns nothing, so that vector must outlive it.
struct ParsedWav {
    WavFormat fmt;
    const std::uint8_t* data = nullptr;
    std::size_t data_bytes = 0;
};

// Walks the chunks; a text describes what is wrong with the file.
std::expected<ParsedWav, std::string> parse_wav(const std::vector<std::uint8_t>& b) {
    // The RIFF size in bytes 4 to 7 is not looked at; the length of the vector bounds the walk.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::unexpected("not a RIFF/WAVE file");
    ParsedWav out;
    bool have_fmt = false, have_data = false;
    std::size_t at = 12;
    // Needs a full 8-byte chunk header and stops at the first data chunk, so nothing behind the
    // samples is read. Chunks with other names are stepped over.
    while (at + 8 <= b.size() && !have_data) {
        const std::uint8_t* id = b.data() + at;
        // Kept in 64 bits so that the sum for the next chunk does not wrap at 32 bits when the
        // size is near 0xFFFFFFFF.
        const std::uint64_t size = get32(b.data() + at + 4);
        const std::size_t body = at + 8;
        // Cannot go below zero, because the loop condition has just checked that the header fits.
        const std::size_t avail = b.size() - body;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16 || size > avail) return std::unexpected("truncated fmt chunk");
            const std::uint8_t* f = b.data() + body;
            std::uint16_t tag = get16(f);
            out.fmt.channels = get16(f + 2);
            out.fmt.sample_rate = get32(f + 4);
            out.fmt.block_align = get16(f + 12);
            out.fmt.bits = get16(f + 14);
            // The extensible form keeps the real tag in its sub-format, which starts at byte 24 of
            // a body of at least 40.
            if (tag == 0xFFFE) {
                if (size < 40) return std::unexpected("truncated extensible fmt chunk");
                tag = get16(f + 24);  // first two bytes of the sub-format GUID
            }
            if (tag == 1)
                out.fmt.is_float = false;
            else if (tag == 3)
                out.fmt.is_float = true;
            else
                return std::unexpected(fmt::format("unsupported format tag 0x{:04X}", tag));
            have_fmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!have_fmt) return std::unexpected("data chunk before fmt chunk");
            out.data = b.data() + body;
            // A streamed file may leave the size unset; take what is there.
            out.data_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, avail));
            have_data = true;
        }
        // Chunks start at even offsets, so an odd size is followed by one pad byte: a body at 20
        // with size 5 puts the next header at 26.
        at = body + size + (size & 1);
    }
    if (!have_fmt) return std::unexpected("no fmt chunk");
    if (!have_data) return std::unexpected("no data chunk");
    if (out.fmt.sample_rate == 0) return std::unexpected("sample rate 0");
    if (out.fmt.channels == 0) return std::unexpected("0 channels");
    return out;
}

}  // namespace

std::expected<std::shared_ptr<const AudioBuf>, std::string> load_wav_stereo(
    const std::filesystem::path& path) {
    const std::string p = path.string();
    std::vector<std::uint8_t> bytes;
    {
        // Opened at the end so that tellg gives the file size; the read then starts again from 0.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) return std::unexpected(fmt::format("open {}: {}", p, detail::errno_text(errno)));
        const auto size = static_cast<std::size_t>(in.tellg());
        bytes.resize(size);
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            return std::unexpected(fmt::format("read {}: {}", p, detail::errno_text(errno)));
    }
    auto parsed = parse_wav(bytes);
    if (!parsed) return std::unexpected(fmt::format("open {}: {}", p, parsed.error()));
    // This name hides the fmt namespace for plain use, but fmt::format still resolves, since a
    // name before :: is looked up among namespaces and types only.
    const WavFormat& fmt = parsed->fmt;
    // The range of 1 to 32 bits also keeps the width at 1 to 4 bytes and the shifts below within
    // their types.
    const bool ok = fmt.is_float ? fmt.bits == 32 : (fmt.bits >= 1 && fmt.bits <= 32);
    if (!ok)
        return std::unexpected(fmt::format("unsupported wav format {}/{} bit in {}",
                                           fmt.is_float ? "Float" : "Int", fmt.bits, p));
    // Rounded up to whole bytes: 12 bits take 2 bytes and 20 bits take 3.
    const std::size_t width = (fmt.bits + 7) / 8;  // bytes per stored sample
    // Also rules out a block align of 0 before the divisions below, since width and channels are
    // both at least 1 here.
    if (fmt.block_align < width * fmt.channels)
        return std::unexpected(
            fmt::format("read {}: block align {} too small for {} channels of {} bit", p,
                        fmt.block_align, fmt.channels, fmt.bits));
    const std::size_t nframes = parsed->data_bytes / fmt.block_align;
    if (parsed->data_bytes % fmt.block_align != 0)
        return std::unexpected(fmt::format("read {}: data ends inside a frame", p));

    // Both rates start as the file's own; a later resampling changes sample_rate alone.
    auto make_buf = [&](std::vector<Frame2> frames) {
        auto buf = std::make_shared<AudioBuf>();
        buf->source = p;
        frames.shrink_to_fit();
        buf->frames = std::move(frames);
        buf->sample_rate = fmt.sample_rate;
        buf->source_sample_rate = fmt.sample_rate;
        buf->source_channels = fmt.channels;
        return std::shared_ptr<const AudioBuf>(std::move(buf));
    };
    if (fmt.is_float && fmt.channels == 2 && fmt.block_align == sizeof(Frame2)) {
        // The package's own asset layout: the samples are the frames.
        std::vector<Frame2> frames(nframes);
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (nframes > 0) std::memcpy(frames.data(), parsed->data, nframes * sizeof(Frame2));
        return make_buf(std::move(frames));
    }

    std::vector<float> samples;
    samples.reserve(nframes * fmt.channels);
    // Full scale maps to 1: at 16 bits the factor is 1/32768, so -32768 becomes -1 and 32767 ends
    // just below 1.
    const double scale = 1.0 / static_cast<double>(1ull << (fmt.bits - 1));
    for (std::size_t f = 0; f < nframes; ++f) {
        const std::uint8_t* fr = parsed->data + f * fmt.block_align;
        for (std::size_t c = 0; c < fmt.channels; ++c) {
            const std::uint8_t* s = fr + c * width;
            if (fmt.is_float) {
                float v;
                std::memcpy(&v, s, 4);
                samples.push_back(v);
            } else if (width == 1) {
                // 8-bit WAV samples are unsigned around 128.
                samples.push_back(static_cast<float>((int(s[0]) - 128) * scale));
            } else {
                std::uint32_t u = 0;
                for (std::size_t i = 0; i < width; ++i)
                    u |= std::uint32_t(s[i]) << (8 * i);
                // Sign-extend from the container, then drop the unused low bits.
                const int shift = 32 - int(width) * 8;
                // Moving the sample to the top puts its sign in bit 31, and the shift back copies
                // it down. The 24-bit value 0xFFFFFF becomes 0xFFFFFF00 and then -1.
                std::int32_t v = static_cast<std::int32_t>(u << shift) >> shift;
                // 12 bits in a 2-byte container are shifted by 4, so 0x7FF0 becomes 2047, which
                // scales to 2047/2048.
                v >>= int(width) * 8 - fmt.bits;
                samples.push_back(static_cast<float>(v * scale));
            }
        }
    }
    return make_buf(media::fold_to_stereo(samples, fmt.channels));
}

std::expected<std::shared_ptr<const AudioBuf>, std::string> load_wav_stereo_48k(
    const std::filesystem::path& path) {
    auto buf = load_wav_stereo(path);
    if (!buf) return buf;
    return audio_buf_at_rate(*buf, 48000);
}

// Forwards to the media resampler and turns its error into plain text.
std::expected<std::vector<Frame2>, std::string> resample_stereo_sinc(std::span<const Frame2> frames,
                                                                     std::uint32_t source_rate,
                                                                     std::uint32_t target_rate) {
    auto r = media::resample_stereo_sinc(frames, source_rate, target_rate);
    if (!r) return std::unexpected(r.error().detail());
    return std::move(*r);
}

// A buffer already at the wanted rate is returned as the same pointer, without a copy. Otherwise a
// new buffer is built and the input stays as it was. The pointer must not be null.
std::expected<std::shared_ptr<const AudioBuf>, std::string> audio_buf_at_rate(
    const std::shared_ptr<const AudioBuf>& buf, std::uint32_t rate) {
    if (buf->sample_rate == rate) return buf;
    auto frames = resample_stereo_sinc(buf->frames, buf->sample_rate, rate);
    if (!frames) return std::unexpected(std::move(frames.error()));
    auto out = std::make_shared<AudioBuf>();
    out->source = buf->source;
    frames->shrink_to_fit();
    out->frames = std::move(*frames);
    out->sample_rate = rate;
    // Still tells what the file had: a 44100 file brought to 48000 keeps 44100 here.
    out->source_sample_rate = buf->source_sample_rate;
    out->source_channels = buf->source_channels;
    return std::shared_ptr<const AudioBuf>(std::move(out));
}

}  // namespace velkor::render
