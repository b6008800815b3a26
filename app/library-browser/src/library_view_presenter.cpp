/*
 * Holds the library tab's state: the query choices, the filtered list they produce, and the rows
 * and marks given to the list model. The choice setters ignore an equal value and otherwise emit a
 * signal; the constructor wires these so that a query change rebuilds the list, while a change of
 * marks touches only the rows. Replacing a store reruns connectStores(), which drops the old
 * connections and reads the new stores. Library changes are applied record by record where
 * possible, else by a full refresh. Naming and analysis run as coroutines and write their answers
 * into the library's current record, not into their starting copy.
 */
#include "velkor/library_browser/library_view_presenter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/text_order.hpp"
#include "velkor/library/track_query.hpp"

namespace velkor::library_browser {

using foundation::AppLog::error;
using foundation::AppLog::info;

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A finite number as a whole one, the fraction dropped, within the range.
std::int64_t wholeClamped(double v) {
    constexpr double lo = double(std::numeric_limits<std::int64_t>::min());
    // The largest 64-bit integer has no exact double and rounds up to 2^63, one past the range,
    // hence the >= below. So 127.9 gives 127, -0.5 gives 0 and 1e30 gives the maximum. NaN would
    // pass both comparisons and reach the cast, so callers test for a finite value first.
    constexpr double hi = double(std::numeric_limits<std::int64_t>::max());
    const double t = std::trunc(v);
    if (t <= lo) return std::numeric_limits<std::int64_t>::min();
    if (t >= hi) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(t);
}

// A required value of the user info, only of exactly this type.
template <class T>
std::optional<T> infoValue(const QVariantMap& info, const char* key) {
    const auto it = info.constFind(QLatin1String(key));
    // QVariant would convert on request, for example a text into a QUuid; comparing the stored
    // type prevents that. A missing key and a value of another type both give nullopt.
    if (it == info.cend() || it->metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return it->value<T>();
}

// The placeholder names of the library's lists stand for no value.
std::optional<std::string> unlessPlaceholder(const QString& name, const char* placeholder) {
    if (name == QLatin1String(placeholder)) return std::nullopt;
    return name.toStdString();
}

using library::LibraryStore;
using publisher::CatalogueTrack;
using publisher::PublisherStore;
using Presenter = LibraryViewPresenter;

// The tab's tasks hold what they use weakly and are not bound to the tab:
// they run to their end when it goes.

foundation::MainTask loadCatalogue(QPointer<PublisherStore> publisher,
                                   QPointer<backend::BackendViewModel> backend) {
    if (!publisher) co_return;
    auto loading = publisher->fetchCatalogue(backend.data(), nullptr);
    co_await loading;
}

foundation::MainTask publishNow(QPointer<PublisherStore> publisher,
                                QPointer<backend::BackendViewModel> backend,
                                QPointer<LibraryStore> library, library::Track track) {
    if (!publisher) co_return;
    // The candidate and the list entry are made from the same copy of the track, taken when the
    // command came, so edits made during the publishing do not enter this run.
    const publisher::PublishCandidate candidate = publisher::PublishCandidate::from(track);
    publisher->addCandidates({track});
    auto publishing = publisher->publishSingle(candidate, backend.data(), library.data());
    co_await publishing;
}

foundation::MainTask unpublish(QPointer<PublisherStore> publisher,
                               QPointer<backend::BackendViewModel> backend, CatalogueTrack entry) {
    if (!publisher) co_return;
    auto unpublishing = publisher->unpublishCatalogueTrack(entry, backend.data());
    co_await unpublishing;
}

// The string-valued parameters of a published track's update; a tempo
// without a whole 64-bit form (not finite) is left out.
backend::PublishedTrackUpdate publishedUpdate(const library::Track& track,
                                              const CatalogueTrack& entry,
                                              const publisher::AuthContext& auth) {
    backend::PublishedTrackUpdate u;
    u.trackId = entry.trackId;
    u.keycloakId = auth.keycloakId;
    u.title = track.title;
    u.genre = track.genre;
    u.artist = track.artist;
    // The tempo travels as a whole number in text: 92.7 is sent as "92".
    if (track.bpm && std::isfinite(*track.bpm)) u.bpm = std::to_string(wholeClamped(*track.bpm));
    u.musicalKey = track.key;
    u.lyrics = track.lyrics;
    u.accessToken = auth.accessToken;  // left out when empty
    return u;
}

foundation::MainTask pushPublishedUpdate(QPointer<PublisherStore> publisher,
                                         QPointer<backend::BackendViewModel> backend,
                                         library::Track track, CatalogueTrack entry) {
    if (!publisher) co_return;
    auto asking = publisher->validAuthContext();
    const std::optional<publisher::AuthContext> auth = co_await asking;
    // Without a valid sign-in the run ends silently; failures of the back end further down are
    // logged.
    if (!auth) co_return;
    if (!backend) {
        error("Failed to update published track: " +
              backend::RPCClientError::notRunning().description());
        co_return;
    }
    const backend::PublishedTrackUpdate update = publishedUpdate(track, entry, *auth);
    auto sending = backend->updatePublishedTrack(update);
    const auto answer = co_await sending;
    if (!answer) {
        error("Failed to update published track: " + answer.error().description());
        co_return;
    }
    // The update has already been sent by now; if the publisher has gone, only the reload is left
    // out.
    if (!publisher) co_return;
    auto reloading = publisher->fetchCatalogue(backend.data(), nullptr);
    co_await reloading;
}

foundation::MainTask syncThenReview(QPointer<Presenter> tab, QPointer<PublisherStore> publisher,
                                    QPointer<backend::BackendViewModel> backend,
                                    QPointer<LibraryStore> library) {
    // Only an idle catalogue is fetched. In any other state the review opens at once with what is
    // there.
    if (publisher &&
        publisher->catalogueState().kind == publisher::CatalogueLoadState::Kind::idle) {
        auto loading = publisher->fetchCatalogue(backend.data(), library.data());
        co_await loading;
    }
    // The review opens whatever the load brought, since its result is not looked at here; only a
    // tab that has gone prevents it.
    if (tab) tab->dialogs()->setShowSyncReview(true);
}

// Used for the log line only: 120.8 reads "120", while a missing or non-finite tempo reads "nil".
std::string wholeOrNil(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return "nil";
    return std::to_string(wholeClamped(*v));
}

foundation::MainTask runAnalysis(QPointer<Presenter> tab, QPointer<LibraryStore> library,
                                 QPointer<backend::BackendViewModel> backend,
                                 library::Track asGiven, std::string path) {
    const std::string id = foundation::idText(asGiven.id).toStdString();
    // Only the run that set the marker last may find it still its own, but
    // whichever run ends first clears it.
    const auto finish = [&tab] {
        if (tab) tab->setAnalyzingTrackId(std::nullopt);
    };
    // The marker was set before this run began, so each way out from here on must call finish(),
    // or the row would go on showing as being analyzed.
    if (!backend) {
        error("Engineer analysis failed for track " + id + ": " +
              backend::RPCClientError::notRunning().description());
        finish();
        co_return;
    }
    auto analysing = backend->analyzeAudioFile(path, asGiven.caption, asGiven.title);
    const auto answer = co_await analysing;
    if (!answer) {
        error("Engineer analysis failed for track " + id + ": " + answer.error().description());
        finish();
        co_return;
    }
    // The library's record as it is now: edits made meanwhile stay, and a
    // track deleted meanwhile is not made again.
    std::optional<library::Track> current;
    if (library)
        for (const library::Track& t : library->tracks())
            if (t.id == asGiven.id) {
                current = t;
                break;
            }
    if (current) {
        const backend::BackendViewModel::MusicParameters& r = *answer;
        // Only what the answer really carries replaces the record: an empty key, caption or
        // lyrics, or a duration of 0, leaves the old value. A filled value does overwrite an
        // existing one, unlike the description of newly imported tracks, which mainly fills gaps.
        if (r.bpm) current->bpm = double(*r.bpm);
        if (r.key && !r.key->empty()) current->key = r.key;
        if (r.duration > 0) current->duration = double(r.duration);
        if (r.lyrics && !r.lyrics->empty()) current->lyrics = r.lyrics;
        if (!r.caption.empty()) current->caption = r.caption;
        // A found record implies a live library, and nothing is awaited between the search and
        // this call.
        library->updateTrack(*current);
        info("Engineer analysis complete for '" + current->title + "': BPM=" +
             wholeOrNil(current->bpm) + ", key=" + current->key.value_or("nil"));
    }
    finish();
}

}  // namespace

// These connections are made once for the tab's whole life. Those to the stores, which can be
// replaced, are kept apart in connectStores().
LibraryViewPresenter::LibraryViewPresenter(QObject* parent) : QObject(parent) {
    for (auto sig : {&LibraryViewPresenter::selectionModeChanged,
                     &LibraryViewPresenter::selectedTrackIdsChanged})
        connect(this, sig, &batchToolbar_, &BatchToolbarPresenter::selectionChanged);
    connect(this, &LibraryViewPresenter::selectedTrackIdsChanged, &batchToolbar_,
            &BatchToolbarPresenter::selectedTrackCountChanged);
    // Heard while the tab exists; nothing posted before is kept for it.
    connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
            this, &LibraryViewPresenter::handleNotification);
    // The five query choices change the list; the marks only its rows.
    for (auto sig : {&LibraryViewPresenter::searchTextChanged,
                     &LibraryViewPresenter::selectedFilterValueChanged,
                     &LibraryViewPresenter::filterTypeChanged,
                     &LibraryViewPresenter::ratingFilterChanged,
                     &LibraryViewPresenter::sortByChanged, &LibraryViewPresenter::viewModeChanged})
        connect(this, sig, this, &LibraryViewPresenter::refresh);
    for (auto sig : {&LibraryViewPresenter::selectedTrackChanged,
                     &LibraryViewPresenter::selectionModeChanged,
                     &LibraryViewPresenter::selectedTrackIdsChanged,
                     &LibraryViewPresenter::analyzingTrackIdChanged})
        connect(this, sig, this, &LibraryViewPresenter::refreshMarks);
    // The filter type decides which field the values are read from; search, sort and rating do not
    // affect them. Changes of the tracks themselves are connected along with the library store.
    connect(this, &LibraryViewPresenter::filterTypeChanged, this,
            &LibraryViewPresenter::refreshAvailableFilterValues);
    // These signals overlap, for example when a new filter type also clears the chosen value; the
    // header compares its state before it announces anything.
    for (auto sig : {&LibraryViewPresenter::filterTypeChanged,
                     &LibraryViewPresenter::availableFilterValuesChanged,
                     &LibraryViewPresenter::selectedFilterValueChanged,
                     &LibraryViewPresenter::searchTextChanged,
                     &LibraryViewPresenter::selectionModeChanged,
                     &LibraryViewPresenter::selectedTrackIdsChanged,
                     &LibraryViewPresenter::selectedTrackChanged, &LibraryViewPresenter::storesChanged})
        connect(this, sig, &header_, &LibraryHeaderPresenter::refresh);
    // From here on signals are passed straight to the header, which reads the matching values from
    // the tab when asked.
    connect(this, &LibraryViewPresenter::filteredChanged, &header_,
            &LibraryHeaderPresenter::countsChanged);
    connect(this, &LibraryViewPresenter::sortByChanged, &header_,
            &LibraryHeaderPresenter::sortIndexChanged);
    connect(this, &LibraryViewPresenter::ratingFilterChanged, &header_,
            &LibraryHeaderPresenter::ratingIndexChanged);
    connect(this, &LibraryViewPresenter::searchTextChanged, &header_,
            &LibraryHeaderPresenter::searchTextChanged);
    connect(this, &LibraryViewPresenter::filterTypeChanged, &header_,
            &LibraryHeaderPresenter::filterTypeChanged);
    connect(this, &LibraryViewPresenter::viewModeChanged, &header_,
            &LibraryHeaderPresenter::viewModeChanged);
    connect(this, &LibraryViewPresenter::selectionModeChanged, &header_,
            &LibraryHeaderPresenter::selectionModeChanged);
}

