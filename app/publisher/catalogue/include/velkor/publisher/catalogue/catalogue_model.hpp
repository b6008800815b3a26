#pragma once
// The published catalogue's data side, without Quick: the sort, view and date
// choices, the filter, and the read-only derivations over the store's tracks
// (the filtered list, its sorted order, the artist sections with their albums
// and variations, albums across artists, the genre and album choices).
//
// Texts: equality, grouping and search compare canonically composed forms;
// lower-casing is `QString::toLower()` (the same in every locale); ordering is
// a case-insensitive `QCollator` of the given locale, numeric mode off, under
// stable sorts, so equal keys keep the order they came in.

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::catalogue {

namespace CatalogueChoices {
Q_NAMESPACE
// The sort picker's orders, in its order.
enum class CatalogueSortOrder { publishDate, publishDateAsc, title, playCount, album };
Q_ENUM_NS(CatalogueSortOrder)
// The four presentations of the catalogue.
enum class CatalogueViewMode { list, grid, album, stats };
Q_ENUM_NS(CatalogueViewMode)
// The publish-date windows.
enum class CatalogueDateRange { allTime, thisMonth, thisWeek, today };
Q_ENUM_NS(CatalogueDateRange)
}  // namespace CatalogueChoices
using CatalogueChoices::CatalogueDateRange;
using CatalogueChoices::CatalogueSortOrder;
using CatalogueChoices::CatalogueViewMode;

// The pickers' texts ("Date", "List", "All Time"...), exact both ways.
QString rawValue(CatalogueSortOrder v);
QString rawValue(CatalogueViewMode v);
QString rawValue(CatalogueDateRange v);
template <class E>
std::span<const E> allCases();
template <>
std::span<const CatalogueSortOrder> allCases<CatalogueSortOrder>();
template <>
std::span<const CatalogueViewMode> allCases<CatalogueViewMode>();
template <>
std::span<const CatalogueDateRange> allCases<CatalogueDateRange>();
// Case-sensitive; any other text is none.
template <class E>
std::optional<E> fromRawValue(const QString& raw) {
    for (E e : allCases<E>())
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}
// The view picker's symbol of a mode ("list.bullet"...).
QString symbolName(CatalogueViewMode v);

// The eight fields the derivations read.
struct CatalogueFilter {
    QString searchText;                           // not trimmed
    std::optional<QString> catalogueArtistFilter;  // an artist profile's id
    std::optional<QString> genreFilter;
    std::optional<QString> albumFilter;
    CatalogueDateRange dateRangeFilter = CatalogueDateRange::allTime;
    bool losslessOnly = false;
    CatalogueSortOrder catalogueSortOrder = CatalogueSortOrder::publishDate;
    CatalogueViewMode viewMode = CatalogueViewMode::list;
    bool operator==(const CatalogueFilter&) const = default;
};

// When the derivations are read: the moment, the user's zone and locale.
struct CatalogueClock {
    QDateTime now;
    QTimeZone zone;
    QLocale locale;
};

// The records below point into the track list they were derived from, which
// must outlive them.
using TrackRefs = std::vector<const CatalogueTrack*>;

struct AlbumGroup {
    std::string id;    // section key, "-", album text; "-uncategorized" for none
    std::string name;  // the album text, "Singles" for none
    TrackRefs tracks;  // root tracks, then detached variations
    // The section's attached variations by their parent's `trackId`: one map
    // that every album group of the section shares (never null).
    std::shared_ptr<const std::unordered_map<std::string, TrackRefs>> variations;
    // The variations listed under a track; none for a track without.
    const TrackRefs* variationsOf(const std::string& trackId) const;
    // The tracks plus the variations listed under them.
    int listedCount() const;
};

struct CatalogueSection {
    std::string id;  // the section key
    std::string artistName;
    int trackCount = 0;  // every track of the section, variations included
    std::vector<AlbumGroup> albums;
};

// One album across artists; an empty name for tracks without album.
struct AlbumViewGroup {
    std::string name;
    TrackRefs tracks;
};

// A track's section key: its profile id when it has one (even empty), else its artist.
const std::string& sectionKey(const CatalogueTrack& t);

// The date a "This Month", "This Week" or "Today" window starts at; none for "All Time".
std::optional<QDateTime> dateCutoff(CatalogueDateRange range, const QDateTime& now,
                                    const QTimeZone& zone);

TrackRefs filteredTracks(const std::vector<CatalogueTrack>& tracks, const CatalogueFilter& filter,
                         const CatalogueClock& clock);
// A stable sort of `tracks` by the filter's order.
TrackRefs sortedTracks(TrackRefs tracks, CatalogueSortOrder order, const QLocale& locale);
TrackRefs sortedFilteredTracks(const std::vector<CatalogueTrack>& tracks,
                               const CatalogueFilter& filter, const CatalogueClock& clock);
std::vector<CatalogueSection> catalogueSections(const std::vector<CatalogueTrack>& tracks,
                                                const std::vector<ArtistProfile>& profiles,
                                                const CatalogueFilter& filter,
                                                const CatalogueClock& clock);
// The same from an already sorted, filtered list.
std::vector<CatalogueSection> sectionsOfSorted(const TrackRefs& sorted,
                                               const std::vector<ArtistProfile>& profiles,
                                               const QLocale& locale);
std::vector<AlbumViewGroup> groupTracksByAlbum(const TrackRefs& tracks, const QLocale& locale);
// Every non-empty genre or album of the whole store, once each, in collation order.
std::vector<std::string> availableGenres(const std::vector<CatalogueTrack>& tracks,
                                         const QLocale& locale);
std::vector<std::string> availableAlbums(const std::vector<CatalogueTrack>& tracks,
                                         const QLocale& locale);

// The `artistName` of the first profile with the track's profile id; none without.
std::optional<std::string> profileName(const CatalogueTrack& t,
                                       const std::vector<ArtistProfile>& profiles);

// The track's page: its `pageUrl`, else the site's base + "/track/" + its slug.
QString trackPageLink(const CatalogueTrack& t, const QString& siteBase);
// What Open may hand to the browser: an http or https address with a host; none
// for any other text (copying still copies it).
std::optional<QUrl> openablePageLink(const QString& link);

}  // namespace velkor::publisher::catalogue
