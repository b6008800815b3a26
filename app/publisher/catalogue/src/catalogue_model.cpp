/*
 * Turns a flat list of catalogue tracks into what the catalogue screen shows: filtered and sorted
 * track lists, sections with albums and variations, and the genre and album choices. The main path
 * runs from filteredTracks through sortedTracks to sectionsOfSorted, and TrackRefs carries
 * pointers into the caller's track vector all the way, so that vector must stay alive and unmoved
 * while a result is in use. Text is compared in composed Unicode form, with a byte-wise shortcut
 * for ASCII, and shown in collation order of the given locale. Sorts are stable, so ties keep the
 * order of the step before.
 */
#include "velkor/publisher/catalogue/catalogue_model.hpp"

#include <QCollator>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace velkor::publisher::catalogue {

namespace {

// Decodes the UTF-8 text first and then looks at the UTF-16 units, so one unit at 0x80 or above is
// enough to send the whole string through normalization.
QString catNfc(const std::string& s) {
    QString q = QString::fromStdString(s);
    // Plain ASCII is already composed; skipping it keeps a keystroke cheap.
    for (QChar c : q)
        if (c.unicode() >= 0x80) return q.normalized(QString::NormalizationForm_C);
    return q;
}

// Overload for text that is already a QString, such as the filter values; it normalizes without
// the ASCII check.
QString catNfc(const QString& q) {
    return q.normalized(QString::NormalizationForm_C);
}

// The composed form as a grouping key: ASCII text is its own.
std::string catKey(const std::string& s) {
    // In UTF-8 each byte of a non-ASCII character is 0x80 or above, so the raw bytes can be tested
    // without decoding. The unsigned type matters: with a signed char the comparison would never
    // be true.
    for (unsigned char c : s)
        if (c >= 0x80)
            return QString::fromStdString(s).normalized(QString::NormalizationForm_C).toStdString();
    return s;
}

// Lower-cased and composed, so canonically equal texts meet.
QString catFolded(const QString& composed) {
    // Lower-casing can leave a sequence that is no longer composed, hence the second normalization
    // after it.
    return composed.toLower().normalized(QString::NormalizationForm_C);
}

bool catIsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Maps A-Z only and ignores the C locale, which std::tolower would not.
char catAsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The search of one field: a byte-wise search when both texts are ASCII (where
// lower-casing and composing change nothing beyond A-Z), else the full fold.
struct CatNeedle {
    // Filled for every needle, since a field with non-ASCII text needs it even when the needle
    // itself is ASCII.
    QString folded;
    std::string ascii;  // set when the folded needle is ASCII
    bool isAscii = false;
    // ASCII is tested on the folded text, not on the typed one: the Kelvin sign U+212A composes to
    // K and folds to k, so it can still take the byte-wise path.
    explicit CatNeedle(const QString& text) : folded(catFolded(catNfc(text))) {
        const QByteArray utf8 = folded.toUtf8();
        isAscii = catIsAscii(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        if (isAscii) ascii.assign(utf8.constData(), std::size_t(utf8.size()));
    }
    // Substring test that ignores case. The needle was folded once in the constructor, so only the
    // field is lower-cased here, one character at a time and without a copy on the ASCII path.
    bool foundIn(const std::string& field) const {
        if (isAscii && catIsAscii(field)) {
            if (ascii.size() > field.size()) return false;
            const auto hit = std::search(field.begin(), field.end(), ascii.begin(), ascii.end(),
                                         [](char a, char b) { return catAsciiLower(a) == b; });
            // An empty needle in an empty field makes std::search return the end iterator, which
            // looks like a miss; the second test makes the empty needle match there too.
            return hit != field.end() || ascii.empty();
        }
        // Composing the field matters even for an ASCII needle: "cafe" would be found in a "café"
        // stored as e plus a combining accent, but not in the composed spelling. After composing,
        // neither matches.
        return catFolded(catNfc(field)).contains(folded);
    }
    // The whole field equal to the needle once both are folded.
    bool equals(const std::string& field) const {
        // The sizes must be compared first, because this form of std::equal reads as many needle
        // bytes as the field has.
        if (isAscii && catIsAscii(field))
            return field.size() == ascii.size() &&
                   std::equal(field.begin(), field.end(), ascii.begin(),
                              [](char a, char b) { return catAsciiLower(a) == b; });
        return catFolded(catNfc(field)) == folded;
    }
};

// One collator per locale, kept: opening one costs more than a whole small
// catalogue's derivations. The derivations run on the GUI thread only.
const QCollator& catCollator(const QLocale& locale) {
    // Keyed by the locale itself: "C" and "en_US" share a BCP 47 name but not an order.
    thread_local std::optional<QCollator> kept;
    // Per thread like the collator beside it, so the two are replaced together and no lock is
    // needed.
    thread_local QLocale keptFor;
    // Rebuilds on the first call and on a change of locale; calls that alternate between two
    // locales would open a collator each time.
    if (!kept || keptFor != locale) {
        kept.emplace(locale);
        kept->setCaseSensitivity(Qt::CaseInsensitive);
        // Digits are compared as characters, so "Part 10" comes before "Part 2".
        kept->setNumericMode(false);
        keptFor = locale;
    }
    // The reference stays usable until the next call on this thread with another locale, which
    // destroys the collator behind it.
    return *kept;
}

// Groups keyed by a composed text, in order of first appearance.
template <class Group>
struct CatGrouping {
    // Holds positions in groups rather than pointers, since the vector moves its elements as it
    // grows.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Group> groups;
    // Finds the group for a text or appends an empty one, and reports through fresh which of the
    // two happened. The returned reference holds only until the next call, as a new group may
    // reallocate the vector.
    Group& at(const std::string& text, bool* fresh = nullptr) {
        // The size before the append is the position the new group will get; for a known key
        // try_emplace leaves the stored position alone.
        const auto [it, added] = index.try_emplace(catKey(text), groups.size());
        if (fresh) *fresh = added;
        if (!added) return groups[it->second];
        return groups.emplace_back();
    }
};

// A stable order of non-empty texts in collation order, the empty one last.
template <class T, class TextOf>
void catOrderByText(std::vector<T>& items, TextOf textOf, const QLocale& locale) {
    // Sort keys are computed once per item, so the comparisons work on ready keys instead of
    // collating the strings again each time.
    const QCollator& coll = catCollator(locale);
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(coll.sortKey(catNfc(textOf(items[i]))), i);
    // Sorts positions instead of items: the comparator reads items[a] and keys[a] by the same
    // index, so both must stay where they are until the order is settled.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool ea = textOf(items[a]).empty(), eb = textOf(items[b]).empty();
        // When just one text is empty, a goes first exactly if b is the empty one. Two empty texts
        // have equal keys and keep their order.
        if (ea != eb) return eb;
        return keys[a].first.compare(keys[b].first) < 0;
    });
    // Each position occurs once in order, so no item is moved from twice.
    std::vector<T> out;
    out.reserve(items.size());
    for (std::size_t i : order)
        out.push_back(std::move(items[i]));
    items = std::move(out);
}

// Distinct non-empty values of one text field, in collation order. Case is not folded here: "Rock"
// and "rock" remain two choices, while a composed and a decomposed "Café" become one.
std::vector<std::string> catChoices(const std::vector<CatalogueTrack>& tracks,
                                    std::string CatalogueTrack::*field, const QLocale& locale) {
    CatGrouping<std::string> seen;
    for (const CatalogueTrack& t : tracks) {
        const std::string& text = t.*field;
        if (text.empty()) continue;
        bool fresh = false;
        std::string& slot = seen.at(text, &fresh);
        // The first spelling met is the one offered; later canonical equals are dropped.
        if (fresh) slot = text;
    }
    catOrderByText(seen.groups, [](const std::string& s) -> const std::string& { return s; },
                   locale);
    // A member of a local is not moved implicitly on return, so without std::move the vector would
    // be copied.
    return std::move(seen.groups);
}

}  // namespace

