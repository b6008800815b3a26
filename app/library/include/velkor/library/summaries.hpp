#pragma once
// What the library's records say about one artist or one album: derived from
// the track list at every call (nothing is kept), plus the picture the
// artist and album metadata name. Records without an artist belong to the
// artist "Working Files", those without an album to the album "Unsorted".

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velkor::library {

class FileStore;

inline constexpr const char* kWorkingFilesGroup = "Working Files";
inline constexpr const char* kUnsortedGroup = "Unsorted";

// Smallest and largest whole BPM of a group.
struct BpmRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
    bool operator==(const BpmRange&) const = default;
};

struct ArtistViewModel {
    std::string name;
    std::int64_t trackCount = 0;
    std::int64_t albumCount = 0;
    double totalDuration = 0;  // seconds
    std::optional<BpmRange> bpmRange;
    std::optional<std::string> photoFileName;

    const std::string& id() const { return name; }
    bool operator==(const ArtistViewModel&) const = default;

    // Whether the photo is in the artwork folder now: asked of the file
    // system at each call, under the process's data folder or the one given.
    bool hasCustomPhoto() const;
    bool hasCustomPhoto(const FileStore& files) const;
};

struct AlbumViewModel {
    std::string artistName;
    std::string albumName;
    std::int64_t trackCount = 0;
    double totalDuration = 0;  // seconds
    std::optional<BpmRange> bpmRange;
    std::optional<std::string> artworkFileName;

    std::string id() const { return artistName + "|" + albumName; }
    bool operator==(const AlbumViewModel&) const = default;

    bool hasCustomArtwork() const;
    bool hasCustomArtwork(const FileStore& files) const;
};

// Over every field in order; -0 and +0 seconds hash alike, as they compare equal.
std::size_t qHash(const ArtistViewModel& m, std::size_t seed = 0) noexcept;
std::size_t qHash(const AlbumViewModel& m, std::size_t seed = 0) noexcept;

}  // namespace velkor::library
