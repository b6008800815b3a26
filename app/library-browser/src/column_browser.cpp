/*
 * Drives a three-column view of artists, albums and tracks over the tab's filtered track list.
 * Free functions derive the names, the sorted album and a valid selection from that list; two list
 * models turn new contents into small row changes. The presenter ties them together: a changed
 * query, selection or library ends in refreshLists, which rebuilds the columns from sel_. While
 * the view is inactive a library change just sets stale_, and the next refresh makes up for it.
 * User commands leave as signals that setBrowser connects to the tab.
 */
#include "velkor/library_browser/column_browser.hpp"

#include <utility>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <utility>

#include <QPointer>

#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/library/view/artwork_image_provider.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/file_store.hpp"
#include <QQmlEngine>
#include "velkor/foundation/id_text.hpp"
#include "velkor/player/playback_queue.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/summaries.hpp"
#include "velkor/library/text_order.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using library::Track;

namespace {

// Truncated toward zero; non-finite gives 0, beyond the 64-bit range the nearest end.
qint64 wholeOrZero(double v) {
    if (!std::isfinite(v)) return 0;
    // 2^63 is exact as a double; anything at or above it does not fit.
    if (v >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    // The test is strict because -2^63 itself fits in 64 bits and can go through the cast below.
    if (v < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(v));
}

// An absent text and an empty one count alike, so both land in the same fallback group.
bool missing(const std::optional<std::string>& v) { return !v || v->empty(); }

// Each exact text once, in plain text order; the texts differ, so the order
// they come in does not matter. Gathered by hashing views of the records'
// texts: a tree of strings took most of the tab's first filling on 50,000.
using NameSet = std::unordered_set<std::string_view>;
std::vector<std::string> sortedNames(const NameSet& names) {
    // The sort key is computed once per name instead of in each comparison. Should two names share
    // a key, the pair falls back to comparing the texts, which keeps the order fixed whatever
    // order the hash set yields.
    std::vector<std::pair<std::string, std::string_view>> keyed;
    keyed.reserve(names.size());
    for (std::string_view n : names) keyed.emplace_back(library::plainTextSortKey(n), n);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    // The views turn into owned strings here, so the result stays valid after the tracks they
    // pointed into are gone.
    for (auto& [k, n] : keyed) out.emplace_back(n);
    return out;
}

template <class T>
bool contains(const std::vector<T>& v, const T& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

// Minutes are not carried over into hours, and fractions are cut off: 125.9 gives "2:05" and 3725
// gives "62:05". A NaN or infinite length gives "0:00".
QString formatDuration(double seconds) {
    // A length below zero is no length: never "-1:-1".
    const qint64 s = std::max<qint64>(wholeOrZero(seconds), 0);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

// Cuts the fraction off instead of rounding, so 128.9 reads "128 BPM".
QString tempoText(double bpm) {
    return QString::number(wholeOrZero(bpm)) + QStringLiteral(" BPM");
}

QString artistCountsText(qint64 trackCount, qint64 albumCount) {
    return QString::number(trackCount) + QStringLiteral(" track(s) \u2022 ") +
           QString::number(albumCount) + QStringLiteral(" album(s)");
}

QString albumCountsText(qint64 trackCount) {
    return QString::number(trackCount) + QStringLiteral(" track(s)");
}

QString nameInitial(const QString& name) {
    if (name.isEmpty()) return {};
    // One code point, a surrogate pair included.
    const int n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return name.left(n).toUpper();
}

// The fallback group's name selects the tracks with no artist; other names need an exact,
// case-sensitive match. An artist without a value equals no string, so such a track matches no
// ordinary name. filteredArtists has to group by the same rule, or a listed artist could open an
// empty column.
bool inArtistGroup(const Track& t, const std::string& artist) {
    return artist == library::kWorkingFilesGroup ? missing(t.artist) : t.artist == artist;
}

bool inAlbumGroup(const Track& t, const std::string& album) {
    return album == library::kUnsortedGroup ? missing(t.album) : t.album == album;
}

// The set holds views into the track records, so the records must stay alive until sortedNames has
// copied the names. The fallback group is sorted by its text among the real artists, not pinned to
// an end.
std::vector<std::string> filteredArtists(const TrackRefs& tracks) {
    NameSet names;
    for (const Track* t : tracks)
        names.insert(missing(t->artist) ? std::string_view(library::kWorkingFilesGroup)
                                        : std::string_view(*t->artist));
    return sortedNames(names);
}

std::vector<std::string> filteredAlbums(const TrackRefs& tracks, const std::string& artist) {
    NameSet names;
    for (const Track* t : tracks)
        if (inArtistGroup(*t, artist))
            names.insert(missing(t->album) ? std::string_view(library::kUnsortedGroup)
                                           : std::string_view(*t->album));
    return sortedNames(names);
}

// Returns pointers to the caller's records in the chosen order, without copying a track; the
// result is valid as long as those records are.
TrackRefs getTracksForAlbum(const TrackRefs& tracks, const std::string& artist,
                            const std::string& album, LibraryView::SortOption sortBy) {
    TrackRefs kept;
    for (const Track* t : tracks)
        if (inArtistGroup(*t, artist) && inAlbumGroup(*t, album)) kept.push_back(t);
    // The filtered list already arrives in this order; a stable sort by the
    // same key keeps it (and keeps equal keys in list order).
    auto lowerTitle = [](const Track* t) {
        return library::plainTextSortKey(QString::fromStdString(t->title).toLower().toStdString());
    };
    using S = LibraryView::SortOption;
    auto by = [&](auto key, bool descending) {
        std::stable_sort(kept.begin(), kept.end(), [&](const Track* a, const Track* b) {
            // Descending order swaps the arguments instead of reversing the result, so equal keys
            // keep their list order both ways: ratings 3 (a), 5, 3 (b) become 5, 3 (a), 3 (b).
            return descending ? key(b) < key(a) : key(a) < key(b);
        });
    };
    switch (sortBy) {
        case S::dateNewest: by([](const Track* t) { return t->createdAt.secondsSinceReferenceDate; }, true); break;
        case S::dateOldest: by([](const Track* t) { return t->createdAt.secondsSinceReferenceDate; }, false); break;
        case S::nameAZ: by(lowerTitle, false); break;
        case S::nameZA: by(lowerTitle, true); break;
        case S::ratingHigh: by([](const Track* t) { return t->rating; }, true); break;
        case S::ratingLow: by([](const Track* t) { return t->rating; }, false); break;
        case S::durationLong: by([](const Track* t) { return t->duration; }, true); break;
        case S::durationShort: by([](const Track* t) { return t->duration; }, false); break;
    }
    return kept;
}

// Repairs a selection the tracks no longer support. A vanished artist is replaced by the first one
// left, and the album is then checked against that artist's albums: it stays if one has the same
// name, otherwise the first album takes over. With nothing left to choose, both end up empty. An
// artist or album that was not chosen to begin with stays unchosen.
ColumnSelection revalidateSelection(ColumnSelection s, const TrackRefs& tracks) {
    const auto artists = filteredArtists(tracks);
    if (s.artist && !contains(artists, *s.artist))
        s.artist = artists.empty() ? std::nullopt : std::optional(artists.front());
    if (!s.artist) {
        s.album.reset();
        return s;
    }
    const auto albums = filteredAlbums(tracks, *s.artist);
    if (s.album && !contains(albums, *s.album))
        s.album = albums.empty() ? std::nullopt : std::optional(albums.front());
    return s;
}

// Acts only when no artist is chosen: takes the first artist and that artist's first album. With
// an empty track list the selection comes back unchanged.
ColumnSelection firstAppearance(ColumnSelection s, const TrackRefs& tracks) {
    if (s.artist) return s;
    const auto artists = filteredArtists(tracks);
    if (artists.empty()) return s;
    s.artist = artists.front();
    const auto albums = filteredAlbums(tracks, *s.artist);
    s.album = albums.empty() ? std::nullopt : std::optional(albums.front());
    return s;
}

// ---- NameListModel ----

int NameListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent reports zero.
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= names_.size()) return {};
    if (role == RevisionRole) return revision_;
    if (role != NameRole) return {};
    return QString::fromStdString(names_[std::size_t(index.row())]);
}

QHash<int, QByteArray> NameListModel::roleNames() const {
    return {{NameRole, "name"}, {RevisionRole, "revision"}};
}

// Edits the rows in place instead of resetting the model, so views keep their state for the names
// that stay. From A, B, D to B, C, D, row 0 is removed and C is inserted at row 1, while B and D
// are left alone.
void NameListModel::setNames(const std::vector<std::string>& next) {
    // Both lists are in one order without repeats: removals, then insertions.
    for (int i = int(names_.size()) - 1; i >= 0; --i) {
        if (contains(next, names_[std::size_t(i)])) continue;
        beginRemoveRows({}, i, i);
        names_.erase(names_.begin() + i);
        endRemoveRows();
    }
    // After step i the first i + 1 rows equal those of next. The pass above has dropped the names
    // that next lacks, so with no repeats the two lists also end at the same length.
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (i < names_.size() && names_[i] == next[i]) continue;
        auto found = std::find(names_.begin() + std::ptrdiff_t(i), names_.end(), next[i]);
        if (found != names_.end()) {
            // Only an order that changed moves a kept name (none of ours does).
            const int from = int(found - names_.begin());
            // The name is found behind row i, so the move goes upward and the destination row
            // needs no correction for the row taken out.
            beginMoveRows({}, from, from, {}, int(i));
            std::string moved = std::move(*found);
            names_.erase(found);
            names_.insert(names_.begin() + std::ptrdiff_t(i), std::move(moved));
            endMoveRows();
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        names_.insert(names_.begin() + std::ptrdiff_t(i), next[i]);
        endInsertRows();
    }
}

void NameListModel::refreshAll() {
    // The rows' summaries are bound to the revision, so each shown row reads anew.
    ++revision_;
    // An empty list has no last row to name in the signal; the raised revision is enough, as rows
    // added later read it from data.
    if (!names_.empty())
        emit dataChanged(index(0), index(int(names_.size()) - 1), {RevisionRole});
}

// ---- ColumnTrackModel ----

int ColumnTrackModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(tracks_.size());
}

QVariant ColumnTrackModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= tracks_.size()) return {};
    const Track& t = tracks_[std::size_t(index.row())];
    switch (role) {
        case IdRole: return foundation::idText(t.id);
        // The row is handed over as a map of values, so it does not change by itself when the
        // track does; setTracks sends dataChanged to have it read again.
        case TrackRole: {
            QVariantMap m;
            m.insert("id", foundation::idText(t.id));
            m.insert("title", QString::fromStdString(t.title));
            m.insert("durationText", formatDuration(t.duration));
            // Kept apart from the tempo text so that an unknown tempo differs from one that reads
            // "0 BPM".
            m.insert("hasBpm", t.bpm.has_value());
            m.insert("tempoText", t.bpm ? tempoText(*t.bpm) : QString());
            m.insert("rating", int(t.rating));
            m.insert("customArtworkFileName",
                     t.customArtworkFileName ? QString::fromStdString(*t.customArtworkFileName)
                                             : QString());
            m.insert("audioFileName", QString::fromStdString(t.audioFileName));
            return m;
        }
        default: return {};
    }
}