// Display text for each order. The switches in these functions have no default, which lets a
// compiler warn when an enumerator is added without a text; a value outside the enum gives a null
// string.
QString rawValue(CatalogueSortOrder v) {
    switch (v) {
    case CatalogueSortOrder::publishDate: return QStringLiteral("Date");
    case CatalogueSortOrder::publishDateAsc: return QStringLiteral("Oldest");
    case CatalogueSortOrder::title: return QStringLiteral("Title");
    case CatalogueSortOrder::playCount: return QStringLiteral("Plays");
    case CatalogueSortOrder::album: return QStringLiteral("Album");
    }
    return {};
}

QString rawValue(CatalogueViewMode v) {
    switch (v) {
    case CatalogueViewMode::list: return QStringLiteral("List");
    case CatalogueViewMode::grid: return QStringLiteral("Grid");
    case CatalogueViewMode::album: return QStringLiteral("Album");
    case CatalogueViewMode::stats: return QStringLiteral("Stats");
    }
    return {};
}

QString rawValue(CatalogueDateRange v) {
    switch (v) {
    case CatalogueDateRange::allTime: return QStringLiteral("All Time");
    case CatalogueDateRange::thisMonth: return QStringLiteral("This Month");
    case CatalogueDateRange::thisWeek: return QStringLiteral("This Week");
    case CatalogueDateRange::today: return QStringLiteral("Today");
    }
    return {};
}

