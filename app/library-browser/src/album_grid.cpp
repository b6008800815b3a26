#include "velkor/library_browser/album_grid.hpp"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_existence_probe.hpp"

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

std::vector<AlbumGroup> albumGroups(const std::vector<const Track*>& tracks,
                                    const QCollator& collator) {
    std::vector<AlbumGroup> groups;
    std::unordered_map<std::string_view, std::size_t> byAlbum;
    byAlbum.reserve(tracks.size() / 4 + 16);
    for (const Track* t : tracks) {
        if (!t->album) {
            groups.push_back({singlePrefix() + t->id.toString(QUuid::WithoutBraces).toUpper(), {t}});
            continue;
        }
        auto [it, added] = byAlbum.try_emplace(std::string_view(*t->album), groups.size());
        if (added) groups.push_back({QString::fromStdString(*t->album), {}});
        groups[it->second].tracks.push_back(t);
    }
    // One sort key per group, so the sort compares bytes, not texts. The key
    // is made of the case-folded text (not every collator backend honours
    // case insensitivity in its sort keys), and a single's without its
    // prefix: both singles carry it, and a NUL ends some backends' keys.
    struct Keyed {
        bool single;
        QCollatorSortKey sortKey;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
    {
        const bool single = isSingleKey(groups[i].key);
        const QString text = single ? groups[i].key.mid(singlePrefix().size()) : groups[i].key;
        keyed.push_back({single, collator.sortKey(text.toCaseFolded()), i});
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

// A source counts only when its file is there and decodes.
bool usable(const QString& path) {
    return library::FileExistenceProbe::shared().exists(path) &&
           library::ArtworkDecodeCache::image(path).has_value();
}

}  // namespace

ArtworkChoice artworkChoice(const AlbumGroup& group, const library::LibraryStore& library) {
    ArtworkChoice choice;
    if (group.tracks.empty()) return choice;
    const Track& first = *group.tracks.front();
    const QString folder = library.fileStore().artworkDirectory() + "/";
    std::vector<QString> sources;
    const bool albumWithArtist = !isSingleKey(group.key) && first.artist;
    if (albumWithArtist) {
        const auto album = library.getAlbumViewModel(*first.artist, group.key.toStdString());
        if (album.artworkFileName) sources.push_back(folder + QString::fromStdString(*album.artworkFileName));
        choice.placeholder =
            library::AlbumArtwork{QString::fromStdString(*first.artist), group.key};
    } else {
        choice.placeholder = library::TrackArtwork{first.id};
    }
    if (first.customArtworkFileName)
        sources.push_back(folder + QString::fromStdString(*first.customArtworkFileName));
    for (const QString& path : sources)
        if (usable(path)) {
            choice.imagePath = path;
            break;
        }
    return choice;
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
    const std::int64_t minutes = s / 60, rest = s % 60;
    // "%d:%02d" of the two parts as C computes them (a negative length keeps its sign).
    return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(rest));
}

}  // namespace velkor::library_browser::AlbumGrid
