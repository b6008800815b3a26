/*
 * Converts artist and album metadata records to and from JSON. Decoding first checks that the
 * value is an object, then reads its fields one by one and stops at the first failure, returning
 * an error that holds the path of the bad field and a reason. Encoding leaves out absent optional
 * fields, which decoding reads back as absent.
 */
#include "velkor/library/metadata.hpp"

namespace velkor::library {

namespace {

using Json = nlohmann::json;

// Joins with a dot, or gives the bare key at the root: "a" and "name" make "a.name", an empty path
// makes "name".
std::string at(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

// Returns the error, or nullopt on success, and writes out only on success. An explicit null
// counts as missing, but an empty string is accepted.
std::optional<DecodeError> required(const Json& j, std::string_view path, const char* key,
                                    std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return DecodeError{at(path, key), "missing"};
    if (!it->is_string()) return DecodeError{at(path, key), "expected a string"};
    out = it->get<std::string>();
    return std::nullopt;
}

// An absent key or a null leaves out untouched and is no error; a value of another type still
// fails.
std::optional<DecodeError> optional(const Json& j, std::string_view path, const char* key,
                                    std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return DecodeError{at(path, key), "expected a string"};
    out = it->get<std::string>();
    return std::nullopt;
}

}  // namespace

template <>
std::expected<ArtistMetadata, DecodeError> decodeRecord<ArtistMetadata>(const Json& j,
                                                                        std::string_view path) {
    // Checked first so that a wrong value is reported at the record's own path, not as a missing
    // field.
    if (!j.is_object())
        return std::unexpected(DecodeError{std::string(path), "expected an object"});
    ArtistMetadata m;
    if (auto e = required(j, path, "name", m.name)) return std::unexpected(*e);
    if (auto e = optional(j, path, "photoFileName", m.photoFileName)) return std::unexpected(*e);
    return m;
}

// Keys other than these three are ignored, not rejected.
template <>
std::expected<AlbumMetadata, DecodeError> decodeRecord<AlbumMetadata>(const Json& j,
                                                                      std::string_view path) {
    if (!j.is_object())
        return std::unexpected(DecodeError{std::string(path), "expected an object"});
    AlbumMetadata m;
    if (auto e = required(j, path, "artistName", m.artistName)) return std::unexpected(*e);
    if (auto e = required(j, path, "albumName", m.albumName)) return std::unexpected(*e);
    if (auto e = optional(j, path, "artworkFileName", m.artworkFileName))
        return std::unexpected(*e);
    return m;
}

Json encodeMetadata(const ArtistMetadata& m) {
    Json j{{"name", m.name}};
    // Tests presence, not content, so an empty file name is written and comes back as present.
    if (m.photoFileName) j["photoFileName"] = *m.photoFileName;
    return j;
}

Json encodeMetadata(const AlbumMetadata& m) {
    Json j{{"artistName", m.artistName}, {"albumName", m.albumName}};
    if (m.artworkFileName) j["artworkFileName"] = *m.artworkFileName;
    return j;
}

}  // namespace velkor::library
