/*
 * Holds the state of the catalogue screen and keeps its derived lists in step with the store and
 * the filter. Store changes enter through catalogueMoved, which copies tracks and profiles; filter
 * changes go straight to recompute, which filters, sorts, groups, fills the list and grid models
 * and then announces the result. The derived lists point into tracks_, so replacing tracks_ must
 * be followed by recompute before they are read. User actions look a track up by id and pass it to
 * the store, and longer ones run as coroutine tasks that hold their objects through QPointer.
 */
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/url_opener.hpp"

namespace velkor::publisher::catalogue {

namespace {

// Free tasks: they hold nothing of the presenter, so they run on when it goes.
foundation::MainTask catLoadOnAppearance(QPointer<PublisherStore> store,
                                         QPointer<backend::BackendViewModel> backend,
                                         QPointer<library::LibraryStore> library) {
    if (!store) co_return;
    // The pointers are parameters by value and so live in the coroutine frame across the
    // suspension. The store can be destroyed meanwhile, which is why it is tested again before the
    // profiles are requested.
    co_await store->fetchCatalogue(backend.data(), library.data());
    if (store && !store->profilesLoaded()) co_await store->fetchArtistProfiles(backend.data());
}

// Gives a store operation a task to run in, so that the presenter's methods can return at once.
// The future is taken by value to stay alive while the task waits.
foundation::MainTask catAwait(QFuture<void> operation) {
    co_await operation;
}

// The batch holds the presenter weakly, only to clear the selection at its end.
foundation::MainTask catBatchUnpublish(std::vector<QString> ids, QPointer<PublisherStore> store,
                                       QPointer<backend::BackendViewModel> backend,
                                       QPointer<CataloguePresenter> presenter) {
    for (const QString& id : ids) {
        // Tested on every round, since the store may have gone during the previous await.
        if (!store) break;
        const std::string wanted = id.toStdString();
        // Each id is looked up afresh because the store's list can change between two removals.
        // The track is copied, as a pointer into that list might not last through the await.
        std::optional<CatalogueTrack> track;
        for (const CatalogueTrack& t : store->catalogueTracks())
            if (t.trackId == wanted) {
                track = t;
                break;
            }
        // A track that has left the catalogue meanwhile is skipped and the batch goes on.
        if (!track) continue;
        // Awaited inside the loop, so the removals run one after another, not all at once.
        co_await store->unpublishCatalogueTrack(*track, backend.data());
    }
    if (presenter) presenter->endBatch();
}

// Null or invalid means no value, while an empty string stays a value. The filters depend on the
// difference: an empty genre selects tracks without a genre, no genre selects all.
std::optional<QString> catOptionalText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toString();
}

// Reverse of catOptionalText: nullopt becomes an invalid QVariant, so a value survives the round
// trip.
QVariant catTextValue(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}

}  // namespace

// Starts with the system's clock, zone and locale. The signal connections are made before the
// closing catalogueMoved, so that the first derivation already updates the toolbar.
CataloguePresenter::CataloguePresenter(QObject* parent)
    : QObject(parent),
      now_([] { return QDateTime::currentDateTimeUtc(); }),
      zone_(QTimeZone::systemTimeZone()),
      locale_(QLocale()) {
    notificationWatch_ = connect(&foundation::NotificationCenter::shared(),
                                 &foundation::NotificationCenter::posted, this,
                                 [this](const QString& name, const QVariantMap&) {
                                     // A hidden catalogue ignores the request, so the focus state
                                     // does not change behind another screen.
                                     if (!shown_ ||
                                         name != QLatin1String(
                                                     foundation::notification::focusCatalogueSearch))
                                         return;
                                     // The setter signals only a change; the extra signal goes out
                                     // each time, so a repeated request still reaches the view
                                     // when the flag was already true.
                                     setIsSearchFocused(true);
                                     emit searchFocusRequested();
                                 });
    // The toolbar's faces follow the derivations and both selections.
    for (auto signal : {&CataloguePresenter::derivedChanged,
                        &CataloguePresenter::selectedTrackIdsChanged,
                        &CataloguePresenter::selectionModeChanged})
        connect(this, signal, this, &CataloguePresenter::updateToolbar);
    // There is no store yet, so this derives everything from empty lists.
    catalogueMoved();
}

CataloguePresenter::~CataloguePresenter() = default;

