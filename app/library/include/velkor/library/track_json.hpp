#pragma once
// The stored form of tracks, credits and generation settings, and the
// library file: a JSON array of tracks in which one unreadable record costs
// only itself.
//
// Writing: absent optional fields are left out, never null; ids are 36
// upper-case characters; dates are seconds since 2001-01-01Z; members come out
// sorted (their order carries no meaning), without indentation, with "/"
// written as "\/". Reading: keys that are no field name are dropped, null
// counts as absent, ids read in either case, integers accept 3.0 and doubles
// accept integers; any other wrong type rejects the record.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library {

using generation::params::DecodeError;

// Where a value that JSON cannot hold (not a number, infinite) was replaced
// while writing: one line per field.
using WriteWarning = std::function<void(const std::string&)>;

template <class T>
std::expected<T, DecodeError> decodeRecord(const nlohmann::json& j, std::string_view path = {});
template <>
std::expected<Credit, DecodeError> decodeRecord<Credit>(const nlohmann::json& j,
                                                        std::string_view path);
template <>
std::expected<GenerationParams, DecodeError> decodeRecord<GenerationParams>(const nlohmann::json& j,
                                                                            std::string_view path);
template <>
std::expected<Track, DecodeError> decodeRecord<Track>(const nlohmann::json& j,
                                                      std::string_view path);

nlohmann::json encodeCredit(const Credit& c);
// `owner` names the track in warnings about values JSON cannot hold.
nlohmann::json encodeGenerationParams(const GenerationParams& p, const WriteWarning& warn = {},
                                      const std::string& owner = {});
// A value JSON cannot hold is written as absent (optional fields) or 0
// (required ones) with one "[LibraryStore] " line, so that one bad probe
// result cannot stop every later save.
nlohmann::json encodeTrack(const Track& t, const WriteWarning& warn = {});

// The elements of a stored array that read as T, and how many did not.
template <class T>
struct ReadEach {
    std::vector<T> values;
    std::size_t skipped = 0;
};

// Fails only when `array` is no array; an element that does not read is counted.
template <class T>
std::expected<ReadEach<T>, DecodeError> readEach(const nlohmann::json& array) {
    if (!array.is_array()) return std::unexpected(DecodeError{"", "expected an array"});
    ReadEach<T> out;
    out.values.reserve(array.size());
    for (const auto& element : array) {
        if (auto v = decodeRecord<T>(element))
            out.values.push_back(std::move(*v));
        else
            ++out.skipped;
    }
    return out;
}

struct LibraryFileError {
    std::string message;
};

// The text of "library.json": an error only when it is not JSON or its top
// level is not an array.
std::expected<ReadEach<Track>, LibraryFileError> decodeLibrary(std::string_view text);
// The text to write to "library.json". `warn` defaults to the standard output.
std::string encodeLibrary(const std::vector<Track>& tracks, const WriteWarning& warn = {});
// Finished JSON text with every "/" written "\/", as the library's files have it.
std::string escapeSlashes(std::string_view json);

}  // namespace velkor::library