void LibraryViewPresenter::refreshAvailableFilterValues() {
    const QStringList v = availableFilterValuesList();
    // Runs after each change of the tracks; an edit that leaves the set of values alone must not
    // make the header rebuild its picker.
    if (v == availableFilterValues_) return;
    availableFilterValues_ = v;
    emit availableFilterValuesChanged();
}

LibraryViewPresenter::~LibraryViewPresenter() = default;

// ---- stores ----

void LibraryViewPresenter::setStores(library::LibraryStore* library, player::AudioPlayer* player,
                                     player::PlaybackQueue* queue,
                                     backend::BackendViewModel* backend,
                                     handoff::StudioCoordinator* coordinator,
                                     publisher::PublisherStore* publisher) {
    // The six pointers are assigned before the single connectStores(), so the library is read once
    // and not once for each store.
    library_ = library;
    player_ = player;
    queue_ = queue;
    backend_ = backend;
    coordinator_ = coordinator;
    publisher_ = publisher;
    connectStores();
}

// Makes a setter for a store passed as a plain QObject. The cast gives null for an object of
// another type, so such an object clears the store just as null does.
#define VELKOR_STORE_SETTER(Setter, member, Type)          \
    void LibraryViewPresenter::Setter(QObject* o) {        \
        auto* s = qobject_cast<Type*>(o);                  \
        if (member == s) return;                           \
        member = s;                                        \
        connectStores();                                   \
    }