QHash<int, QByteArray> ColumnTrackModel::roleNames() const {
    return {{IdRole, "trackId"}, {TrackRole, "track"}};
}

// Looks for the smallest change that explains the new list: the same ids in the same order, one
// row less, one row more, and otherwise a full reset. lastChange_ records which of them it was.
void ColumnTrackModel::setTracks(std::vector<Track> next) {
    auto sameIds = [](const std::vector<Track>& a, const std::vector<Track>& b, std::size_t skipA,
                      std::size_t skipB) {
        // a without a[skipA] (or b without b[skipB]) has b's ids in order.
        std::size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            // The skips come before the bounds test because the skipped row may be the last one.
            // For ids 1, 2, 3 against 1, 2 with skipA = 2, the shorter list is already used up
            // when row 2 is passed over; testing the bounds first would wrongly report a
            // difference.
            if (i == skipA) { ++i; continue; }
            if (j == skipB) { ++j; continue; }
            if (i >= a.size() || j >= b.size() || a[i].id != b[j].id) return false;
            ++i, ++j;
        }
        return true;
    };
    // The largest std::size_t is no index either list can reach, so it means that nothing is
    // skipped.
    constexpr std::size_t none = std::size_t(-1);
    // Compares by id with the former rows and reports those whose contents differ. It reads
    // tracks_, so the new contents must be in place before it is called. A row absent from the old
    // list, such as one just inserted, is reported too.
    auto announceChanged = [&](const std::vector<Track>& old) {
        std::vector<int> changed;
        for (std::size_t i = 0; i < tracks_.size(); ++i) {
            auto same = std::find_if(old.begin(), old.end(),
                                     [&](const Track& o) { return o.id == tracks_[i].id; });
            if (same == old.end() || !(*same == tracks_[i])) changed.push_back(int(i));
        }
        for (int i : changed) emit dataChanged(index(i), index(i));
        return !changed.empty();
    };
    if (tracks_.size() == next.size() && sameIds(tracks_, next, none, none)) {
        std::vector<Track> old = std::exchange(tracks_, std::move(next));
        lastChange_ = announceChanged(old) ? Change::rowsChanged : Change::none;
        return;
    }
    if (next.size() + 1 == tracks_.size()) {
        // Tries each row as the one that went. For ids 1, 2, 3 becoming 1, 3, position 1 fits and
        // the other rows stay in the view.
        for (std::size_t at = 0; at < tracks_.size(); ++at) {
            if (!sameIds(tracks_, next, at, none)) continue;
            beginRemoveRows({}, int(at), int(at));
            std::vector<Track> old = tracks_;
            tracks_.erase(tracks_.begin() + std::ptrdiff_t(at));
            endRemoveRows();
            // Between begin and end just the announced row may change. Edits to the remaining
            // tracks are therefore brought in after endRemoveRows and reported one by one through
            // dataChanged.
            tracks_ = std::move(next);
            announceChanged(old);
            lastChange_ = Change::removed;
            return;
        }
    }
    if (next.size() == tracks_.size() + 1) {
        for (std::size_t at = 0; at < next.size(); ++at) {
            if (!sameIds(tracks_, next, none, at)) continue;
            std::vector<Track> old = tracks_;
            beginInsertRows({}, int(at), int(at));
            tracks_.insert(tracks_.begin() + std::ptrdiff_t(at), next[at]);
            endInsertRows();
            // As with a removal, the other rows' new contents are taken over once the insertion is
            // complete.
            tracks_ = std::move(next);
            announceChanged(old);
            lastChange_ = Change::inserted;
            return;
        }
    }
    // Reached for a new order or for larger differences, such as a switch to another album; views
    // then build their rows anew.
    beginResetModel();
    tracks_ = std::move(next);
    endResetModel();
    lastChange_ = Change::reset;
}

