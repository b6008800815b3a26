// Artist and album groups, derived from the track list at each call; the
// views call these while drawing, so each is one walk of the list (plus a
// set and a sort for the name lists).
#include <QFileInfo>
#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/text_order.hpp"

namespace velkor::library {

namespace {

// Absent and empty count alike as missing; a value holding only spaces is text and forms a group
// of its own.
bool isMissingText(const std::optional<std::string>& v) {
    return !v || v->empty();
}

// A track can belong to two groups. One whose artist is present but empty matches the empty name
// through the first test and kWorkingFilesGroup through the second, while one with no artist
// matches only kWorkingFilesGroup. A track actually tagged with that group's name joins the same
// group. The name lists and getArtistGroups follow this rule too, so a change here must be made
// there as well.
bool inArtistGroup(const Track& t, const std::string& name) {
    if (t.artist && *t.artist == name) return true;
    return name == kWorkingFilesGroup && isMissingText(t.artist);
}

// The album name is tested only within the artist's group, so equal album titles by different
// artists stay apart.
bool inAlbumGroup(const Track& t, const std::string& artist, const std::string& album) {
    if (!inArtistGroup(t, artist)) return false;
    if (t.album && *t.album == album) return true;
    return album == kUnsortedGroup && isMissingText(t.album);
}

// Sorts by a key computed once per name, not at each comparison. The pairs point at the strings
// inside the set, which must therefore outlive the sort; the result holds copies.
std::vector<std::string> inPlainTextOrder(const std::set<std::string>& names) {
    std::vector<std::pair<std::string, const std::string*>> keyed;
    keyed.reserve(names.size());
    for (const auto& n : names)
        keyed.emplace_back(plainTextSortKey(n), &n);
    // Names equal after composition stay in byte order, as the set holds them.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (const auto& [key, name] : keyed)
        out.push_back(*name);
    return out;
}

// Whole BPM toward zero. A value with no whole number (not finite, or beyond
// 64 bits) is left out of the range rather than clamped to a made-up tempo.
std::optional<std::int64_t> wholeBpm(double bpm) {
    // The upper bound is exclusive because 2^63 is one more than the largest int64, while -2^63
    // itself fits. The test has to come before the cast, since converting an out-of-range double
    // is undefined. Examples: 127.9 gives 127 and -0.5 gives 0.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(bpm)) return std::nullopt;
    const double whole = std::trunc(bpm);
    if (whole < -kLimit || whole >= kLimit) return std::nullopt;
    return std::int64_t(whole);
}

// Running sums for one group, fed one track at a time. The range stays empty until a track with a
// usable tempo arrives.
struct GroupTotals {
    std::int64_t count = 0;
    double duration = 0;
    std::optional<BpmRange> bpm;

