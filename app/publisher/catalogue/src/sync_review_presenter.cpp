/*
 * Drives the sync sheet: it compares the store's catalogue with the library, flattens the
 * differing pairs into rows, and runs the push or pull of the ticked ones. While the sheet is
 * shown, a change in either store leads to recompute, and a change of ticks to rebuildRows. Each
 * showing gets its own SyncChoice, which syncRun shares, so a run can outlast the sheet and still
 * read its own ticks. The run reports back through runEnded, which ignores a choice that is no
 * longer current.
 */
#include "velkor/publisher/catalogue/sync_review_presenter.hpp"

#include <algorithm>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/theme/studio_symbol.hpp"

namespace velkor::publisher::catalogue {

namespace {

// Whether the pushed pair no longer differs: the store replaces its entry only
// when the site took the edit.
bool syncPushLanded(const PublisherStore& store, const SyncItem& item) {
    // Compares the local track as it was when the run began with the entry the store holds now. A
    // track that has left the catalogue counts as not landed.
    for (const CatalogueTrack& t : store.catalogueTracks())
        if (t.trackId == item.id) return PublisherStore::computeDiffs(item.localTrack, t).empty();
    return false;
}

bool syncLibraryHolds(const library::LibraryStore* library, const QUuid& id) {
    if (!library) return false;
    const auto& tracks = library->tracks();
    return std::any_of(tracks.begin(), tracks.end(),
                       [&](const library::Track& t) { return t.id == id; });
}

// Holds no presenter: it runs to its end when the sheet closes, reading the
// showing's direction and ticks as it reaches each pair.
foundation::MainTask syncRun(std::vector<SyncItem> snapshot, std::shared_ptr<SyncChoice> choice,
                             QPointer<PublisherStore> store,
                             QPointer<library::LibraryStore> library,
                             QPointer<backend::BackendViewModel> backend,
                             QPointer<SyncReviewPresenter> presenter) {
    int applied = 0;
    for (const SyncItem& item : snapshot) {
        // The store is held weakly and may go away during any wait, so it is tested again for each
        // pair and after the push.
        if (!store) break;
        if (!choice->isSelected(item.id)) continue;
        if (choice->direction() == SyncDirection::pushToServer) {
            co_await store->pushLocalMetadataToServer(item.localTrack, item.catalogueTrack,
                                                      backend.data());
            if (store && syncPushLanded(*store, item)) ++applied;
            continue;
        }
        const std::optional<QUuid> id = studioTrackUuid(item.catalogueTrack.studioTrackId);
        if (!id) continue;
        // Asked before the update, whose call gives no result here: a pull counts as applied only
        // if the library has a track to receive it.
        const bool found = syncLibraryHolds(library.data(), *id);
        store->updateLocalMetadataFromCatalogue(item.catalogueTrack, *id, library.data());
        if (found) ++applied;
    }
    // What was applied is reported, so a refused push or a missing sign-in
    // does not read as synced; fewer than ticked is a warning.
    const std::size_t ticked = choice->selectedIds().size();
    // The count of ticks is taken above, before they are cleared below; read afterwards it would
    // be 0 and no shortfall could show as a warning.
    if (presenter) presenter->runEnded(choice.get(), applied);
    // Comes after runEnded, so the selection handler in the presenter finds the finished state and
    // the result, and only switches off the ability to run.
    choice->setSelectedIds({});
    foundation::ToastManager::shared().show(
        syncedText(applied),
        std::size_t(applied) < ticked ? foundation::ToastStyle::Warning
                                      : foundation::ToastStyle::Success,
        3);
    if (store) co_await store->fetchCatalogue(backend.data(), library.data());
}

}  // namespace

int SyncReviewRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SyncReviewRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
        // A null diff id marks the row that heads a track; its difference rows carry the id of
        // their MetadataDiff.
        case IsItemRole: return r.diffId.isNull();
        case ItemIdRole: return r.itemId;
        case TitleRole: return r.title;
        case FieldCountRole: return r.fieldCount;
        case SelectedRole: return r.selected;
        case TickNameRole: return QStringLiteral("Select ") + r.title + QStringLiteral(" for sync");
        case FieldLabelRole: return r.fieldLabel;
        case LocalTextRole: return r.localText;
        case ServerTextRole: return r.serverText;
        case BandRole: return r.band;
        default: return {};
    }
}