// Drops the old store's connections before following the new one; otherwise the old store would go
// on triggering updates. storeChanged comes last, when the derived lists already belong to the new
// store. Filter and selection are kept.
void CataloguePresenter::setStore(PublisherStore* store) {
    if (store == store_) return;
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    store_ = store;
    follow();
    catalogueMoved();
    emit storeChanged();
}

// The library is only handed on to store operations, so nothing is derived again.
void CataloguePresenter::setLibrary(library::LibraryStore* library) {
    if (library == library_) return;
    library_ = library;
    emit libraryChanged();
}

void CataloguePresenter::setBackend(backend::BackendViewModel* backend) {
    if (backend == backend_) return;
    backend_ = backend;
    emit backendChanged();
}

void CataloguePresenter::setPlayer(player::AudioPlayer* player) {
    if (player == player_) return;
    player_ = player;
    emit playerChanged();
}

// Replaces the three inputs of clockNow together and derives once, so no result mixes old and new
// values.
void CataloguePresenter::setClockForTesting(std::function<QDateTime()> now, QTimeZone zone,
                                            QLocale locale) {
    now_ = std::move(now);
    zone_ = std::move(zone);
    locale_ = std::move(locale);
    recompute();
}

// Expects watches_ to be empty, as setStore leaves it; calling it twice for one store would double
// the connections. Data changes rederive everything, while a change of load state only touches the
// content flags and the toolbar.
void CataloguePresenter::follow() {
    if (!store_) return;
    for (auto signal : {&PublisherStore::catalogueChanged, &PublisherStore::artistProfilesChanged})
        watches_.push_back(connect(store_, signal, this, &CataloguePresenter::catalogueMoved));
    watches_.push_back(connect(store_, &PublisherStore::catalogueStateChanged, this,
                               &CataloguePresenter::updateContent));
    watches_.push_back(connect(store_, &PublisherStore::catalogueStateChanged, this,
                               &CataloguePresenter::updateToolbar));
}

CatalogueClock CataloguePresenter::clockNow() const {
    return {now_(), zone_, locale_};
}

// Copies the store's data, so the pointers in the derived lists do not depend on the store's own
// vectors. From the first assignment until recompute ends, the old filtered_, sorted_ and
// sections_ must not be read. Without a store everything becomes empty.
void CataloguePresenter::catalogueMoved() {
    tracks_ = store_ ? store_->catalogueTracks() : std::vector<CatalogueTrack>();
    profiles_ = store_ ? store_->artistProfiles() : std::vector<ArtistProfile>();
    // Choices come from the whole catalogue, not from the filtered tracks, so picking one genre
    // does not make the others vanish from the menu.
    genres_ = catalogue::availableGenres(tracks_, locale_);
    albums_ = catalogue::availableAlbums(tracks_, locale_);
    recompute();
}

// Runs each step on the result of the one before. The clock is read once per run, so a date range
// is measured from the last recompute and does not move on by itself.
void CataloguePresenter::recompute() {
    const CatalogueClock clock = clockNow();
    filtered_ = catalogue::filteredTracks(tracks_, filter_, clock);
    // filtered_ is passed by value and keeps the catalogue's order; only the copy is sorted.
    sorted_ = sortedTracks(filtered_, filter_.catalogueSortOrder, clock.locale);
    sections_ = sectionsOfSorted(sorted_, profiles_, clock.locale);
    // Both models are filled before derivedChanged, so its listeners find them up to date.
    list_.apply(sections_);
    grid_.apply(sorted_);
    emit derivedChanged();
    updateContent();
    updateDetail();
}

// Emptiness refers to the whole catalogue: a filter that matches nothing does not bring up the
// empty state. Loading counts only while there are no tracks, so a refresh leaves the existing
// list on screen.
void CataloguePresenter::updateContent() {
    const bool empty = tracks_.empty();
    const bool loading =
        empty && store_ && store_->catalogueState().kind == CatalogueLoadState::Kind::loading;
    if (empty == showsEmptyState_ && loading == showsLoading_) return;
    showsEmptyState_ = empty;
    showsLoading_ = loading;
    emit contentChanged();
}

// Exact match on the id over all tracks, filtered or not. The pointer refers into tracks_ and
// lasts only until the next catalogueMoved, so callers that need the track longer copy it.
const CatalogueTrack* CataloguePresenter::trackWithId(const QString& trackId) const {
    const std::string wanted = trackId.toStdString();
    for (const CatalogueTrack& t : tracks_)
        if (t.trackId == wanted) return &t;
    return nullptr;
}