VELKOR_STORE_SETTER(setLibraryObject, library_, library::LibraryStore)
VELKOR_STORE_SETTER(setBackendObject, backend_, backend::BackendViewModel)
VELKOR_STORE_SETTER(setStudioCoordinatorObject, coordinator_, handoff::StudioCoordinator)
VELKOR_STORE_SETTER(setPublisherStoreObject, publisher_, publisher::PublisherStore)
#undef VELKOR_STORE_SETTER

void LibraryViewPresenter::setPlayer(player::AudioPlayer* p) {
    if (player_ == p) return;
    player_ = p;
    connectStores();
}

void LibraryViewPresenter::setPlaybackQueue(player::PlaybackQueue* q) {
    if (queue_ == q) return;
    queue_ = q;
    connectStores();
}

// The QML engine calls this before it sets the initial properties and componentComplete()
// afterwards. In between, connectStores() returns at once, so the stores set by the first bindings
// are read together at the end.
void LibraryViewPresenter::classBegin() { beingMade_ = true; }

void LibraryViewPresenter::componentComplete() {
    beingMade_ = false;
    connectStores();
}

void LibraryViewPresenter::connectStores() {
    // Each store's setter would otherwise read all the library's rows again.
    if (beingMade_) return;
    // Only the stored handles are cut; the tab's own connections from the constructor must stay.
    for (const auto& c : storeConnections_)
        disconnect(c);
    storeConnections_.clear();
    if (library_) {
        // A change of the records under the same choices reaches the rows row by row.
        storeConnections_.push_back(
            connect(library_, &library::LibraryStore::tracksChanged, this, [this] {
                // Followed by the records it names when it says, else read afresh.
                if (followStoreChange()) return;
                // refreshRows() hands this flag to the model, which can then tell changed records
                // from a changed query. It is lowered right after the refresh, because changes of
                // the query take the same path.
                storeChanged_ = true;
                refresh();
                storeChanged_ = false;
            }));
        storeConnections_.push_back(connect(library_, &library::LibraryStore::tracksChanged, this,
                                            &LibraryViewPresenter::refreshAvailableFilterValues));
        // Only the area: the records a load brings are announced (and read) once, by
        // their own change; read again here, 50,000 rows were built twice at the landing.
        storeConnections_.push_back(connect(library_, &library::LibraryStore::loadingChanged, this,
                                            &LibraryViewPresenter::announceFiltered));
        // The ticked tracks to export are looked up in the library.
        storeConnections_.push_back(connect(library_, &library::LibraryStore::tracksChanged,
                                            &header_, &LibraryHeaderPresenter::refresh));
        storeConnections_.push_back(connect(library_, &library::LibraryStore::fileWorkChanged,
                                            &fileProgress_,
                                            &FileProgressPresenter::fileProgressChanged));
    }
    // The playing mark depends on both the playing state and the current file, so either signal
    // renews the marks.
    if (player_) {
        storeConnections_.push_back(connect(player_, &player::AudioPlayer::isPlayingChanged, this,
                                            &LibraryViewPresenter::refreshMarks));
        storeConnections_.push_back(connect(player_, &player::AudioPlayer::currentURLChanged,
                                            this, &LibraryViewPresenter::refreshMarks));
    }
    if (publisher_) {
        storeConnections_.push_back(connect(publisher_,
                                            &publisher::PublisherStore::catalogueChanged, this,
                                            &LibraryViewPresenter::refreshMarks));
        // Signing in or out decides whether the header offers the sync, so this signal goes to the
        // header and not to the rows.
        storeConnections_.push_back(connect(publisher_,
                                            &publisher::PublisherStore::authStateChanged,
                                            &header_, &LibraryHeaderPresenter::refresh));
    }
    detailSheet_.trackDetail()->setStores(library_, backend_, publisher_);
    emit storesChanged();
    // Other stores count as a change in any case: the values are announced without a comparison,
    // and the refresh after them rebuilds the rows.
    availableFilterValues_ = availableFilterValuesList();
    emit availableFilterValuesChanged();
    refresh();
}

// ---- the choices ----

void LibraryViewPresenter::setFilterType(FilterType f) {
    if (filterType_ == f) return;
    filterType_ = f;
    emit filterTypeChanged();
    // A value chosen under one category never filters another.
    setSelectedFilterValue(QString());
    // Both resets emit only when they change something. Going from all to artist with no value and
    // no rating chosen therefore refreshes the list once.
    setRatingFilter(RatingFilter::all);
}
void LibraryViewPresenter::setRatingFilter(RatingFilter r) {
    if (ratingFilter_ == r) return;
    ratingFilter_ = r;
    emit ratingFilterChanged();
}
void LibraryViewPresenter::setSortBy(SortOption s) {
    if (sortBy_ == s) return;
    sortBy_ = s;
    emit sortByChanged();
}
void LibraryViewPresenter::setViewMode(LibraryViewMode m) {
    if (viewMode_ == m) return;
    viewMode_ = m;
    emit viewModeChanged();
}
QString LibraryViewPresenter::filterTypeRaw() const {
    return text(LibraryView::rawValue(filterType_));
}
QString LibraryViewPresenter::ratingFilterRaw() const {
    return text(LibraryView::rawValue(ratingFilter_));
}
QString LibraryViewPresenter::sortByRaw() const {
    return text(LibraryView::rawValue(sortBy_));
}
void LibraryViewPresenter::setFilterTypeRaw(const QString& raw) {
    // A text that names no filter type is ignored and the current choice stays; the rating and
    // sort setters below treat their texts the same way.
    if (auto f = LibraryView::fromRawValue<FilterType>(raw.toStdString())) setFilterType(*f);
}
void LibraryViewPresenter::setRatingFilterRaw(const QString& raw) {
    if (auto r = LibraryView::fromRawValue<RatingFilter>(raw.toStdString())) setRatingFilter(*r);
}
void LibraryViewPresenter::setSortByRaw(const QString& raw) {
    if (auto s = LibraryView::fromRawValue<SortOption>(raw.toStdString())) setSortBy(*s);
}
void LibraryViewPresenter::setViewModeValue(ViewMode m) {
    // The number can come straight from the header, so it is checked here. The cast needs ViewMode
    // and LibraryViewMode to keep the same numbering.
    if (m < Flat || m > Grid) return;
    setViewMode(LibraryViewMode(int(m)));
}