QHash<int, QByteArray> SyncReviewRows::roleNames() const {
    return {{IsItemRole, "isItem"},          {ItemIdRole, "itemId"},
            {TitleRole, "title"},            {FieldCountRole, "fieldCount"},
            {SelectedRole, "selected"},      {TickNameRole, "tickName"},
            {FieldLabelRole, "fieldLabel"},  {LocalTextRole, "localText"},
            {ServerTextRole, "serverText"},  {BandRole, "band"}};
}

// Rows are matched by track id and diff id together. The heading row's null diff id sets it apart
// from the differences under it, and keepDiffIds keeps the other keys steady from one recompute to
// the next.
void SyncReviewRows::apply(std::vector<Row> next) {
    foundation::syncKeyedRows<Row>(
        *this, rows_, std::move(next),
        [](const Row& r) { return std::pair(r.itemId, r.diffId); },
        [](const Row& a, const Row& b) { return a == b; });
}

SyncReviewPresenter::SyncReviewPresenter(QObject* parent) : QObject(parent) {
    setChoice(std::make_shared<SyncChoice>());
}

SyncReviewPresenter::~SyncReviewPresenter() {
    // A running syncRun may keep the choice alive beyond this object, so its signals are cut
    // before the members they reach are destroyed.
    for (const auto& c : choiceWatches_)
        disconnect(c);
}

void SyncReviewPresenter::setStores(PublisherStore* store, library::LibraryStore* library,
                                    backend::BackendViewModel* backend) {
    if (store == store_ && library == library_ && backend == backend_) return;
    store_ = store;
    library_ = library;
    backend_ = backend;
    follow();
    recompute();
    emit storesChanged();
}

void SyncReviewPresenter::setStoreObject(QObject* o) {
    // An object of another type casts to null, which takes the store away and, if the sheet is
    // shown, empties the list.
    setStores(qobject_cast<PublisherStore*>(o), library_, backend_);
}

void SyncReviewPresenter::setLibraryObject(QObject* o) {
    setStores(store_, qobject_cast<library::LibraryStore*>(o), backend_);
}

void SyncReviewPresenter::setBackendObject(QObject* o) {
    setStores(store_, library_, qobject_cast<backend::BackendViewModel*>(o));
}

void SyncReviewPresenter::follow() {
    // Old connections go first; otherwise a replaced store would still set off recompute, and a
    // kept one would do so twice.
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    if (store_)
        watches_.push_back(connect(store_, &PublisherStore::catalogueChanged, this,
                                   &SyncReviewPresenter::recompute));
    if (library_)
        watches_.push_back(connect(library_, &library::LibraryStore::tracksChanged, this,
                                   &SyncReviewPresenter::recompute));
}

std::vector<SyncItem> SyncReviewPresenter::syncItems() const {
    if (!store_ || !library_) return {};
    return catalogue::syncItems(store_->catalogueTracks(), library_->tracks());
}

void SyncReviewPresenter::recompute() {
    // A hidden sheet costs the stores' changes nothing.
    if (!shown_) return;
    std::vector<SyncItem> next = syncItems();
    // Must run while items_ still holds the previous list, since that is where the ids of
    // unchanged differences come from.
    keepDiffIds(items_, next);
    const std::size_t before = items_.size();
    items_ = std::move(next);
    rebuildRows();
    // The header follows the count; the rows carry everything else.
    if (items_.size() != before) emit itemsChanged();
}

// Each item gives one heading row followed by one row per difference, all with the same band
// number. Two items with 2 and 1 differences give five rows with bands 0, 0, 0, 1, 1.
void SyncReviewPresenter::rebuildRows() {
    std::vector<SyncReviewRows::Row> next;
    int band = 0;
    for (const SyncItem& item : items_) {
        const QString id = QString::fromStdString(item.id);
        const QString title = QString::fromStdString(item.title);
        next.push_back({id, QUuid(), title, syncFieldCountText(item.diffs.size()),
                        choice_->isSelected(item.id), {}, {}, {}, band});
        for (const MetadataDiff& d : item.diffs)
            next.push_back({id, d.id, title, {}, false, syncFieldLabel(d.fieldName),
                            syncValueText(d.localValue), syncValueText(d.serverValue), band});
        ++band;
    }
    rows_.apply(std::move(next));
}

