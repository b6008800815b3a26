#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor::media {

// The one error of every media operation. Each case carries a detail text; displayed, the case's
// prefix comes first ("decode error: probe a.wav: Invalid data found when processing input").
// Every message text of the library is made by one of the named constructors below.
class MediaError {
  public:
    enum class Kind : std::uint8_t { Io, Decode, Loudness, TileCache };

    MediaError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    // Stable machine-readable name of the case: "io", "decode", "loudness", "tile_cache".
    std::string_view code() const;
    // "io error: ", "decode error: ", "loudness error: ", "tile cache error: ".
    std::string_view prefix() const;
    // prefix() followed by detail().
    std::string message() const;

    bool operator==(const MediaError&) const = default;

    // Opening and reading files.
    static MediaError open(std::string_view path, std::string_view reason);
    static MediaError hash_read(std::string_view path, std::string_view reason);
    static MediaError create(std::string_view path, std::string_view reason);
    static MediaError write(std::string_view path, std::string_view reason);
    static MediaError rename(std::string_view from, std::string_view to, std::string_view reason);

    // Decoding.
    static MediaError probe(std::string_view path, std::string_view reason);
    static MediaError no_audio_track(std::string_view path);
    static MediaError no_codec_params(std::string_view path);
    static MediaError unknown_sample_rate(std::string_view path);
    static MediaError no_decoder(std::string_view path, std::string_view reason);
    static MediaError demux(std::string_view path, std::string_view reason);
    static MediaError decode(std::string_view path, std::string_view reason);
    static MediaError no_samples(std::string_view path);
    static MediaError out_of_memory(std::string_view path);

    // Resampling (also reported as decode errors).
    static MediaError resampler_init(std::string_view reason);
    static MediaError resample(std::string_view reason);
    static MediaError resample_tail(std::string_view reason);
    static MediaError resample_flush(std::string_view reason);

    // Loudness meter: the meter's own message is the whole detail.
    static MediaError loudness(std::string_view reason);

    // Tile cache files.
    static MediaError tile_truncated_header();
    static MediaError tile_bad_magic();
    static MediaError tile_unsupported_version(std::uint16_t version);
    static MediaError tile_truncated_payload();

  private:
    Kind kind_;
    std::string detail_;
};

}  // namespace velkor::media