// ---- state held as records ----

namespace {
bool sameTrack(const std::optional<library::Track>& a, const std::optional<library::Track>& b) {
    return a == b;
}
}  // namespace

void LibraryViewPresenter::setSelectedTrack(std::optional<Track> t) {
    if (sameTrack(selectedTrack_, t)) return;
    selectedTrack_ = std::move(t);
    emit selectedTrackChanged();
}
QString LibraryViewPresenter::selectedTrackIdText() const {
    return selectedTrack_ ? foundation::idText(selectedTrack_->id) : QString();
}
void LibraryViewPresenter::setSelectedTrackIds(std::set<QUuid> ids) {
    if (selectedTrackIds_ == ids) return;
    selectedTrackIds_ = std::move(ids);
    emit selectedTrackIdsChanged();
}
void LibraryViewPresenter::setAnalyzingTrackId(std::optional<QUuid> id) {
    if (analyzingTrackId_ == id) return;
    analyzingTrackId_ = id;
    emit analyzingTrackIdChanged();
}
QString LibraryViewPresenter::analyzingTrackIdText() const {
    return analyzingTrackId_ ? foundation::idText(*analyzingTrackId_) : QString();
}

// ---- the filtered list ----

std::vector<library::Track> LibraryViewPresenter::filteredTracks() const {
    // Runs the query again and copies each match; code that only reads is better served by the
    // shared list.
    return library::LibraryTrackQuery::copiedTracks(*filteredTracksShared());
}

// Runs the query with the current choices. The list holds pointers, not tracks, so a caller that
// hands tracks on takes copies first, as the header does for the queue. Without a library it is an
// empty list and not null, so callers can dereference it at once.
FilteredTrackListModel::TrackList LibraryViewPresenter::filteredTracksShared() const {
    if (!library_) return std::make_shared<const std::vector<const Track*>>();
    return library::LibraryTrackQuery::filteredTracksShared(
        *library_, searchText_.toStdString(), filterType_, selectedFilterValue_.toStdString(),
        ratingFilter_, sortBy_);
}

const std::vector<const library::Track*>& LibraryViewPresenter::shownTracks() const {
    // There is no list before the first refresh. The static empty one gives the returned reference
    // something lasting to refer to.
    static const std::vector<const Track*> none;
    return filtered_ ? *filtered_ : none;
}

std::vector<std::string> LibraryViewPresenter::availableFilterValues() const {
    if (!library_) return {};
    // Choosing the field once through a member pointer lets a single loop serve artist, album and
    // genre. The types without a list of values return inside the switch, so the pointer is set
    // whenever the loop is reached.
    std::optional<std::string> Track::* field = nullptr;
    switch (filterType_) {
        case FilterType::artist: field = &Track::artist; break;
        case FilterType::album: field = &Track::album; break;
        case FilterType::genre: field = &Track::genre; break;
        case FilterType::all:
        case FilterType::rating: return {};
    }
    std::vector<std::pair<std::string, const std::string*>> keyed;
    // Removes duplicates and owns the texts that the sort entries point to. Elements of a std::set
    // do not move, and nothing is added once the pointers are taken.
    std::set<std::string> seen;
    for (const Track& t : library_->tracks())
        if (const auto& v = t.*field) seen.insert(*v);
    keyed.reserve(seen.size());
    // The sort key is worked out once for each distinct value and not again in each comparison of
    // the sort.
    for (const std::string& v : seen)
        keyed.emplace_back(library::plainTextSortKey(v), &v);
    // The byte order of NFC text is its code-point order; equal keys (one
    // text composed, one not) keep the byte order of their own texts.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.push_back(*k.second);
    return out;
}

QStringList LibraryViewPresenter::availableFilterValuesList() const {
    QStringList out;
    for (const std::string& v : availableFilterValues())
        out << text(v);
    return out;
}

int LibraryViewPresenter::libraryTrackCount() const {
    return library_ ? int(library_->tracks().size()) : 0;
}

QString LibraryViewPresenter::noMatchesReason() const {
    const QString n = QString::number(libraryTrackCount());
    // A search of blanks only counts as no search, so the text does not blame an empty-looking
    // search box.
    const QString q = searchText_.trimmed();
    const bool searching = !q.isEmpty();
    // Choosing a filter type alone is not blamed for an empty list; a value, or a rating other
    // than all, must be chosen as well.
    bool filtering = false;
    switch (filterType_) {
        case FilterType::all: break;
        case FilterType::rating: filtering = ratingFilter_ != RatingFilter::all; break;
        case FilterType::artist:
        case FilterType::album:
        case FilterType::genre: filtering = !selectedFilterValue_.isEmpty(); break;
    }
    const QString f = filterTypeRaw();
    if (filtering && !searching)
        return n + " tracks in your library, but none pass the current " + f +
               " filter. Set Filter back to All to see them.";
    if (filtering && searching)
        return n + QString::fromUtf8(" tracks in your library, but none match \u201C") + q +
               QString::fromUtf8("\u201D with the current ") + f +
               " filter. Clear the search box or set Filter back to All.";
    if (searching)
        return n + QString::fromUtf8(" tracks in your library, but none match \u201C") + q +
               QString::fromUtf8("\u201D. Clear the search box to see them all.");
    return n + QString::fromUtf8(
                   " tracks in your library, but none are showing. Try Manage Library \u2192 rescan.");
}

// The order matters: the rows are built from filtered_, and announceFiltered() reads that list too
// and tells listeners about it, so the list is taken first and announced last.
void LibraryViewPresenter::refresh() {
    takeFiltered(filteredTracksShared());
    refreshRows();
    announceFiltered();
}

void LibraryViewPresenter::takeFiltered(FilteredTrackListModel::TrackList list,
                                        std::optional<library::LibraryTrackQuery::ListEdit> edit) {
    auto previous = std::exchange(filtered_, std::move(list));
    shownEdit_ = std::move(edit);
    // Notes which state of the library the list was made from. followStoreChange() accepts only a
    // change that starts at this revision, and passes the old address of the records on to
    // followChange().
    filteredRevision_ = library_ ? library_->tracksRevision() : 0;
    filteredBase_ = library_ ? library_->tracks().data() : nullptr;
    // Compares the list pointers and not their contents: when the query hands back the same shared
    // list, the generation stays and nothing is announced.
    if (previous != filtered_) {
        ++shownGeneration_;
        emit shownListChanged();
    }
}