// Icon name for the mode, kept apart from the label so that either can change without the other.
QString symbolName(CatalogueViewMode v) {
    switch (v) {
    case CatalogueViewMode::list: return QStringLiteral("list.bullet");
    case CatalogueViewMode::grid: return QStringLiteral("square.grid.2x2");
    case CatalogueViewMode::album: return QStringLiteral("opticaldisc");
    case CatalogueViewMode::stats: return QStringLiteral("chart.bar");
    }
    return {};
}

// The array is static, so the returned span stays valid after the call. The order written here is
// the order callers iterate in, and a new enumerator must be added by hand.
template <>
std::span<const CatalogueSortOrder> allCases<CatalogueSortOrder>() {
    static constexpr std::array v{CatalogueSortOrder::publishDate,
                                  CatalogueSortOrder::publishDateAsc, CatalogueSortOrder::title,
                                  CatalogueSortOrder::playCount, CatalogueSortOrder::album};
    return v;
}

template <>
std::span<const CatalogueViewMode> allCases<CatalogueViewMode>() {
    static constexpr std::array v{CatalogueViewMode::list, CatalogueViewMode::grid,
                                  CatalogueViewMode::album, CatalogueViewMode::stats};
    return v;
}

// Runs from the widest range to the narrowest.
template <>
std::span<const CatalogueDateRange> allCases<CatalogueDateRange>() {
    static constexpr std::array v{CatalogueDateRange::allTime, CatalogueDateRange::thisMonth,
                                  CatalogueDateRange::thisWeek, CatalogueDateRange::today};
    return v;
}

// Returns null both when the group has no map and when the track has no variations. The id is
// matched byte for byte, which works because sectionsOfSorted stores each entry under the root
// track's own spelling. The pointer refers into the shared map.
const TrackRefs* AlbumGroup::variationsOf(const std::string& trackId) const {
    if (!variations) return nullptr;
    const auto it = variations->find(trackId);
    return it == variations->end() ? nullptr : &it->second;
}

// Counts the rows with variations unfolded: two tracks, one of them with three variations, give 2
// + 3 = 5.
int AlbumGroup::listedCount() const {
    int n = int(tracks.size());
    for (const CatalogueTrack* t : tracks)
        if (const TrackRefs* v = variationsOf(t->trackId)) n += int(v->size());
    return n;
}

// The profile id decides the section where there is one, else the artist text does. The result
// refers into the track and must not outlive it.
const std::string& sectionKey(const CatalogueTrack& t) {
    return t.artistProfileId ? *t.artistProfileId : t.artist;
}

// Earliest publish time that still passes the range, or nothing when there is no limit. Month and
// week are rolling spans that keep the time of day; only today starts at a calendar boundary,
// taken in the given zone.
std::optional<QDateTime> dateCutoff(CatalogueDateRange range, const QDateTime& now,
                                    const QTimeZone& zone) {
    const QDateTime local = now.toTimeZone(zone);
    QDateTime cut;
    switch (range) {
    case CatalogueDateRange::allTime: return std::nullopt;
    // QDateTime clamps to the month's last day: 31 March minus one month is 28 February, or 29 in
    // a leap year.
    case CatalogueDateRange::thisMonth: cut = local.addMonths(-1); break;
    case CatalogueDateRange::thisWeek: cut = local.addDays(-7); break;
    // startOfDay gives the first moment that exists on that date, which is later than 00:00 where
    // a clock change skips midnight.
    case CatalogueDateRange::today: cut = local.date().startOfDay(zone); break;
    }
    return cut.isValid() ? cut : now;
}