// ---- ColumnBrowserPresenter ----

ColumnBrowserPresenter::ColumnBrowserPresenter(QObject* parent) : QObject(parent) {}

// Cut here while the members still exist. ~QObject would drop the connections too, but runs after
// artists_, tracks_ and the rest have been destroyed, when a slot must no longer touch them.
ColumnBrowserPresenter::~ColumnBrowserPresenter() {
    for (auto& c : connections_) disconnect(c);
}

void ColumnBrowserPresenter::setBrowser(LibraryViewPresenter* b) {
    if (b == browser_) return;
    // The rows' small pictures come through the engine that shows them.
    library::view::ArtworkCacheImageProvider::install(qmlEngine(this));
    // The previous tab's connections go first; otherwise its signals would keep driving these
    // columns beside the new tab's.
    for (auto& c : connections_) disconnect(c);
    connections_.clear();
    browser_ = b;
    // Stays null without a tab, or when the tab's library object is not a LibraryStore; the row
    // methods check for that.
    library_ = b ? qobject_cast<library::LibraryStore*>(b->libraryObject()) : nullptr;
    artistCounts_.reset();
    // Takes the new tab's query as the baseline, so the swap itself is not counted as a change by
    // queryMaybeChanged.
    last_ = currentQuery();
    if (b) {
        connections_.push_back(connect(this, &ColumnBrowserPresenter::artistCommand, b,
                                       &LibraryViewPresenter::takeArtistCommand));
        connections_.push_back(connect(this, &ColumnBrowserPresenter::albumCommand, b,
                                       &LibraryViewPresenter::takeAlbumCommand));
        connections_.push_back(connect(this, &ColumnBrowserPresenter::trackCommand, b,
                                       &LibraryViewPresenter::takeTrackCommand));
        for (auto sig : {&LibraryViewPresenter::searchTextChanged,
                         &LibraryViewPresenter::filterTypeChanged,
                         &LibraryViewPresenter::selectedFilterValueChanged,
                         &LibraryViewPresenter::ratingFilterChanged,
                         &LibraryViewPresenter::sortByChanged})
            connections_.push_back(connect(b, sig, this, &ColumnBrowserPresenter::queryMaybeChanged));
    }
    // isTrackPlaying, isTrackSelected, isTrackAnalyzing and isTrackPublished work out their answer
    // at each call and keep nothing, so a raised revision and a signal tell when to ask again.
    auto marks = [this] {
        ++marksRevision_;
        emit marksChanged();
    };
    if (b) {
        connections_.push_back(connect(b, &LibraryViewPresenter::selectedTrackChanged, this, marks));
        connections_.push_back(connect(b, &LibraryViewPresenter::analyzingTrackIdChanged, this, marks));
        if (auto* player = b->player()) {
            connections_.push_back(connect(player, &player::AudioPlayer::isPlayingChanged, this, marks));
            connections_.push_back(connect(player, &player::AudioPlayer::currentURLChanged, this, marks));
        }
        if (auto* pub = qobject_cast<publisher::PublisherStore*>(b->publisherStoreObject()))
            connections_.push_back(connect(pub, &publisher::PublisherStore::catalogueChanged, this, marks));
    }
    if (library_)
        connections_.push_back(connect(library_, &library::LibraryStore::tracksChanged, this, [this] {
            albumArtwork_.reset();
            // A visible browser rebuilds at once. A hidden one drops its cached counts and sets
            // stale_, so several library changes in a row cost one rebuild, when setActive shows
            // it again.
            if (active_) return refreshLists(true);
            // The summaries are read again on demand; the lists when shown.
            artistCounts_.reset();
            stale_ = true;
        }));
    // A metadata change alters pictures, not which names exist, so the rows are told to read again
    // without rebuilding the lists.
    for (auto sig : {&library::LibraryStore::artistMetadataChanged,
                     &library::LibraryStore::albumMetadataChanged})
        if (library_)
            connections_.push_back(connect(library_, sig, this, [this] {
                albumArtwork_.reset();
                artists_.refreshAll();
                albums_.refreshAll();
            }));
    emit browserChanged();
    refreshLists(false);
}