// Tries to apply the library's last change to the shown list as an edit. False means that nothing
// was touched and the caller must do a full refresh.
bool LibraryViewPresenter::followStoreChange() {
    if (!library_ || !filtered_) return false;
    const library::TracksChange& change = library_->lastTracksChange();
    // The change must start exactly where the shown list stands. With a list from revision 7 and a
    // change from revision 8, a step was missed and the edit would not fit.
    if (change.whole || change.fromRevision != filteredRevision_) return false;
    library::LibraryTrackQuery::ListEdit edit;
    auto next = library::LibraryTrackQuery::followChange(
        *library_, *filtered_, filteredBase_, change, searchText_.toStdString(), filterType_,
        selectedFilterValue_.toStdString(), ratingFilter_, sortBy_, edit);
    if (!next) return false;
    const RowMarks marks = rowMarks();
    // The positions given count in the new list, not in the old one, so rows are built from next.
    auto made = [&](const std::vector<std::size_t>& at) {
        std::vector<FilteredTrackListModel::Row> rows;
        rows.reserve(at.size());
        for (std::size_t i : at)
            rows.push_back(row(marks, *(*next)[i]));
        return rows;
    };
    std::vector<FilteredTrackListModel::Row> inserted = made(edit.inserted);
    std::vector<FilteredTrackListModel::Row> changed = made(edit.changed);
    // Both are passed as copies: the edit is still needed for the model below.
    takeFiltered(next, edit);
    trackList_.trackModel()->setAudioFolder(library_->fileStore().audioDirectory());
    trackList_.trackModel()->applyEdit(filtered_, edit, std::move(inserted), std::move(changed));
    announceFiltered();
    return true;
}

void LibraryViewPresenter::announceFiltered() {
    // With no tracks the area depends only on whether the library is loading. Once there are
    // tracks they are shown even during a load, and the view mode decides; NoMatches occurs only
    // in the flat view.
    TrackArea area = library_ && library_->isLoading() ? Loading : EmptyLibrary;
    if (library_ && !library_->tracks().empty()) {
        switch (viewMode_) {
            case LibraryViewMode::hierarchical: area = ColumnBrowser; break;
            case LibraryViewMode::grid: area = AlbumGrid; break;
            case LibraryViewMode::flat: area = filtered_->empty() ? NoMatches : FlatList; break;
        }
    }
    const int count = filteredCount(), libraryCount = libraryTrackCount();
    // The reason is compared as well as the counts, because it can change alone: with 0 of 50
    // tracks shown, typing one more letter changes the quoted search but neither number.
    QString reason = noMatchesReason();
    const bool countsChanged = count != shownCount_ || libraryCount != libraryCount_ ||
                               reason != noMatchesReason_;
    // The new values are stored before the signal, so listeners that read them back do not get the
    // old ones.
    shownCount_ = count;
    libraryCount_ = libraryCount;
    noMatchesReason_ = std::move(reason);
    if (countsChanged) emit filteredChanged();
    if (area != trackArea_) {
        trackArea_ = area;
        emit trackAreaChanged();
    }
}

QUrl LibraryViewPresenter::audioURL(const Track& track) const {
    const QString folder =
        library_ ? library_->fileStore().audioDirectory() : library::FileStore::shared().audioDirectory();
    return QUrl::fromLocalFile(folder + "/" + QString::fromStdString(track.audioFileName));
}

// Gathers once what is the same for the rows of one pass, so that mark() can skip lookups that
// cannot succeed.
LibraryViewPresenter::RowMarks LibraryViewPresenter::rowMarks() const {
    RowMarks m;
    // The playing file's name first, so that only rows of that name build a URL to compare.
    m.playing = player_ && player_->isPlaying() && player_->currentURL();
    if (m.playing) m.playingName = player_->currentURL()->fileName().toStdString();
    m.anyChecked = !selectedTrackIds_.empty();
    m.anyPublished = publisher_ && !publisher_->publishedStudioTrackIds().empty();
    return m;
}

FilteredTrackListModel::Row LibraryViewPresenter::row(const RowMarks& m, const Track& t) const {
    FilteredTrackListModel::Row r;
    // The row points at the record and does not copy it, so it must not be used after the list it
    // was built from has been replaced.
    r.track = &t;
    mark(m, t, r);
    return r;
}

void LibraryViewPresenter::mark(const RowMarks& m, const Track& t,
                                FilteredTrackListModel::Row& r) const {
    r.isSelected = selectedTrack_ && selectedTrack_->id == t.id;
    r.isPlaying = false;
    if (m.playing) {
        const std::string_view name = t.audioFileName;
        const std::size_t slash = name.rfind('/');
        // Compares only the part after the last slash: "band/album/song.wav" gives "song.wav".
        // Equal names in two folders both pass this test, and the full URL then decides.
        if (name.substr(slash == std::string_view::npos ? 0 : slash + 1) == m.playingName)
            r.isPlaying = audioURL(t) == *player_->currentURL();
    }
    r.selectionMode = selectionMode_;
    r.isChecked = m.anyChecked && selectedTrackIds_.contains(t.id);
    r.isPublished = m.anyPublished && publisher_->isPublished(t.id);
    // updateMarks() passes rows that already carry marks, so the old entry is dropped first;
    // otherwise it would remain after a track is unpublished.
    r.publishedTrack.reset();
    if (r.isPublished)
        if (auto c = publisher_->catalogueTrackForLibraryTrack(t.id))
            r.publishedTrack = std::make_shared<const publisher::CatalogueTrack>(std::move(*c));
    // An unset marker equals no id, so no row is marked while nothing is being analyzed.
    r.isAnalyzing = analyzingTrackId_ == t.id;
}

void LibraryViewPresenter::refreshMarks() {
    // Marks can be renewed in place only while the model shows the very list held here; otherwise
    // its rows belong to another list and are built anew.
    if (!trackList_.trackModel()->shows(filtered_)) return refreshRows();
    const RowMarks marks = rowMarks();
    trackList_.trackModel()->updateMarks(
        [&](FilteredTrackListModel::Row& r) { mark(marks, *r.track, r); });
}

