#pragma once
// The pictures the user gave an artist or an album, as "artist_metadata.json"
// and "album_metadata.json" hold them: one object keyed by artist name, one
// keyed by "<artist>|<album>".

#include <map>
#include <optional>
#include <string>

#include "velkor/library/track_json.hpp"

namespace velkor::library {

struct ArtistMetadata {
    std::string name;
    std::optional<std::string> photoFileName;
    bool operator==(const ArtistMetadata&) const = default;
};

struct AlbumMetadata {
    std::string artistName;
    std::string albumName;
    std::optional<std::string> artworkFileName;
    bool operator==(const AlbumMetadata&) const = default;
};

// Strict: required members present as strings, optional ones absent, null or
// strings; any other type rejects the record. Unknown members are ignored.
template <>
std::expected<ArtistMetadata, DecodeError> decodeRecord<ArtistMetadata>(const nlohmann::json& j,
                                                                        std::string_view path);
template <>
std::expected<AlbumMetadata, DecodeError> decodeRecord<AlbumMetadata>(const nlohmann::json& j,
                                                                      std::string_view path);

// The stored form: field names as keys, an absent picture left out.
nlohmann::json encodeMetadata(const ArtistMetadata& m);
nlohmann::json encodeMetadata(const AlbumMetadata& m);

// The whole file as one object of records: one record that does not read
// rejects the file, as the store then keeps what it had.
template <class T>
std::expected<std::map<std::string, T>, DecodeError> decodeMetadataMap(const nlohmann::json& j) {
    if (!j.is_object()) return std::unexpected(DecodeError{"", "expected an object"});
    std::map<std::string, T> out;
    for (const auto& [key, value] : j.items()) {
        auto v = decodeRecord<T>(value, key);
        if (!v) return std::unexpected(v.error());
        out.emplace(key, std::move(*v));
    }
    return out;
}

}  // namespace velkor::library