    void add(const Track& t) {
        ++count;
        duration += t.duration;
        // Count and duration are already updated here, so a track without a usable tempo still
        // counts. Tracks at 120.7, none and 98.2 give a count of 3 and a range of 98 to 120.
        if (!t.bpm) return;
        const auto whole = wholeBpm(*t.bpm);
        if (!whole) return;
        if (!bpm)
            bpm = BpmRange{*whole, *whole};
        else
            bpm = BpmRange{std::min(bpm->min, *whole), std::max(bpm->max, *whole)};
    }
};

// Asks the file system at each call, so a name whose file has been deleted gives false. A
// directory of that name gives false too.
bool artworkFileExists(const FileStore& files, const std::optional<std::string>& name) {
    if (!name) return false;
    return QFileInfo(files.artworkDirectory() + "/" + QString::fromStdString(*name)).isFile();
}

// Hashes the bytes in place without building a QString; passing the length keeps embedded zero
// bytes in the hash.
std::size_t hashText(const std::string& s) {
    return ::qHash(QByteArrayView(s.data(), qsizetype(s.size())));
}

// Fields fed in order, each mixed into what came before.
struct SummaryHasher {
    std::size_t seed;
    void feed(std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }
    // Presence first, so an absent value and a present 0 or "" hash apart.
    void feedOptional(const std::optional<std::int64_t>& v) {
        feed(v.has_value());
        if (v) feed(::qHash(*v));
    }
    void feedOptional(const std::optional<std::string>& v) {
        feed(v.has_value());
        if (v) feed(hashText(*v));
    }
    // A missing range feeds two absence marks, one for each end.
    void feedTotals(double duration, const std::optional<BpmRange>& range) {
        feed(::qHash(duration == 0 ? 0.0 : duration));  // -0 == +0
        feedOptional(range ? std::optional(range->min) : std::nullopt);
        feedOptional(range ? std::optional(range->max) : std::nullopt);
    }
};

}  // namespace

std::vector<std::string> LibraryStore::getAllArtists() const {
    std::set<std::string> names;
    bool anyMissing = false;
    for (const Track& t : tracks_) {
        if (t.artist) names.insert(*t.artist);
        anyMissing = anyMissing || isMissingText(t.artist);
    }
    // The set merges this with a track that carries the group's name as its real artist, so the
    // name is listed once.
    if (anyMissing) names.insert(kWorkingFilesGroup);
    return inPlainTextOrder(names);
}

std::int64_t LibraryStore::getTracksCount(const std::string& artist) const {
    return std::count_if(tracks_.begin(), tracks_.end(),
                         [&](const Track& t) { return inArtistGroup(t, artist); });
}

// Without an artist the whole list is in scope, and an album title shared by several artists
// appears once. With an artist that matches no track the result is empty.
std::vector<std::string> LibraryStore::getAllAlbums(const std::optional<std::string>& artist) const {
    std::set<std::string> names;
    bool anyInScope = false, anyMissing = false;
    for (const Track& t : tracks_) {
        if (artist && !inArtistGroup(t, *artist)) continue;
        anyInScope = true;
        if (t.album) names.insert(*t.album);
        anyMissing = anyMissing || isMissingText(t.album);
    }
    if (!anyInScope) return {};
    if (anyMissing) names.insert(kUnsortedGroup);
    return inPlainTextOrder(names);
}

std::int64_t LibraryStore::getTracksCount(const std::string& artist,
                                          const std::string& album) const {
    return std::count_if(tracks_.begin(), tracks_.end(),
                         [&](const Track& t) { return inAlbumGroup(t, artist, album); });
}

// Gathers the counts in one walk instead of calling getTracksCount for each name, which would walk
// the list again every time. The numbers must agree with those calls.
std::vector<LibraryArtistGroup> LibraryStore::getArtistGroups() const {
    struct Counts {
        std::int64_t tracks = 0;
        std::map<std::string, std::int64_t> albums;
    };
    std::map<std::string, Counts> groups;
    const auto add = [](Counts& c, const Track& t) {
        ++c.tracks;
        // The same two groups an album name falls in as inAlbumGroup reads them.
        if (t.album) ++c.albums[*t.album];
        // The second test keeps a track already counted under the group's own name from being
        // counted there twice. An artist with albums "A", "A" and none gets A 2 and kUnsortedGroup
        // 1.
        if (isMissingText(t.album) && !(t.album && *t.album == kUnsortedGroup))
            ++c.albums[kUnsortedGroup];
    };
    for (const Track& t : tracks_) {
        // An empty artist adds the track to the group of the empty name here and to
        // kWorkingFilesGroup below, so the group counts can add up to more than the number of
        // tracks.
        if (t.artist) add(groups[*t.artist], t);
        if (isMissingText(t.artist) && !(t.artist && *t.artist == kWorkingFilesGroup))
            add(groups[kWorkingFilesGroup], t);
    }
    std::set<std::string> artistNames;
    for (const auto& [name, counts] : groups)
        artistNames.insert(name);
    std::vector<LibraryArtistGroup> out;
    out.reserve(groups.size());
    for (const std::string& name : inPlainTextOrder(artistNames)) {
        // The names come from the map's own keys, so at() finds each one; the same holds for the
        // albums below.
        const Counts& c = groups.at(name);
        std::set<std::string> albumNames;
        for (const auto& [album, n] : c.albums)
            albumNames.insert(album);
        LibraryArtistGroup g{name, c.tracks, {}};
        for (const std::string& album : inPlainTextOrder(albumNames))
            g.albums.emplace_back(album, c.albums.at(album));
        out.push_back(std::move(g));
    }
    return out;
}

// Walks the list twice, once for the totals and once in getAllAlbums. A name without tracks yields
// zero counts and no range, yet can still pick up a photo name from the metadata.
ArtistViewModel LibraryStore::getArtistViewModel(const std::string& name) const {
    GroupTotals totals;
    for (const Track& t : tracks_)
        if (inArtistGroup(t, name)) totals.add(t);
    ArtistViewModel m;
    m.name = name;
    m.trackCount = totals.count;
    m.albumCount = std::int64_t(getAllAlbums(name).size());
    m.totalDuration = totals.duration;
    m.bpmRange = totals.bpm;
    if (auto it = artistMetadata_.find(name); it != artistMetadata_.end())
        m.photoFileName = it->second.photoFileName;
    return m;
}

AlbumViewModel LibraryStore::getAlbumViewModel(const std::string& artist,
                                               const std::string& album) const {
    GroupTotals totals;
    for (const Track& t : tracks_)
        if (inAlbumGroup(t, artist, album)) totals.add(t);
    AlbumViewModel m;
    m.artistName = artist;
    m.albumName = album;
    m.trackCount = totals.count;
    m.totalDuration = totals.duration;
    m.bpmRange = totals.bpm;
    // The metadata is looked up by the key albumKey builds from both names, so artwork belongs to
    // an artist and album pair and not to a title alone.
    if (auto it = albumMetadata_.find(albumKey(artist, album)); it != albumMetadata_.end())
        m.artworkFileName = it->second.artworkFileName;
    return m;
}

bool ArtistViewModel::hasCustomPhoto() const {
    return hasCustomPhoto(FileStore::shared());
}

// True only when a photo name is set and its file is present; the overload without arguments
// checks the shared store.
bool ArtistViewModel::hasCustomPhoto(const FileStore& files) const {
    return artworkFileExists(files, photoFileName);
}

bool AlbumViewModel::hasCustomArtwork() const {
    return hasCustomArtwork(FileStore::shared());
}

bool AlbumViewModel::hasCustomArtwork(const FileStore& files) const {
    return artworkFileExists(files, artworkFileName);
}

// Equal models must hash equal, so a field that equality ignores must not be fed here. The
// caller's seed starts the chain, and the feeding order is part of the result.
std::size_t qHash(const ArtistViewModel& m, std::size_t seed) noexcept {
    SummaryHasher h{seed};
    h.feed(hashText(m.name));
    h.feed(::qHash(m.trackCount));
    h.feed(::qHash(m.albumCount));
    h.feedTotals(m.totalDuration, m.bpmRange);
    h.feedOptional(m.photoFileName);
    return h.seed;
}

std::size_t qHash(const AlbumViewModel& m, std::size_t seed) noexcept {
    SummaryHasher h{seed};
    h.feed(hashText(m.artistName));
    h.feed(hashText(m.albumName));
    h.feed(::qHash(m.trackCount));
    h.feedTotals(m.totalDuration, m.bpmRange);
    h.feedOptional(m.artworkFileName);
    return h.seed;
}

}  // namespace velkor::library