// Keeps the tracks that pass every active condition, in their original order. The needles and the
// cutoff are prepared once before the loop, so the work per track is limited to its own fields.
TrackRefs filteredTracks(const std::vector<CatalogueTrack>& tracks, const CatalogueFilter& filter,
                         const CatalogueClock& clock) {
    const bool searching = !filter.searchText.isEmpty();
    const CatNeedle needle(searching ? filter.searchText : QString());
    // The artist filter is an id: it is composed but keeps its case, whereas genre and album below
    // ignore case.
    const std::optional<QString> artist =
        filter.catalogueArtistFilter ? std::optional(catNfc(*filter.catalogueArtistFilter))
                                     : std::nullopt;
    // An engaged filter with empty text is still a filter: it keeps just the tracks whose genre is
    // empty. Only nullopt switches the condition off, and the album filter works the same way.
    const std::optional<CatNeedle> genre =
        filter.genreFilter ? std::optional<CatNeedle>(std::in_place, *filter.genreFilter)
                           : std::nullopt;
    const std::optional<CatNeedle> album =
        filter.albumFilter ? std::optional<CatNeedle>(std::in_place, *filter.albumFilter)
                           : std::nullopt;
    const std::optional<QDateTime> cutoff =
        dateCutoff(filter.dateRangeFilter, clock.now, clock.zone);

    TrackRefs out;
    out.reserve(tracks.size());
    for (const CatalogueTrack& t : tracks) {
        if (searching) {
            const auto has = [&](const std::string& field) { return needle.foundIn(field); };
            // The search text is matched as one piece within a single field; words spread over
            // title and artist do not add up to a hit.
            if (!has(t.title) && !has(t.artist) && !has(t.album) && !has(t.genre)) continue;
        }
        // A track without a profile id fails any artist filter, even if its artist text looks the
        // same.
        if (artist && (!t.artistProfileId || catNfc(*t.artistProfileId) != *artist)) continue;
        if (genre && !genre->equals(t.genre)) continue;
        if (album && !album->equals(t.album)) continue;
        // Undated tracks drop out as soon as a range is set. A track published exactly at the
        // cutoff stays.
        if (cutoff && (!t.publishedAt || *t.publishedAt < *cutoff)) continue;
        if (filter.losslessOnly && !t.hasLossless) continue;
        out.push_back(&t);
    }
    return out;
}