void ColumnBrowserPresenter::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    // Without a library change in the meantime the lists are still current, because query changes
    // refresh them even while hidden.
    if (active_ && stale_) refreshLists(true);
}

QString ColumnBrowserPresenter::selectedArtistText() const {
    return sel_.artist ? QString::fromStdString(*sel_.artist) : QString();
}

QString ColumnBrowserPresenter::selectedAlbumText() const {
    return sel_.album ? QString::fromStdString(*sel_.album) : QString();
}

// Copies the list of pointers, not the tracks; they still point into records held elsewhere.
TrackRefs ColumnBrowserPresenter::filteredLibraryTracks() const {
    if (!browser_) return {};
    return *browser_->filteredTracksShared();
}

ColumnBrowserPresenter::Query ColumnBrowserPresenter::currentQuery() const {
    if (!browser_) return {};
    return {browser_->searchText(), browser_->filterTypeRaw(), browser_->selectedFilterValue(),
            browser_->ratingFilterRaw(), browser_->sortByRaw()};
}

void ColumnBrowserPresenter::queryMaybeChanged() {
    // Each of the five values that differs from its previous one runs one
    // revalidation (the tab may change several in one step).
    const Query now = currentQuery();
    const int changes = int(now.search != last_.search) + int(now.filterType != last_.filterType) +
                        int(now.filterValue != last_.filterValue) +
                        int(now.rating != last_.rating) + int(now.sort != last_.sort);
    // Stored before the revalidations, whose signals may lead back here. When the tab changes
    // search and sort before its first signal, that call counts 2 and the second signal counts 0.
    last_ = now;
    for (int i = 0; i < changes; ++i) revalidateSelection();
    if (changes == 0) return;
    // Needed even when the selection survived: setSelection refreshes just on a change, yet the
    // new query may have altered names, tracks or their order.
    refreshLists(false);
}