// Moves the connections from the old choice to the new one. The swap itself emits nothing and
// leaves the rows as they were, so the caller has to refresh what depends on the choice.
void SyncReviewPresenter::setChoice(std::shared_ptr<SyncChoice> choice) {
    for (const auto& c : choiceWatches_)
        disconnect(c);
    choiceWatches_.clear();
    choice_ = std::move(choice);
    choiceWatches_.push_back(connect(choice_.get(), &SyncChoice::directionChanged, this,
                                     &SyncReviewPresenter::directionChanged));
    choiceWatches_.push_back(connect(choice_.get(), &SyncChoice::selectionChanged, this, [this] {
        rebuildRows();
        // Passes the current values back in, because a change of ticks can alter only whether a
        // run is possible.
        setRunState(isSyncing_, result_);
    }));
}

void SyncReviewPresenter::setRunState(bool syncing, std::optional<int> result) {
    // Part of the comparison below, so going from one tick to none emits although the flag and the
    // result stay the same, while going from two ticks to one does not.
    const bool can = !syncing && !choice_->selectedIds().empty();
    if (syncing == isSyncing_ && result == result_ && can == lastCanRun_) return;
    isSyncing_ = syncing;
    result_ = result;
    lastCanRun_ = can;
    emit runStateChanged();
}

QString SyncReviewPresenter::directionValue() const {
    return direction() == SyncDirection::pushToServer ? QStringLiteral("Push to server")
                                                      : QStringLiteral("Pull to local");
}

QString SyncReviewPresenter::runText() const {
    return direction() == SyncDirection::pushToServer ? QStringLiteral("Push Selected to Server")
                                                      : QStringLiteral("Pull Selected to Local");
}

QString SyncReviewPresenter::runSymbol() const {
    return QString::fromLatin1(direction() == SyncDirection::pushToServer
                                   ? theme::studio_symbol("arrow.up.circle.fill")
                                   : theme::studio_symbol("arrow.down.circle.fill"));
}

void SyncReviewPresenter::present() {
    // A run of an earlier showing keeps its own choice and goes on with it.
    const bool pushBefore = direction() == SyncDirection::pushToServer;
    // Set before recompute, which returns at once while the sheet is hidden.
    shown_ = true;
    setChoice(std::make_shared<SyncChoice>());
    // Readers of the direction have not heard of the new choice, so they are told when the earlier
    // one was not on push.
    if (!pushBefore) emit directionChanged();
    recompute();
    std::set<std::string> all;
    for (const SyncItem& item : syncItems())
        all.insert(item.id);
    // Starts with every pair ticked. With no pairs the set equals the new choice's empty one and
    // no signal comes, so the rows and the run state are also refreshed directly below.
    choice_->setSelectedIds(std::move(all));
    rebuildRows();
    setRunState(false, std::nullopt);
}

// Only lowers the flag: a run in progress goes on, and the items stay as they are until the next
// showing.
void SyncReviewPresenter::dismissed() {
    shown_ = false;
}

void SyncReviewPresenter::setSelected(const QString& itemId, bool on) {
    choice_->setSelected(itemId.toStdString(), on);
}

// Replaces the whole set with the ids that differ right now, so ticks for tracks no longer in the
// list are dropped.
void SyncReviewPresenter::selectAll() {
    std::set<std::string> all;
    for (const SyncItem& item : syncItems())
        all.insert(item.id);
    choice_->setSelectedIds(std::move(all));
}

void SyncReviewPresenter::run() {
    if (!canRun()) return;
    // Raised before the task starts, so that a run which ends within the call still has its
    // runEnded come last.
    setRunState(true, result_);
    // The pairs are a snapshot taken from the stores at this moment, but the choice is shared:
    // unticking a pair before the run reaches it skips that pair, and a change of direction
    // applies to the pairs still to come.
    syncRun(syncItems(), choice_, store_, library_, backend_, QPointer<SyncReviewPresenter>(this));
}

// The pointer serves only to tell showings apart. syncRun still owns its choice during this call,
// so a newer choice cannot have the same address.
void SyncReviewPresenter::runEnded(const SyncChoice* choice, int applied) {
    if (choice != choice_.get()) return;  // the sheet was shown afresh meanwhile
    setRunState(false, applied);
}

}  // namespace velkor::publisher::catalogue
