#include "velkor/library_browser/album_grid.hpp"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "velkor/foundation/id_text.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::library_browser::AlbumGrid {

using library::Track;

QString singlePrefix() {
    static const QString prefix = QChar(u'\0') + QStringLiteral("__single__");
    return prefix;
}

bool isSingleKey(const QString& key) { return key.startsWith(singlePrefix()); }

QCollator groupCollator() {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

std::vector<AlbumGroup> albumGroups(const std::vector<const Track*>& tracks) {
    return albumGroups(tracks, groupCollator());
}

namespace {

// A group's sort key is made of the case-folded text (not every collator
// backend honours case insensitivity in its sort keys), and a single's
// without its prefix: both singles carry it, and a NUL ends some backends' keys.
QCollatorSortKey sortKeyOf(const QString& key, const QCollator& collator) {
    const QString text = isSingleKey(key) ? key.mid(singlePrefix().size()) : key;
    return collator.sortKey(text.toCaseFolded());
}

const QCollatorSortKey& keptSortKey(const QString& key, const QCollator& collator, SortKeys& keys) {
    auto found = keys.byKey.find(key);
    if (found == keys.byKey.end()) found = keys.byKey.emplace(key, sortKeyOf(key, collator)).first;
    return found->second;
}

std::vector<AlbumGroup> grouped(const std::vector<const Track*>& tracks, const QCollator& collator,
                                SortKeys* keys) {
    std::vector<AlbumGroup> groups;
    std::unordered_map<std::string_view, std::size_t> byAlbum;
    byAlbum.reserve(tracks.size() / 4 + 16);
    for (std::uint32_t at = 0; at < tracks.size(); ++at) {
        const Track* t = tracks[at];
        if (!t->album) {
            groups.push_back({singlePrefix() + foundation::idText(t->id), {t}, {at}});
            continue;
        }
        auto [it, added] = byAlbum.try_emplace(std::string_view(*t->album), groups.size());
        if (added) groups.push_back({QString::fromStdString(*t->album), {}, {}});
        groups[it->second].tracks.push_back(t);
        groups[it->second].positions.push_back(at);
    }
    // One sort key per group, so the sort compares bytes, not texts.
    struct Keyed {
        bool single;
        QCollatorSortKey sortKey;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const bool single = isSingleKey(groups[i].key);
        if (!keys) keyed.push_back({single, sortKeyOf(groups[i].key, collator), i});
        else keyed.push_back({single, keptSortKey(groups[i].key, collator, *keys), i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.single != b.single) return b.single;
        return a.sortKey.compare(b.sortKey) < 0;
    });
    std::vector<AlbumGroup> ordered;
    ordered.reserve(groups.size());
    for (const Keyed& k : keyed) ordered.push_back(std::move(groups[k.index]));
    return ordered;
}

// Keys of groups long gone are not kept for ever: past a few times the
// groups there are, they are made again.
bool keysOutOfDate(const SortKeys& keys, const QString& locale, std::size_t trackCount) {
    return keys.locale != locale || keys.byKey.size() > 4 * trackCount + 1024;
}

}  // namespace

std::vector<AlbumGroup> albumGroups(const std::vector<const Track*>& tracks,
                                    const QCollator& collator) {
    return grouped(tracks, collator, nullptr);
}

std::vector<AlbumGroup> albumGroups(const std::vector<const Track*>& tracks, SortKeys& keys) {
    const QCollator collator = groupCollator();
    const QString locale = collator.locale().name();
    if (keysOutOfDate(keys, locale, tracks.size())) {
        keys.byKey.clear();
        keys.locale = locale;
    }
    return grouped(tracks, collator, &keys);
}

QString groupKey(const Track& track) {
    return track.album ? QString::fromStdString(*track.album)
                       : singlePrefix() + foundation::idText(track.id);
}

std::optional<GroupOrder> GroupOrder::over(SortKeys& keys, std::size_t trackCount) {
    QCollator collator = groupCollator();
    if (keysOutOfDate(keys, collator.locale().name(), trackCount)) return std::nullopt;
    return GroupOrder(std::move(collator), keys);
}

bool GroupOrder::before(const QString& a, std::uint32_t firstOfA, const QString& b,
                        std::uint32_t firstOfB) const {
    // Albums before singles, then the sort key, then (keys the collator
    // finds equal) where each group's first track stands.
    const bool sa = isSingleKey(a), sb = isSingleKey(b);
    if (sa != sb) return sb;
    const int c = keptSortKey(a, collator_, *keys_).compare(keptSortKey(b, collator_, *keys_));
    if (c != 0) return c < 0;
    return firstOfA < firstOfB;
}

QString artistOrUnknown(const Track& track) {
    return track.artist ? QString::fromStdString(*track.artist) : QStringLiteral("Unknown Artist");
}

QString trackCountText(std::size_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
}

CellTexts cellTexts(const AlbumGroup& group) {
    CellTexts c;
    if (group.tracks.empty()) return c;
    const Track& first = *group.tracks.front();
    c.isSingle = isSingleKey(group.key);
    c.displayName = c.isSingle ? QString::fromStdString(first.title) : group.key;
    c.artistName = artistOrUnknown(first);
    if (!c.isSingle) c.countLine = trackCountText(group.tracks.size());
    return c;
}

namespace {

// A source counts only when its file is there and decodes; decoded small
// and not kept (the cell decodes it again at its own size).
bool usable(const QString& path) {
    return library::FileExistenceProbe::shared().exists(path) &&
           library::artwork::ArtworkDecodeCache::imageToFill(path, 1).has_value();
}

}  // namespace

ArtworkSources artworkSources(const AlbumGroup& group, const library::LibraryStore& library) {
    ArtworkSources s;
    if (group.tracks.empty()) return s;
    const Track& first = *group.tracks.front();
    const QString folder = library.fileStore().artworkDirectory() + "/";
    const bool albumWithArtist = !isSingleKey(group.key) && first.artist;
    if (albumWithArtist) {
        // The album summary's picture name, without its totals' pass over
        // every track (once per cell coming into view).
        const auto& albums = library.albumMetadata();
        const auto it = albums.find(library::LibraryStore::albumKey(*first.artist, group.key.toStdString()));
        if (it != albums.end() && it->second.artworkFileName)
            s.paths.push_back(folder + QString::fromStdString(*it->second.artworkFileName));
        s.placeholder = library::artwork::AlbumArtwork{QString::fromStdString(*first.artist), group.key};
    } else {
        s.placeholder = library::artwork::TrackArtwork{first.id};
    }
    if (first.customArtworkFileName)
        s.paths.push_back(folder + QString::fromStdString(*first.customArtworkFileName));
    return s;
}

std::optional<QString> firstUsable(const std::vector<QString>& paths) {
    for (const QString& path : paths)
        if (usable(path)) return path;
    return std::nullopt;
}

std::optional<QString> firstUsableIfCached(const std::vector<QString>& paths) {
    if (paths.empty() || !library::artwork::ArtworkDecodeCache::knownToDecode(paths.front()))
        return std::nullopt;
    if (!library::FileExistenceProbe::shared().exists(paths.front())) return std::nullopt;
    return paths.front();
}

ArtworkChoice artworkChoice(const AlbumGroup& group, const library::LibraryStore& library) {
    ArtworkSources s = artworkSources(group, library);
    return {firstUsable(s.paths), std::move(s.placeholder)};
}

QString formatDuration(double seconds) {
    std::int64_t s = 0;
    if (std::isfinite(seconds)) {
        const double whole = std::trunc(seconds);
        // Clamped at the ends of the integer range (the cast would be undefined past them).
        if (whole >= 9.2e18) s = std::numeric_limits<std::int64_t>::max();
        else if (whole <= -9.2e18) s = std::numeric_limits<std::int64_t>::min();
        else s = static_cast<std::int64_t>(whole);
    }
    // A length below zero is no length: never "-1:-1".
    s = std::max<std::int64_t>(s, 0);
    const std::int64_t minutes = s / 60, rest = s % 60;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(rest));
}

}  // namespace velkor::library_browser::AlbumGrid