// Takes the pointers by value and reorders that copy, so the caller's list and the tracks
// themselves are untouched.
TrackRefs sortedTracks(TrackRefs tracks, CatalogueSortOrder order, const QLocale& locale) {
    switch (order) {
    case CatalogueSortOrder::publishDate:
    case CatalogueSortOrder::publishDateAsc: {
        // Undated tracks last either way: the earliest date when newest goes
        // first, the latest otherwise.
        const bool newest = order == CatalogueSortOrder::publishDate;
        std::vector<std::pair<qint64, const CatalogueTrack*>> keyed;
        keyed.reserve(tracks.size());
        for (const CatalogueTrack* t : tracks) {
            const qint64 ms = t->publishedAt ? t->publishedAt->toMSecsSinceEpoch()
                              : newest      ? std::numeric_limits<qint64>::min()
                                            : std::numeric_limits<qint64>::max();
            keyed.emplace_back(ms, t);
        }
        // Newest first uses > instead of reversing an ascending result, which would also reverse
        // tracks with the same time.
        std::stable_sort(keyed.begin(), keyed.end(), [newest](const auto& a, const auto& b) {
            return newest ? a.first > b.first : a.first < b.first;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            tracks[i] = keyed[i].second;
        return tracks;
    }
    case CatalogueSortOrder::playCount:
        std::stable_sort(tracks.begin(), tracks.end(),
                         [](const CatalogueTrack* a, const CatalogueTrack* b) {
                             return a->playCount > b->playCount;
                         });
        return tracks;
    case CatalogueSortOrder::title:
    case CatalogueSortOrder::album: {
        const QCollator& coll = catCollator(locale);
        const bool byAlbum = order == CatalogueSortOrder::album;
        // Keys for both texts are made up front. When sorting by title the album key is built from
        // an empty string and never compared.
        struct Keyed {
            const CatalogueTrack* track;
            QCollatorSortKey album;
            QCollatorSortKey title;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(tracks.size());
        for (const CatalogueTrack* t : tracks)
            keyed.push_back({t, coll.sortKey(byAlbum ? catNfc(t->album) : QString()),
                             coll.sortKey(catNfc(t->title))});
        std::stable_sort(keyed.begin(), keyed.end(), [byAlbum](const Keyed& a, const Keyed& b) {
            if (byAlbum) {
                // Title decides only within the same album key. Tracks without an album get no
                // special place here, unlike in catOrderByText.
                const int c = a.album.compare(b.album);
                if (c != 0) return c < 0;
            }
            return a.title.compare(b.title) < 0;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            tracks[i] = keyed[i].track;
        return tracks;
    }
    }
    // Reached only with a value outside the enum; the order is then left as it came.
    return tracks;
}

TrackRefs sortedFilteredTracks(const std::vector<CatalogueTrack>& tracks,
                               const CatalogueFilter& filter, const CatalogueClock& clock) {
    return sortedTracks(filteredTracks(tracks, filter, clock), filter.catalogueSortOrder,
                        clock.locale);
}

// Name of the first profile whose id equals the track's once both are composed. Gives nothing when
// the track has no profile id or no profile matches.
std::optional<std::string> profileName(const CatalogueTrack& t,
                                       const std::vector<ArtistProfile>& profiles) {
    if (!t.artistProfileId) return std::nullopt;
    const QString id = catNfc(*t.artistProfileId);
    for (const ArtistProfile& p : profiles)
        if (catNfc(p.id) == id) return p.artistName;
    return std::nullopt;
}

// Builds section, album and variation levels from an already sorted list. The incoming order
// survives inside each album, because every grouping step appends; only albums and sections are
// ordered anew.
std::vector<CatalogueSection> sectionsOfSorted(const TrackRefs& sorted,
                                               const std::vector<ArtistProfile>& profiles,
                                               const QLocale& locale) {
    CatGrouping<TrackRefs> bySection;
    for (const CatalogueTrack* t : sorted)
        bySection.at(sectionKey(*t)).push_back(t);

    std::vector<CatalogueSection> sections;
    sections.reserve(bySection.groups.size());
    for (const TrackRefs& group : bySection.groups) {
        // front() is valid because a group is created only at the moment a track is put in it.
        const std::string& key = sectionKey(*group.front());
        const std::string composedKey = catKey(key);
        CatalogueSection s;
        s.id = key;
        s.trackCount = int(group.size());
        // The first track's artist text stands in until a matching profile supplies the name.
        s.artistName = group.front()->artist;
        for (const ArtistProfile& p : profiles)
            if (catKey(p.id) == composedKey) {
                s.artistName = p.artistName;
                break;
            }

        // A variation is recognised by having a parent id at all, whether or not that parent is in
        // the group.
        TrackRefs rootTracks, variationTracks;
        for (const CatalogueTrack* t : group)
            (t->parentTrackId ? variationTracks : rootTracks).push_back(t);
        // One map serves all albums of the section, so a variation is listed under its root even
        // when its own album text differs.
        auto attached = std::make_shared<std::unordered_map<std::string, TrackRefs>>();
        TrackRefs detached;
        // The parent's id as its root track spells it, so a lookup by `trackId` finds it.
        std::unordered_map<std::string, std::string> rootIdText;
        // On duplicate ids the first root's spelling is kept.
        for (const CatalogueTrack* t : rootTracks)
            rootIdText.try_emplace(catKey(t->trackId), t->trackId);
        for (const CatalogueTrack* v : variationTracks) {
            // Only roots of this section are searched. A variation whose parent was filtered out,
            // sits in another section or is itself a variation becomes detached and is listed as a
            // track in its own album.
            const auto it = rootIdText.find(catKey(*v->parentTrackId));
            if (it != rootIdText.end())
                (*attached)[it->second].push_back(v);
            else
                detached.push_back(v);
        }

        struct Album {
            std::string text;
            TrackRefs roots, detached;
        };
        CatGrouping<Album> byAlbum;
        for (const CatalogueTrack* t : rootTracks) {
            Album& a = byAlbum.at(t->album);
            // Both lists are empty only for a group just created, so the first track's spelling
            // names the album.
            if (a.roots.empty() && a.detached.empty()) a.text = t->album;
            a.roots.push_back(t);
        }
        for (const CatalogueTrack* t : detached) {
            Album& a = byAlbum.at(t->album);
            if (a.roots.empty() && a.detached.empty()) a.text = t->album;
            a.detached.push_back(t);
        }
        catOrderByText(byAlbum.groups, [](const Album& a) -> const std::string& { return a.text; },
                       locale);
        for (Album& a : byAlbum.groups) {
            AlbumGroup g;
            // The section key is part of the id, so equally named albums of two artists differ:
            // key "p1" gives "p1-Dawn", or "p1-uncategorized" without an album text.
            g.id = a.text.empty() ? key + "-uncategorized" : key + "-" + a.text;
            g.name = a.text.empty() ? std::string("Singles") : a.text;
            g.tracks = std::move(a.roots);
            // Detached variations follow the roots regardless of the sort order. Attached ones are
            // not in tracks and are reached through variationsOf: with two roots, two attached and
            // one detached variation, trackCount is 5 while the albums hold 3 tracks.
            g.tracks.insert(g.tracks.end(), a.detached.begin(), a.detached.end());
            g.variations = attached;
            s.albums.push_back(std::move(g));
        }
        sections.push_back(std::move(s));
    }
    // Largest section first; equal counts stay in the order in which the sections first appeared
    // in the sorted list.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const CatalogueSection& a, const CatalogueSection& b) {
                         return a.trackCount > b.trackCount;
                     });
    return sections;
}

std::vector<CatalogueSection> catalogueSections(const std::vector<CatalogueTrack>& tracks,
                                                const std::vector<ArtistProfile>& profiles,
                                                const CatalogueFilter& filter,
                                                const CatalogueClock& clock) {
    return sectionsOfSorted(sortedFilteredTracks(tracks, filter, clock), profiles, clock.locale);
}

// Flat grouping for the album view, across artists: two artists' albums of the same name share one
// group. Variations are treated like other tracks, and the group without an album comes last with
// an empty name.
std::vector<AlbumViewGroup> groupTracksByAlbum(const TrackRefs& tracks, const QLocale& locale) {
    CatGrouping<AlbumViewGroup> byAlbum;
    for (const CatalogueTrack* t : tracks) {
        AlbumViewGroup& g = byAlbum.at(t->album);
        if (g.tracks.empty()) g.name = t->album;
        g.tracks.push_back(t);
    }
    catOrderByText(byAlbum.groups,
                   [](const AlbumViewGroup& g) -> const std::string& { return g.name; }, locale);
    return std::move(byAlbum.groups);
}

std::vector<std::string> availableGenres(const std::vector<CatalogueTrack>& tracks,
                                         const QLocale& locale) {
    return catChoices(tracks, &CatalogueTrack::genre, locale);
}

std::vector<std::string> availableAlbums(const std::vector<CatalogueTrack>& tracks,
                                         const QLocale& locale) {
    return catChoices(tracks, &CatalogueTrack::album, locale);
}

// A page address stored with the track wins over one built from the slug. siteBase must not end in
// a slash, since the path added here starts with one.
QString trackPageLink(const CatalogueTrack& t, const QString& siteBase) {
    if (!t.pageUrl.empty()) return QString::fromStdString(t.pageUrl);
    return siteBase + QStringLiteral("/track/") + QString::fromStdString(t.trackSlug);
}

// Strict mode rejects malformed text instead of repairing it, and the host test drops relative
// links, which would otherwise count as valid.
std::optional<QUrl> openablePageLink(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

}  // namespace velkor::publisher::catalogue