void LibraryViewPresenter::refreshRows() {
    const std::vector<const Track*>& shown = shownTracks();
    std::vector<FilteredTrackListModel::Row> rows;
    rows.reserve(shown.size());
    const RowMarks marks = rowMarks();
    for (const Track* shownTrack : shown)
        rows.push_back(row(marks, *shownTrack));
    trackList_.trackModel()->setAudioFolder(library_ ? library_->fileStore().audioDirectory()
                                   : library::FileStore::shared().audioDirectory());
    // The model gets the list together with rows in the same order, one for each entry.
    trackList_.trackModel()->setRows(filtered_, std::move(rows), storeChanged_);
}

std::optional<library::Track> LibraryViewPresenter::shownTrack(const QString& trackId) const {
    const QUuid id(trackId);
    // Text that is not a valid id also gives a null id and is turned away here. The search covers
    // only the shown tracks, so one hidden by the filter is not found; libraryTrack() searches the
    // whole library.
    if (id.isNull()) return std::nullopt;
    for (const Track* t : shownTracks())
        if (t->id == id) return *t;
    return std::nullopt;
}

// ---- keyboard ----

void LibraryViewPresenter::moveSelection(SelectionDirection direction) {
    // The query is asked again here, so the step is taken in the order that fits the current
    // choices. The local pointer keeps the list alive until the selection is set.
    const auto shared = filteredTracksShared();
    const std::vector<const Track*>& list = *shared;
    if (list.empty()) return;
    std::optional<std::size_t> at;
    if (selectedTrack_)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->id == selectedTrack_->id) {
                at = i;
                break;
            }
    // With three tracks, Down goes from 1 to 2 and then stays at 2, and Up stays at 0: the
    // selection does not wrap. With nothing selected, or a selection the filter hides, Down starts
    // at the first track and Up at the last.
    std::size_t next;
    if (!at)
        next = direction == Down ? 0 : list.size() - 1;
    else if (direction == Down)
        next = *at + 1 < list.size() ? *at + 1 : *at;
    else
        next = *at > 0 ? *at - 1 : 0;
    setSelectedTrack(*list[next]);
}

// ---- the empty library ----

void LibraryViewPresenter::openStudio() {
    if (coordinator_) coordinator_->setSelectedTab(handoff::AppTab::Create);
}

// ---- row actions ----

backend::TrackNameRequest LibraryViewPresenter::trackNameRequest(const Track& t) {
    backend::TrackNameRequest request;
    // An empty caption stays unset, so the request carries no caption instead of a blank one.
    if (!t.caption.empty()) request.caption = t.caption;
    request.lyrics = t.lyrics;
    request.bpm = t.bpm;
    request.key = t.key;
    request.artist = t.artist;
    request.genre = t.genre;
    return request;
}

// The library's record as it is now gets the answer, so that edits made
// meanwhile stay; a track deleted meanwhile stays deleted.
void LibraryViewPresenter::applyTrackName(library::LibraryStore* library, const QUuid& id,
                                          const backend::TrackName& answer) {
    if (!library) return;
    for (const Track& current : library->tracks()) {
        if (current.id != id) continue;
        Track named = current;
        named.title = answer.name;
        // The title is replaced in any case, the genre only when the answer brings one.
        if (answer.genre) named.genre = answer.genre;
        library->updateTrack(named);
        return;
    }
}

// Names one track. The request is built from the copy given, while the answer goes through
// applyTrackName() to the record with that id, so nothing but the title and perhaps the genre
// changes.
foundation::MainTask LibraryViewPresenter::runAutoName(Track asGiven) {
    if (!backend_) {
        error("Auto-name failed: " + backend::RPCClientError::notRunning().description());
        co_return;
    }
    const auto answer = co_await backend_->generateTrackName(trackNameRequest(asGiven));
    if (!answer) {
        error("Auto-name failed: " + answer.error().description());
        co_return;
    }
    applyTrackName(library_, asGiven.id, *answer);
}

// One call at a time, each awaited; the run holds the bridge and the store,
// not the view, so it goes on when the view goes.
foundation::MainTask LibraryViewPresenter::runAutoNameAll(QPointer<backend::BackendViewModel> backend,
                                                          QPointer<library::LibraryStore> library,
                                                          std::vector<Track> copies) {
    // The copies live in the coroutine's frame, so the reference to each track holds across the
    // waits.
    for (const Track& t : copies) {
        const auto failed = [&t](const std::string& why) {
            foundation::AppLog::error("Auto-name failed for " + t.title + ": " + why);
        };
        if (!backend) {
            failed(backend::RPCClientError::notRunning().description());
            // A failure is logged and the run goes on with the next track. When the back end has
            // gone, each remaining track gets its own log line.
            continue;
        }
        const auto answer = co_await backend->generateTrackName(trackNameRequest(t));
        if (!answer) {
            failed(answer.error().description());
            continue;
        }
        applyTrackName(library, t.id, *answer);
    }
}

backend::BackendViewModel::MusicParameters LibraryViewPresenter::createParameters(
    const Track& track) {
    backend::BackendViewModel::MusicParameters p;
    // An empty caption is replaced by a standing text, so the request does not go out without a
    // description.
    p.caption = track.caption.empty() ? "Recreate this track" : track.caption;
    // A length of 183.9 becomes 183, and one that is not finite becomes 0. A tempo that is not
    // finite is left unset instead.
    p.duration = std::isfinite(track.duration) ? wholeClamped(track.duration) : 0;
    p.variantCount = 1;
    if (track.bpm && std::isfinite(*track.bpm)) p.bpm = wholeClamped(*track.bpm);
    p.key = track.key;
    p.lyrics = track.lyrics;
    return p;
}

namespace {

// Outlives the tab: a split is never cancelled by the library.
foundation::MainTask runStemSplit(QString source, QString title, QUuid trackID,
                                  backend::StemSeparating* separator,
                                  QPointer<stem_sessions::store::StemSessionStore> store,
                                  QPointer<handoff::StudioCoordinator> coordinator,
                                  QString outputRoot) {
    // The parameters are held by value in this frame, so the source path, title and output folder
    // last as long as the awaited run.
    co_await stem_sessions::run::StemSeparationRun::shared().separateIntoSession(
        source, title, trackID, separator, store, coordinator, outputRoot);
}

}  // namespace