void ColumnBrowserPresenter::revalidateSelection() {
    ++revalidations_;
    // The qualified name is required, as the member of the same name hides the free function
    // inside the class.
    setSelection(library_browser::revalidateSelection(sel_, filteredLibraryTracks()));
}

// A selection that already names an artist is kept, so coming back to the view does not move it.
void ColumnBrowserPresenter::appeared() {
    setSelection(firstAppearance(sel_, filteredLibraryTracks()));
}

// Starts from an empty selection, so the former artist's album is not carried over, and picks the
// first album in column order. If the filter leaves this artist no tracks, the album stays unset
// and the track column is empty.
void ColumnBrowserPresenter::chooseArtist(const QString& name) {
    ColumnSelection s;
    s.artist = name.toStdString();
    const auto albums = filteredAlbums(filteredLibraryTracks(), *s.artist);
    if (!albums.empty()) s.album = albums.front();
    setSelection(std::move(s));
    setFocus(ColumnFocus::albums);
}

void ColumnBrowserPresenter::chooseAlbum(const QString& name) {
    ColumnSelection s = sel_;
    s.album = name.toStdString();
    setSelection(std::move(s));
    setFocus(ColumnFocus::tracks);
}

// The selection changes go through here, which keeps the columns in step with sel_. An equal
// selection returns early, so repeated revalidations of a valid selection cost no signal and no
// rebuild.
void ColumnBrowserPresenter::setSelection(ColumnSelection s) {
    if (s == sel_) return;
    sel_ = std::move(s);
    emit selectionChanged();
    refreshLists(false);
}