const CatalogueTrack* CataloguePresenter::detailTrack() const {
    return selectedTrackId_ ? trackWithId(*selectedTrackId_) : nullptr;
}

QString CataloguePresenter::detailTitle() const {
    return detailTitle_;
}

// Called after each derivation and each change of selection, and signals only if something visible
// differs. The track is looked up in the full catalogue, so the detail stays open when a filter
// hides its row; it becomes empty when the track leaves the catalogue.
void CataloguePresenter::updateDetail() {
    const CatalogueTrack* t = detailTrack();
    const QString title = t ? QString::fromStdString(t->title) : QString();
    CatalogueDetailFaces faces =
        t ? catalogueDetailFaces(*t, profileNameOf(*t), foundation::publishingHost(), locale_)
          : CatalogueDetailFaces{};
    // The flag is needed beside the title, because a track with an empty title would otherwise
    // look like no track.
    if ((t != nullptr) == showedDetail_ && title == detailTitle_ && faces == detailFaces_) return;
    showedDetail_ = t != nullptr;
    detailTitle_ = title;
    detailFaces_ = std::move(faces);
    emit detailChanged();
}

// Built on each call from the sorted list; the groups point into tracks_ and go stale with it.
std::vector<AlbumViewGroup> CataloguePresenter::albumViewGroups() const {
    return groupTracksByAlbum(sorted_, locale_);
}

std::optional<std::string> CataloguePresenter::profileNameOf(const CatalogueTrack& t) const {
    return profileName(t, profiles_);
}

// Besides starting the first load, this flag decides whether the search request is heard. Hiding
// does not stop a load already running.
void CataloguePresenter::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
    // Each appearance: the loads start only while nothing was ever fetched.
    if (shown_ && store_ && store_->catalogueState().kind == CatalogueLoadState::Kind::idle)
        catLoadOnAppearance(store_, backend_, library_);
}

void CataloguePresenter::setSearchText(const QString& text) {
    if (text == filter_.searchText) return;
    filter_.searchText = text;
    // Sent before the lists are derived again; listeners that need the new results should wait for
    // derivedChanged.
    emit searchTextChanged();
    recompute();
}

// Shared by the three text filters. The field must be one of filter_'s own members, since
// recompute reads filter_ and not the argument. An equal value returns early and saves a full
// derivation.
void CataloguePresenter::setFilterField(std::optional<QString>& field, std::optional<QString> v) {
    if (field == v) return;
    field = std::move(v);
    emit filterChanged();
    recompute();
}

void CataloguePresenter::setCatalogueArtistFilter(std::optional<QString> v) {
    setFilterField(filter_.catalogueArtistFilter, std::move(v));
}

void CataloguePresenter::setGenreFilter(std::optional<QString> v) {
    setFilterField(filter_.genreFilter, std::move(v));
}

void CataloguePresenter::setAlbumFilter(std::optional<QString> v) {
    setFilterField(filter_.albumFilter, std::move(v));
}

// The QVariant pairs wrap the optional setters, with an invalid value standing for no filter.
QVariant CataloguePresenter::catalogueArtistFilterValue() const {
    return catTextValue(filter_.catalogueArtistFilter);
}
void CataloguePresenter::setCatalogueArtistFilterValue(const QVariant& v) {
    setCatalogueArtistFilter(catOptionalText(v));
}
QVariant CataloguePresenter::genreFilterValue() const {
    return catTextValue(filter_.genreFilter);
}
void CataloguePresenter::setGenreFilterValue(const QVariant& v) {
    setGenreFilter(catOptionalText(v));
}
QVariant CataloguePresenter::albumFilterValue() const {
    return catTextValue(filter_.albumFilter);
}
void CataloguePresenter::setAlbumFilterValue(const QVariant& v) {
    setAlbumFilter(catOptionalText(v));
}

// Choosing the range already set does nothing, so it does not move the cutoff to the current time.
void CataloguePresenter::setDateRangeFilter(CatalogueDateRange v) {
    if (v == filter_.dateRangeFilter) return;
    filter_.dateRangeFilter = v;
    emit filterChanged();
    recompute();
}

void CataloguePresenter::setLosslessOnly(bool v) {
    if (v == filter_.losslessOnly) return;
    filter_.losslessOnly = v;
    emit filterChanged();
    recompute();
}