// Starts a stem split, or records why it cannot start. Each path past the coordinator check ends
// on the Stems tab, so the user sees either the run or the reason there.
void LibraryViewPresenter::beginStemSplit(const Track& track) {
    auto& run = stem_sessions::run::StemSeparationRun::shared();
    if (!coordinator_) return;
    backend::StemSeparating* separator = coordinator_->stemSeparator;
    // The pending session is cleared before the tab changes: the Stems tab
    // must not open an older choice.
    const auto landOnStems = [this] {
        coordinator_->setPendingStemSessionID(std::nullopt);
        coordinator_->setSelectedTab(handoff::AppTab::Stems);
    };
    if (!separator) {
        // The failure is set before the tab changes, so the Stems tab opens with the reason
        // already in place.
        run.setFailure(QString::fromUtf8(stem_sessions::run::StemSeparationRun::needsEngineText));
        landOnStems();
        return;
    }
    // Only one split runs at a time. A second request leaves the running one alone and records the
    // reason.
    if (run.isRunning()) {
        run.setFailure(
            QString::fromUtf8(stem_sessions::run::StemSeparationRun::alreadyRunningText));
        landOnStems();
        return;
    }
    landOnStems();
    const library::FileStore& files =
        library_ ? library_->fileStore() : library::FileStore::shared();
    runStemSplit(files.audioDirectory() + "/" + QString::fromStdString(track.audioFileName),
                 QString::fromStdString(track.title), track.id, separator, stemSessionStore_,
                 coordinator_, files.baseDirectory());
}

// ---- the content frame ----

QString LibraryViewPresenter::countText() const {
    // An empty library gives no text. One track of one reads "1 track", 50 of 50 reads "50 tracks"
    // and 12 of 50 reads "12 of 50 tracks"; the plural follows the library's total and not the
    // shown number.
    const int n = libraryTrackCount();
    if (n == 0) return {};
    const int m = filteredCount();
    const QString tracks = n == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks");
    if (m == n) return QString::number(n) + tracks;
    return QString::number(m) + " of " + QString::number(n) + tracks;
}

void LibraryViewPresenter::openCurrentTrack() {
    if (!selectedTrack_) return;
    // The selection is a copy from when it was made: the sheet opens on the
    // record as the library holds it now, and not for one that has gone.
    const auto current = libraryTrack(selectedTrack_->id);
    if (!current) return;
    // The record is put in place before the sheet is shown, so the sheet does not open on the
    // track edited last.
    detailSheet_.setTrackToEdit(*current);
    detailSheet_.setShowEditSheet(true);
}

void LibraryViewPresenter::deleteCurrentTrack() {
    // Ticked tracks come before the selected one and only open a confirmation; a single selected
    // track is removed at once.
    if (selectionMode_ && !selectedTrackIds_.empty()) {
        trackMoveSheets_.setShowBatchDeleteConfirmation(true);
        return;
    }
    if (!selectedTrack_ || !library_) return;
    // A copy is passed, because the removal announces a change and the argument should not depend
    // on what listeners do to the selection meanwhile.
    const Track doomed = *selectedTrack_;
    library_->removeTrack(doomed);
    setSelectedTrack(std::nullopt);
}

void LibraryViewPresenter::appeared() {
    if (!publisher_ || !publisher_->authState().isAuthenticated()) return;
    // Only an idle catalogue is loaded, so showing the tab again does not fetch it a second time.
    if (publisher_->catalogueState().kind != publisher::CatalogueLoadState::Kind::idle) return;
    loadCatalogue(publisher_, backend_);
}

// ---- the header bar ----

void LibraryViewPresenter::syncThenReview() {
    // The qualified name reaches the free coroutine of the same name; without it the lookup would
    // stop at this method.
    velkor::library_browser::syncThenReview(this, publisher_, backend_, library_);
}

std::vector<library::Track> LibraryViewPresenter::exportCandidates() const {
    // Ticks count only in selection mode and then come before the selected track. Ticked tracks
    // are returned as the library holds them now, in its order, and ids that have gone drop out;
    // the single selection is the copy held by the tab.
    if (selectionMode_ && !selectedTrackIds_.empty()) {
        std::vector<Track> ticked;
        if (library_)
            for (const Track& t : library_->tracks())
                if (selectedTrackIds_.contains(t.id)) ticked.push_back(t);
        return ticked;
    }
    if (selectedTrack_) return {*selectedTrack_};
    return {};
}

// ---- the tab's commands ----

std::optional<library::Track> LibraryViewPresenter::libraryTrack(const QUuid& id) const {
    if (!library_ || id.isNull()) return std::nullopt;
    // Walks the tracks in order and returns a copy, which stays valid when the library changes
    // later, for instance during a coroutine started with it.
    for (const Track& t : library_->tracks())
        if (t.id == id) return t;
    return std::nullopt;
}

namespace {
// The last menu post a tab acted on. Every tab (the main window's, the
// pop-out window's) hears every post; the menu's import opens one chooser.
std::uint64_t lastImportPostTaken = 0;

bool takeImportPost() {
    const std::uint64_t post = foundation::NotificationCenter::deliveringPost();
    // Suppose post 7 reaches two tabs: the first stores 7 and gets true, the second finds 7 and
    // gets false. A post number of 0 identifies no post, so it does not block anything.
    if (post != 0 && post == lastImportPostTaken) return false;
    lastImportPostTaken = post;
    return true;
}
}  // namespace

void LibraryViewPresenter::handleNotification(const QString& name, const QVariantMap&) {
    namespace n = foundation::notification;
    const auto is = [&name](const char* which) { return name == QLatin1String(which); };
    // What only opens this tab's own sheets or focus is done by every tab;
    // the import by the first tab that can.
    if (is(n::showNewArtist)) {
        artistAlbumSheets_.setShowNewArtist(true);
    } else if (is(n::showNewAlbum)) {
        artistAlbumSheets_.setShowNewAlbum(true);
    } else if (is(n::focusLibrarySearch)) {
        header_.setIsSearchFocused(true);
    } else if (is(n::importAudioToLibrary)) {
        // The library is tested first: a tab without one must not claim the post, or the next tab
        // would find it taken and no chooser would open.
        if (library_ && takeImportPost()) importAudioFiles();
    }
}