void ColumnBrowserPresenter::setFocus(ColumnFocus f) {
    if (f == focus_) return;
    focus_ = f;
    emit focusedColumnChanged();
}

// Rebuilds the columns from the filtered tracks and sel_. libraryChanged says that the summaries
// may be outdated too, beyond the names and tracks.
void ColumnBrowserPresenter::refreshLists(bool libraryChanged) {
    albumArtwork_.reset();
    // Any refresh settles a pending library change: a query change while hidden already rebuilds
    // everything and clears stale_, so setActive has nothing left to do.
    libraryChanged = std::exchange(stale_, false) || libraryChanged;
    const TrackRefs tracks = filteredLibraryTracks();
    // Sampled before the track model is filled, so the comparison at the end signals only a switch
    // between empty and not empty.
    const bool hadNone = noTracks();
    artists_.setNames(filteredArtists(tracks));
    albums_.setNames(sel_.artist ? filteredAlbums(tracks, *sel_.artist)
                                 : std::vector<std::string>{});
    if (libraryChanged) {
        artistCounts_.reset();
        // The summaries cover all the library's tracks, so any row may read anew.
        artists_.refreshAll();
        albums_.refreshAll();
    }
    // The model gets copies because the filtered list merely points into library records, which
    // can change while the rows are on show. Without both an artist and an album it is emptied.
    std::vector<Track> shown;
    if (sel_.artist && sel_.album && browser_)
        shown = library::LibraryTrackQuery::copiedTracks(
            getTracksForAlbum(tracks, *sel_.artist, *sel_.album, browser_->sortBy()));
    tracks_.setTracks(std::move(shown));
    if (hadNone != noTracks()) emit tracksShownChanged();
}

// Looks among the tracks of the shown album, not the whole library. The pointer leads into the
// model's own list and is valid until the next setTracks; an unknown id gives null.
const Track* ColumnBrowserPresenter::columnTrack(const QString& trackId) const {
    const QUuid id(trackId);
    for (const Track& t : tracks_.tracks())
        if (t.id == id) return &t;
    return nullptr;
}

void ColumnBrowserPresenter::selectTrack(const QString& trackId) {
    if (const Track* t = columnTrack(trackId); t && browser_) browser_->setSelectedTrack(*t);
}

void ColumnBrowserPresenter::playTrack(const QString& trackId) {
    const Track* t = columnTrack(trackId);
    if (!t || !browser_ || !browser_->playbackQueue()) return;
    // The queue becomes the album in column order, from this track on.
    const Track chosen = *t;
    browser_->playbackQueue()->playTrack(chosen, tracks_.tracks());
    browser_->setSelectedTrack(chosen);
}

// True while this track's file is actually sounding; a paused player gives false even with the
// same file loaded.
bool ColumnBrowserPresenter::isTrackPlaying(const QString& trackId) const {
    const Track* t = columnTrack(trackId);
    player::AudioPlayer* player = browser_ ? browser_->player() : nullptr;
    return t && player && player->isPlaying() && player->currentURL() &&
           *player->currentURL() == browser_->audioURL(*t);
}