void CataloguePresenter::setCatalogueSortOrder(CatalogueSortOrder v) {
    if (v == filter_.catalogueSortOrder) return;
    filter_.catalogueSortOrder = v;
    emit filterChanged();
    recompute();
}

// The view mode plays no part in filtering or sorting, so there is no recompute.
void CataloguePresenter::setViewMode(CatalogueViewMode v) {
    if (v == filter_.viewMode) return;
    filter_.viewMode = v;
    emit viewModeChanged();
}

// The id is not checked against the catalogue: an unknown one is kept and shows no detail, and the
// detail appears if a later update brings the track.
void CataloguePresenter::setSelectedTrackId(std::optional<QString> id) {
    if (id == selectedTrackId_) return;
    selectedTrackId_ = std::move(id);
    emit selectedTrackIdChanged();
    updateDetail();
}

QVariant CataloguePresenter::selectedTrackIdValue() const {
    return catTextValue(selectedTrackId_);
}

void CataloguePresenter::setSelectedTrackIdValue(const QVariant& v) {
    setSelectedTrackId(catOptionalText(v));
}

void CataloguePresenter::setSelectionMode(bool on) {
    if (on == selectionMode_) return;
    // Set before the ticks are dropped, so listeners to the tick signal already see the mode as
    // off, and listeners to the mode signal find no ticks left.
    selectionMode_ = on;
    // Leaving selection mode drops the ticks; entering it changes nothing else.
    if (!on) setSelectedTrackIds({});
    emit selectionModeChanged();
}

// All changes to the ticks come through here. The revision rises once per real change and before
// the signal, so a listener reads the new number.
void CataloguePresenter::setSelectedTrackIds(std::set<QString> ids) {
    if (ids == selectedTrackIds_) return;
    selectedTrackIds_ = std::move(ids);
    ++tickRevision_;
    emit selectedTrackIdsChanged();
}

// The set is ordered, so the list comes out sorted by id, not in the order of ticking.
QStringList CataloguePresenter::selectedTrackIdList() const {
    return {selectedTrackIds_.begin(), selectedTrackIds_.end()};
}

void CataloguePresenter::setCollapsedAlbums(std::set<QString> names) {
    if (names == collapsedAlbums_) return;
    collapsedAlbums_ = std::move(names);
    emit collapsedAlbumsChanged();
}

QStringList CataloguePresenter::collapsedAlbumList() const {
    return {collapsedAlbums_.begin(), collapsedAlbums_.end()};
}

void CataloguePresenter::setIsSearchFocused(bool focused) {
    if (focused == isSearchFocused_) return;
    isSearchFocused_ = focused;
    emit isSearchFocusedChanged();
}

// Empty while no track is being edited.
QString CataloguePresenter::editingTitle() const {
    return editing_ ? QString::fromStdString(editing_->title) : QString();
}

QString CataloguePresenter::unpublishMessage() const {
    if (!toUnpublish_) return {};
    // Both texts go into one arg call, which replaces the markers in a single pass; a title
    // containing "%2" is therefore shown as it is and not filled with the host.
    return QStringLiteral("Are you sure you want to unpublish \"%1\"? This will remove it from %2.")
        .arg(QString::fromStdString(toUnpublish_->title), foundation::publishingHost());
}

void CataloguePresenter::setShowBatchUnpublishConfirm(bool shown) {
    if (shown == showBatchConfirm_) return;
    showBatchConfirm_ = shown;
    emit showBatchUnpublishConfirmChanged();
}

// Counts the ticked ids, including those whose rows the current filter hides, and the batch works
// on that same set.
QString CataloguePresenter::batchUnpublishTitle() const {
    return QStringLiteral("Unpublish %1 Tracks?").arg(selectedTrackIds_.size());
}

QString CataloguePresenter::batchUnpublishMessage() const {
    return QStringLiteral("This will remove %1 tracks from %2. This cannot be undone.")
        .arg(selectedTrackIds_.size())
        .arg(foundation::publishingHost());
}

