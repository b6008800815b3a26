/*
 * Builds the error values of the media code: a kind, which picks the category, and a detail text
 * put together when the failure is reported. The named factories each fix the kind and wording, so
 * callers supply just paths, reasons or a version number. cat joins the pieces, code() and
 * prefix() turn the kind into text, and message() puts the prefix before the stored detail. The
 * reason is copied into the detail, so the views passed in need to live only for the call.
 */
#include "velkor/media/error.hpp"

#include <string>

namespace velkor::media {
namespace {

void append(std::string& out, std::string_view s) {
    out.append(s);
}
// Gives cat a way to take a number, since an integer does not convert to string_view. Version 7 is
// added as the digit "7".
void append(std::string& out, std::uint16_t v) {
    out.append(std::to_string(v));
}

// The comma fold calls append once per argument, left to right, so the text follows argument
// order. String literals reach the string_view overload by implicit conversion.
template <class... Args>
std::string cat(const Args&... args) {
    std::string out;
    (append(out, args), ...);
    return out;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new Kind lacks a case here. The return
// after it covers a value outside the enumerators.
std::string_view MediaError::code() const {
    switch (kind_) {
        case Kind::Io:
            return "io";
        case Kind::Decode:
            return "decode";
        case Kind::Loudness:
            return "loudness";
        case Kind::TileCache:
            return "tile_cache";
    }
    return "io";
}

// Each text ends in a colon and a space because message() appends the detail directly. A new Kind
// needs a case both here and in code().
std::string_view MediaError::prefix() const {
    switch (kind_) {
        case Kind::Io:
            return "io error: ";
        case Kind::Decode:
            return "decode error: ";
        case Kind::Loudness:
            return "loudness error: ";
        case Kind::TileCache:
            return "tile cache error: ";
    }
    return "io error: ";
}

// For example, open("a.wav", "denied") gives "io error: open a.wav: denied".
std::string MediaError::message() const {
    return std::string(prefix()) + detail_;
}

MediaError MediaError::open(std::string_view path, std::string_view reason) {
    return {Kind::Io, cat("open ", path, ": ", reason)};
}
MediaError MediaError::hash_read(std::string_view path, std::string_view reason) {
    return {Kind::Io, cat("hash ", path, ": ", reason)};
}
MediaError MediaError::create(std::string_view path, std::string_view reason) {
    return {Kind::Io, cat("create ", path, ": ", reason)};
}
MediaError MediaError::write(std::string_view path, std::string_view reason) {
    return {Kind::Io, cat("write ", path, ": ", reason)};
}
MediaError MediaError::rename(std::string_view from, std::string_view to, std::string_view reason) {
    return {Kind::Io, cat("rename ", from, " to ", to, ": ", reason)};
}

MediaError MediaError::probe(std::string_view path, std::string_view reason) {
    return {Kind::Decode, cat("probe ", path, ": ", reason)};
}
MediaError MediaError::no_audio_track(std::string_view path) {
    return {Kind::Decode, cat("no audio track in ", path)};
}
MediaError MediaError::no_codec_params(std::string_view path) {
    return {Kind::Decode, cat("no audio codec params in ", path)};
}
MediaError MediaError::unknown_sample_rate(std::string_view path) {
    return {Kind::Decode, cat("unknown sample rate in ", path)};
}
MediaError MediaError::no_decoder(std::string_view path, std::string_view reason) {
    return {Kind::Decode, cat("no decoder for ", path, ": ", reason)};
}
MediaError MediaError::demux(std::string_view path, std::string_view reason) {
    return {Kind::Decode, cat("demux ", path, ": ", reason)};
}
MediaError MediaError::decode(std::string_view path, std::string_view reason) {
    return {Kind::Decode, cat("decode ", path, ": ", reason)};
}
MediaError MediaError::no_samples(std::string_view path) {
    return {Kind::Decode, cat("no samples decoded from ", path)};
}
// Counts as a Decode error, with the same text that decode() would give for the reason "out of
// memory".
MediaError MediaError::out_of_memory(std::string_view path) {
    return {Kind::Decode, cat("decode ", path, ": out of memory")};
}

MediaError MediaError::resampler_init(std::string_view reason) {
    return {Kind::Decode, cat("resampler init: ", reason)};
}
MediaError MediaError::resample(std::string_view reason) {
    return {Kind::Decode, cat("resample: ", reason)};
}
MediaError MediaError::resample_tail(std::string_view reason) {
    return {Kind::Decode, cat("resample tail: ", reason)};
}
MediaError MediaError::resample_flush(std::string_view reason) {
    return {Kind::Decode, cat("resample flush: ", reason)};
}

// The reason alone is the detail: with "invalid mode", message() reads "loudness error: invalid
// mode".
MediaError MediaError::loudness(std::string_view reason) {
    return {Kind::Loudness, std::string(reason)};
}

MediaError MediaError::tile_truncated_header() {
    return {Kind::TileCache, "tile cache: truncated header"};
}
MediaError MediaError::tile_bad_magic() {
    return {Kind::TileCache, "tile cache: bad magic"};
}
MediaError MediaError::tile_unsupported_version(std::uint16_t version) {
    return {Kind::TileCache, cat("tile cache: unsupported version ", version)};
}
MediaError MediaError::tile_truncated_payload() {
    return {Kind::TileCache, "tile cache: truncated payload"};
}

}  // namespace velkor::media