// Precondition: library_ is set, since it is read as soon as there is a picture. Both callers
// return early without a library.
void ColumnBrowserPresenter::insertPicture(QVariantMap& m, bool present,
                                           const std::optional<std::string>& fileName) const {
    const bool has = present && fileName;
    m.insert("hasPicture", has);
    m.insert("picturePath", has ? library_->fileStore().artworkDirectory() + "/" +
                                      QString::fromStdString(*fileName)
                                : QString());
}

// The artist rows' counts for the whole library in one pass, by the store's
// grouping rules (a missing or empty artist also counts for "Working Files",
// a missing or empty album adds "Unsorted"): a row scrolled into view reads
// them instead of walking the library twice.
const std::unordered_map<std::string, ColumnBrowserPresenter::ArtistCounts>&
ColumnBrowserPresenter::artistCounts() const {
    // Kept until the library changes or another tab is set, and then rebuilt at the next request.
    // Needs library_ to be set.
    if (artistCounts_) return *artistCounts_;
    struct Seen {
        qint64 tracks = 0;
        std::set<std::string> albums;
        bool unsorted = false;
    };
    std::unordered_map<std::string, Seen> seen;
    const auto missing = [](const std::optional<std::string>& v) { return !v || v->empty(); };
    for (const Track& t : library_->tracks()) {
        auto count = [&](const std::string& artist) {
            Seen& s = seen[artist];
            ++s.tracks;
            if (t.album) s.albums.insert(*t.album);
            s.unsorted = s.unsorted || missing(t.album);
        };
        if (t.artist) count(*t.artist);
        if (missing(t.artist)) count(library::kWorkingFilesGroup);
    }
    auto& out = artistCounts_.emplace();
    for (auto& [artist, s] : seen) {
        // The fallback album adds one unless a real album already bears that name. An artist with
        // tracks in "Live" and one track without an album gets 1 + 1 = 2; if a further album is
        // literally called "Unsorted", the count is 2 with no extra.
        const bool extra = s.unsorted && !s.albums.count(library::kUnsortedGroup);
        out[artist] = {s.tracks, qint64(s.albums.size()) + qint64(extra)};
    }
    return out;
}

// Name and initial are there even without a library. The counts cover the whole library, so a
// filter that hides some of the artist's tracks does not lower them.
QVariantMap ColumnBrowserPresenter::artistRow(const QString& name) const {
    QVariantMap m;
    m.insert("name", name);
    m.insert("initial", nameInitial(name));
    if (!library_) return m;
    library::ArtistViewModel a;
    a.name = name.toStdString();
    if (auto it = artistCounts().find(a.name); it != artistCounts().end()) {
        a.trackCount = it->second.tracks;
        a.albumCount = it->second.albums;
    }
    if (auto it = library_->artistMetadata().find(a.name); it != library_->artistMetadata().end())
        a.photoFileName = it->second.photoFileName;
    m.insert("countsText", artistCountsText(a.trackCount, a.albumCount));
    insertPicture(m, a.hasCustomPhoto(library_->fileStore()), a.photoFileName);
    return m;
}

// The row belongs to the selected artist, because the same album name can occur under several.
// Without one it holds just the names.
QVariantMap ColumnBrowserPresenter::albumRow(const QString& album) const {
    QVariantMap m;
    m.insert("name", album);
    m.insert("artist", selectedArtistText());
    if (!library_ || !sel_.artist) return m;
    const library::AlbumViewModel a =
        library_->getAlbumViewModel(*sel_.artist, album.toStdString());
    m.insert("countsText", albumCountsText(a.trackCount));
    insertPicture(m, a.hasCustomArtwork(library_->fileStore()), a.artworkFileName);
    return m;
}

// The track's own picture wins over the album's; with neither, the path is empty.
QString ColumnBrowserPresenter::trackArtworkPath(const QString& trackId) const {
    const Track* t = columnTrack(trackId);
    if (!t || !library_) return {};
    const QString folder = library_->fileStore().artworkDirectory() + "/";
    if (t->customArtworkFileName) return folder + QString::fromStdString(*t->customArtworkFileName);
    if (!sel_.artist || !sel_.album) return {};
    // Two layers of optional: the outer one is empty until the album has been asked, the inner one
    // when the album has no picture. That way a missing picture is remembered as well, and the
    // rows of one album share a single lookup.
    if (!albumArtwork_)
        albumArtwork_ = library_->getAlbumViewModel(*sel_.artist, *sel_.album).artworkFileName;
    return *albumArtwork_ ? folder + QString::fromStdString(**albumArtwork_) : QString();
}