// Falls back on the build's configuration while there is no store. All trailing slashes are cut,
// because trackPageLink adds a path that begins with one.
QString CataloguePresenter::siteBase() const {
    const QUrl site = store_ ? store_->config().siteURL : PublisherConfig::fromBuild().siteURL;
    QString base = site.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// Empty when the id is unknown.
QString CataloguePresenter::pageLinkOf(const QString& trackId) const {
    const CatalogueTrack* t = trackWithId(trackId);
    return t ? trackPageLink(*t, siteBase()) : QString();
}

// Explicit load: unlike setShown it does not ask for the idle state, so it also serves to fetch
// again.
void CataloguePresenter::loadCatalogue() {
    if (store_) catAwait(store_->fetchCatalogue(backend_, library_));
}

// Always sets a value, even for an empty id; clearing the selection goes through
// setSelectedTrackId with nullopt.
void CataloguePresenter::selectTrack(const QString& trackId) {
    setSelectedTrackId(trackId);
}

// Changes a copy and hands it to the setter, which can then compare old and new; ticking a ticked
// track stays silent.
void CataloguePresenter::setTicked(const QString& trackId, bool ticked) {
    std::set<QString> ids = selectedTrackIds_;
    if (ticked)
        ids.insert(trackId);
    else
        ids.erase(trackId);
    setSelectedTrackIds(std::move(ids));
}

void CataloguePresenter::editTrack(const QString& trackId) {
    const CatalogueTrack* t = trackWithId(trackId);
    if (!t) return;
    // A copy, so the sheet keeps its track when the catalogue is replaced underneath.
    editing_ = *t;
    emit editingCatalogueTrackChanged();
}

void CataloguePresenter::closeEditSheet() {
    if (!editing_) return;
    editing_.reset();
    emit editingCatalogueTrackChanged();
}

// Only starts the update; the edit sheet stays open until closeEditSheet.
void CataloguePresenter::saveEditedTrack(const CatalogueTrack& edited) {
    if (store_) catAwait(store_->updateCatalogueTrack(edited, backend_));
}

// Keeps a copy of the track for the prompt and removes nothing; confirmUnpublish or
// cancelUnpublish ends the request.
void CataloguePresenter::requestUnpublish(const QString& trackId) {
    const CatalogueTrack* t = trackWithId(trackId);
    if (!t) return;
    toUnpublish_ = *t;
    emit trackToUnpublishChanged();
}

void CataloguePresenter::importTrack(const QString& trackId) {
    const CatalogueTrack* t = trackWithId(trackId);
    if (t && store_) catAwait(store_->importCatalogueTrack(*t, backend_, library_));
}

// Runs as a direct call, with no task to wait for, unlike the import above.
void CataloguePresenter::updateLocalMetadata(const QString& trackId, const QUuid& localTrackId) {
    const CatalogueTrack* t = trackWithId(trackId);
    if (t && store_) store_->updateLocalMetadataFromCatalogue(*t, localTrackId, library_);
}

void CataloguePresenter::openPageLink(const QString& trackId) {
    if (!trackWithId(trackId)) return;
    // Only web pages go to the desktop: the site's text could name any handler.
    if (const auto url = openablePageLink(pageLinkOf(trackId))) foundation::openUrl(*url);
}

void CataloguePresenter::copyPageLink(const QString& trackId) {
    // For an unknown track the clipboard keeps its content. The link is copied as text, without
    // the web page test that opening applies.
    if (!trackWithId(trackId)) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(pageLinkOf(trackId));
}

void CataloguePresenter::confirmUnpublish() {
    // The operation is requested before cancelUnpublish clears the copy it is made from. Without a
    // store only the prompt closes.
    if (toUnpublish_ && store_) catAwait(store_->unpublishCatalogueTrack(*toUnpublish_, backend_));
    cancelUnpublish();
}

void CataloguePresenter::cancelUnpublish() {
    if (!toUnpublish_) return;
    toUnpublish_.reset();
    emit trackToUnpublishChanged();
}

void CataloguePresenter::confirmBatchUnpublish() {
    // Taken as a copy, so ticking or unticking while the batch runs does not change what it
    // removes.
    std::vector<QString> ids(selectedTrackIds_.begin(), selectedTrackIds_.end());
    setShowBatchUnpublishConfirm(false);
    // The ticks stay in place until the task calls endBatch, and the task carries on if this
    // presenter is destroyed.
    catBatchUnpublish(std::move(ids), store_, backend_, QPointer<CataloguePresenter>(this));
}

void CataloguePresenter::endBatch() {
    // Cleared here as well, because setSelectionMode returns early when the mode is already off
    // and would then leave the ticks.
    setSelectedTrackIds({});
    setSelectionMode(false);
}

}  // namespace velkor::publisher::catalogue