void LibraryViewPresenter::takeTrackCommand(const QString& name, const QVariantMap& info) {
    namespace n = foundation::notification;
    if (!library_) return;
    const auto is = [&name](const char* which) { return name == QLatin1String(which); };
    const auto text = [&info](const char* key) { return infoValue<QString>(info, key); };
    // Here the id must be a real QUuid; one sent as text is turned down, except by the move
    // commands below, which read it as text.
    const auto uuid = [&info]() { return infoValue<QUuid>(info, "trackId"); };
    if (is(n::publishTrack)) {
        if (const auto id = uuid()) publishTrack(*id);
    } else if (is(n::stageForPublish)) {
        if (const auto id = uuid()) stageForPublish(*id);
    } else if (is(n::unpublishTrack)) {
        if (const auto id = uuid()) unpublishTrack(*id);
    } else if (is(n::updatePublishedTrack)) {
        if (const auto id = uuid()) updatePublishedTrack(*id);
    } else if (is(n::moveTrackToArtist) || is(n::moveTrackToAlbum)) {
        // The drag carries the id as text.
        const auto idText = text("trackId"), artist = text("artist");
        if (!idText || !artist) return;
        std::optional<QString> album;
        if (is(n::moveTrackToAlbum)) {
            album = text("album");
            // A move to an album without an album name is dropped and not carried out as a move to
            // the artist alone.
            if (!album) return;
        }
        const QUuid id = QUuid::fromString(*idText);
        // Text that is no valid id is read as a null id, and the command ends here.
        if (id.isNull()) return;
        moveDroppedTrack(id, *artist, album);
    } else if (is(n::analyzeWithEngineer)) {
        if (const auto id = uuid()) analyzeWithEngineer(*id);
    }
}

void LibraryViewPresenter::takeArtistCommand(const QString& name, const QVariantMap& info) {
    const auto artist = infoValue<QString>(info, "artist");
    if (!artist) return;
    if (name == QLatin1String("SetArtistPhoto")) {
        // A missing "url", or one of another type, is passed on as nullopt and does not stop the
        // command.
        if (library_) library_->setArtistPhoto(artist->toStdString(), infoValue<QUrl>(info, "url"));
    } else if (name == QLatin1String("RenameArtist")) {
        // The name and the target are filled in before the sheet is shown. The command itself
        // renames nothing, just as the delete command below only asks for confirmation.
        artistAlbumSheets_.setEditedArtistName(*artist);
        artistAlbumSheets_.setArtistToEdit(artist->toStdString());
        artistAlbumSheets_.setShowEditArtist(true);
    } else if (name == QLatin1String("DeleteArtist")) {
        artistAlbumSheets_.setArtistToDelete(artist->toStdString());
        artistAlbumSheets_.setShowDeleteArtistConfirmation(true);
    }
}

void LibraryViewPresenter::takeAlbumCommand(const QString& name, const QVariantMap& info) {
    const auto artist = infoValue<QString>(info, "artist"),
               album = infoValue<QString>(info, "album");
    // An album is identified by its artist and its title together, so a command that lacks either
    // one is ignored.
    if (!artist || !album) return;
    if (name == QLatin1String("SetAlbumArtwork")) {
        if (library_)
            library_->setAlbumArtwork(artist->toStdString(), album->toStdString(),
                                      infoValue<QUrl>(info, "url"));
    } else if (name == QLatin1String("RenameAlbum")) {
        artistAlbumSheets_.setAlbumToEdit(AlbumRef{artist->toStdString(), album->toStdString()});
        artistAlbumSheets_.setEditedAlbumName(*album);
        artistAlbumSheets_.setShowEditAlbum(true);
    } else if (name == QLatin1String("DeleteAlbum")) {
        artistAlbumSheets_.setAlbumToDelete(AlbumRef{artist->toStdString(), album->toStdString()});
        artistAlbumSheets_.setShowDeleteAlbumConfirmation(true);
    }
}

void LibraryViewPresenter::publishTrack(const QUuid& id) {
    const auto t = libraryTrack(id);
    if (!t || !publisher_) return;
    // Hands over a copy of the record as it is now; the publishing goes on by itself after this
    // returns.
    publishNow(publisher_, backend_, library_, *t);
}

void LibraryViewPresenter::stageForPublish(const QUuid& id) {
    const auto t = libraryTrack(id);
    if (!t || !publisher_) return;
    // Staging only adds the track to the publisher's candidates and moves to the Publisher tab;
    // the publishing itself is not started here.
    publisher_->addCandidates({*t});
    if (coordinator_) coordinator_->setSelectedTab(handoff::AppTab::Publisher);
}

void LibraryViewPresenter::unpublishTrack(const QUuid& id) {
    if (!publisher_) return;
    // Works from the catalogue entry alone, so a published track that has since left the library
    // can still be withdrawn if the catalogue finds its entry.
    if (auto entry = publisher_->catalogueTrackForLibraryTrack(id))
        unpublish(publisher_, backend_, *entry);
}

void LibraryViewPresenter::updatePublishedTrack(const QUuid& id) {
    const auto t = libraryTrack(id);
    if (!t || !publisher_) return;
    // Both records are needed: the library's gives the new values, and the catalogue entry gives
    // the id under which the track was published.
    const auto entry = publisher_->catalogueTrackForLibraryTrack(id);
    if (!entry) return;
    pushPublishedUpdate(publisher_, backend_, *t, *entry);
}

void LibraryViewPresenter::moveDroppedTrack(const QUuid& id, const QString& artist,
                                            const std::optional<QString>& album) {
    auto t = libraryTrack(id);
    if (!t) return;
    // A drop on "Working Files" clears the artist name to nullopt, and one on "Unsorted" does the
    // same for the album. A drop on an artist alone also passes nullopt for the album. The library
    // exists here, since the track was found in it.
    library_->moveTracks({t->id}, unlessPlaceholder(artist, "Working Files"),
                         album ? unlessPlaceholder(*album, "Unsorted") : std::nullopt);
}

void LibraryViewPresenter::analyzeWithEngineer(const QUuid& id) {
    const auto t = libraryTrack(id);
    if (!t) return;
    // Set before the run starts, so the row shows the work at once. There is one marker, so
    // starting on a second track moves it there.
    setAnalyzingTrackId(t->id);
    const QString path = library_->fileStore().audioDirectory() + "/" +
                         QString::fromStdString(t->audioFileName);
    runAnalysis(this, library_, backend_, *t, path.toStdString());
}

// ---- plain state ----

void LibraryViewPresenter::setSelectedFilterValue(const QString& v) {
    // The value is not checked against the available ones; it is stored as given, and an empty
    // text means that no value is chosen.
    if (selectedFilterValue_ == v) return;
    selectedFilterValue_ = v;
    emit selectedFilterValueChanged();
}

void LibraryViewPresenter::setSelectionMode(bool v) {
    if (selectionMode_ == v) return;
    // The ticked ids are left alone here; the header's endSelecting() clears them in a step of its
    // own.
    selectionMode_ = v;
    emit selectionModeChanged();
}

void LibraryViewPresenter::setSearchText(const QString& v) {
    if (searchText_ == v) return;
    // Kept exactly as typed, blanks included, so that the search field gets back the same text;
    // only noMatchesReason() trims it.
    searchText_ = v;
    emit searchTextChanged();
}

}  // namespace velkor::library_browser