QString ColumnBrowserPresenter::trackAudioURL(const QString& trackId) const {
    const Track* t = columnTrack(trackId);
    return t && browser_ ? browser_->audioURL(*t).toString() : QString();
}

// The published ids are held as text, so the track's id is put into the same text form before the
// lookup.
bool ColumnBrowserPresenter::isTrackPublished(const QString& trackId) const {
    const Track* t = columnTrack(trackId);
    auto* pub = browser_ ? qobject_cast<publisher::PublisherStore*>(browser_->publisherStoreObject())
                         : nullptr;
    return t && pub &&
           pub->publishedStudioTrackIds().count(
               foundation::idText(t->id).toStdString());
}

bool ColumnBrowserPresenter::isTrackSelected(const QString& trackId) const {
    const Track* t = columnTrack(trackId);
    return t && browser_ && browser_->selectedTrack() && browser_->selectedTrack()->id == t->id;
}

bool ColumnBrowserPresenter::isTrackAnalyzing(const QString& trackId) const {
    const Track* t = columnTrack(trackId);
    return t && browser_ && browser_->analyzingTrackId() == t->id;
}

QString ColumnBrowserPresenter::siteName() { return foundation::publishingHost(); }

// Forwards the listed commands alone, and just for a track in the shown column; anything else is
// dropped without a signal. The id leaves as a QUuid, not as the text that came in.
void ColumnBrowserPresenter::postTrackCommand(const QString& name, const QString& trackId) {
    static const QStringList names{"AnalyzeWithEngineer", "UpdatePublishedTrack", "UnpublishTrack",
                                   "PublishTrack", "StageForPublish"};
    const Track* t = columnTrack(trackId);
    if (!t || !names.contains(name)) return;
    emit trackCommand(name, {{"trackId", QVariant::fromValue(t->id)}});
}

// The dropped text is sent on as trackId just as it came, so reading it as an id is up to whoever
// receives the command.
void ColumnBrowserPresenter::dropOnArtist(const QString& text, const QString& artist) {
    emit trackCommand("MoveTrackToArtist", {{"trackId", text}, {"artist", artist}});
}

void ColumnBrowserPresenter::dropOnAlbum(const QString& text, const QString& artist,
                                         const QString& album) {
    emit trackCommand("MoveTrackToAlbum", {{"trackId", text}, {"artist", artist}, {"album", album}});
}

void ColumnBrowserPresenter::postArtistCommand(const QString& name, const QString& artist) {
    if (name != "RenameArtist" && name != "DeleteArtist" && name != "SetArtistPhoto") return;
    emit artistCommand(name, {{"artist", artist}});
}

void ColumnBrowserPresenter::postAlbumCommand(const QString& name, const QString& artist,
                                              const QString& album) {
    if (name != "RenameAlbum" && name != "DeleteAlbum" && name != "SetAlbumArtwork") return;
    emit albumCommand(name, {{"artist", artist}, {"album", album}});
}

QStringList ColumnBrowserPresenter::pictureNameFilters() {
    // One entry holding several patterns makes a single filter that shows these picture types
    // together; separate entries would each be a filter to choose from.
    return {"*.jpg *.jpeg *.png *.heic *.heif"};
}

void ColumnBrowserPresenter::changeArtistPhoto(const QString& artist) {
    pictureChooser_.ask("Choose a photo for " + artist, pictureNameFilters(),
                        [self = QPointer(this), artist](const std::optional<QString>& file) {
                            if (!file || !self) return;
                            emit self->artistCommand(
                                "SetArtistPhoto",
                                {{"artist", artist}, {"url", QUrl::fromLocalFile(*file)}});
                        });
}

void ColumnBrowserPresenter::changeAlbumArtwork(const QString& artist, const QString& album) {
    pictureChooser_.ask(
        "Choose artwork for " + album, pictureNameFilters(),
        [self = QPointer(this), artist, album](const std::optional<QString>& file) {
            if (!file || !self) return;
            // Sent directly, as postAlbumCommand has no place for the picture's url.
            emit self->albumCommand(
                "SetAlbumArtwork",
                {{"artist", artist}, {"album", album}, {"url", QUrl::fromLocalFile(*file)}});
        });
}

}  // namespace velkor::library_browser
