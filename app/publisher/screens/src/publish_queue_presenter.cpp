/*
 * Drives the publish queue screen: it reports a PublisherStore's counts, run progress and profile
 * choice, and starts publishing through a preflight gate. setStore() rewires the store's signals
 * to the presenter's own and passes the store on to the child models. runGate() checks the
 * eligible candidates, keeps the results, then either opens the preflight sheet or calls
 * startRun(); proceed() leads on from the sheet. A "PublishSelected" notification reaches the same
 * gate on a shown screen, and a post number shared by the screens keeps one press from running it
 * twice.
 */
#include "velkor/publisher/screens/publish_queue_presenter.hpp"

#include <algorithm>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/screens/preflight_sheet_rules.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

namespace velkor::publisher::screens {

namespace {

bool queueEligible(const PublishStatus& s) {
    return std::holds_alternative<PublishStatus::Unpublished>(s.value) ||
           std::holds_alternative<PublishStatus::ReadyToPublish>(s.value) ||
           std::holds_alternative<PublishStatus::Failed>(s.value);
}

// The run holds the store and what it was handed, never the screen: leaving
// the section does not end it.
foundation::MainTask publishAllTask(QPointer<PublisherStore> store,
                                    QPointer<backend::BackendViewModel> backend,
                                    QPointer<library::LibraryStore> library) {
    if (!store) co_return;
    co_await store->publishAll(backend, library);
}

// The last "PublishSelected" post a queue screen answered. Every main window's
// screen hears every post; one press runs one gate.
std::uint64_t lastPublishSelectedPost = 0;

bool takePublishSelectedPost() {
    const std::uint64_t post = foundation::NotificationCenter::deliveringPost();
    // Post number 0 is never taken for a repeat. For posts 7, 7, 8 the answers are true, false,
    // true.
    if (post != 0 && post == lastPublishSelectedPost) return false;
    lastPublishSelectedPost = post;
    return true;
}

}  // namespace

int ProfileChoiceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ProfileChoiceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    if (role == ProfileIdRole) return r.key;
    if (role == NameRole) return r.name;
    return {};
}

QHash<int, QByteArray> ProfileChoiceModel::roleNames() const {
    return {{ProfileIdRole, "profileId"}, {NameRole, "name"}};
}

// Rebuilds the choices with "No Profile" first, so row 0 exists even for an empty profile list and
// real profiles start at row 1. Ids a, b, a give three rows: No Profile, a, b. Rows are matched by
// key, and the name is what tells whether a kept row differs.
void ProfileChoiceModel::apply(const std::vector<ArtistProfile>& profiles) {
    std::vector<Row> next{{QString(), QStringLiteral("No Profile")}};
    for (const ArtistProfile& p : profiles) {
        const QString id = QString::fromStdString(p.id);
        // One item per id: the first profile with it.
        if (std::none_of(next.begin(), next.end(), [&id](const Row& r) { return r.key == id; }))
            next.push_back({id, QString::fromStdString(p.artistName)});
    }
    foundation::syncKeyedRows<Row>(
        *this, rows_, std::move(next), [](const Row& r) { return r.key; },
        [](const Row& a, const Row& b) { return a.name == b.name; });
}

// No id means row 0, while an id that no row has gives -1, so a missing profile isn't passed off
// as "No Profile". The search starts at 1 because row 0 stands for no id at all.
int ProfileChoiceModel::indexOf(const OptionalText& id) const {
    if (!id) return 0;
    const QString key = QString::fromStdString(*id);
    for (std::size_t i = 1; i < rows_.size(); ++i)
        if (rows_[i].key == key) return int(i);
    return -1;
}

OptionalText ProfileChoiceModel::idAt(int row) const {
    if (row <= 0 || row >= int(rows_.size())) return std::nullopt;
    return rows_[std::size_t(row)].key.toStdString();
}

PublishQueuePresenter::PublishQueuePresenter(QObject* parent)
    : QObject(parent), preflightSheet_(preflightSheetMap({})) {
    // Puts the "No Profile" row in place before a store arrives, so that profileIndex(), which
    // answers 0 without a store, points at a real row.
    profiles_.apply({});
    followImportBrowserShowing();
    notificationWatch_ =
        connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
                this, [this](const QString& name, const QVariantMap&) {
                    if (name == QLatin1String(foundation::notification::publishSelected))
                        answerPublishSelected();
                });
}

PublishQueuePresenter::~PublishQueuePresenter() {
    // ~QObject would drop these connections only after this class's members are destroyed, so they
    // are cut here, before a late signal could reach a half-destroyed presenter.
    disconnect(notificationWatch_);
    for (const auto& c : watches_)
        disconnect(c);
}

void PublishQueuePresenter::setStore(PublisherStore* store) {
    if (store_ == store) return;
    // The old store is cut off first, so its signals no longer reach this presenter. The
    // notification watch is kept apart from watches_ and outlives a change of store.
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    store_ = store;
    candidates_.setStore(store);
    libraryImport_.setStore(store);
    if (store_) {
        for (auto signal :
             {&PublisherStore::candidatesChanged, &PublisherStore::isPublishingChanged})
            watches_.push_back(connect(store_, signal, this, &PublishQueuePresenter::queueChanged));
        for (auto signal : {&PublisherStore::currentPublishingTrackNameChanged,
                            &PublisherStore::currentPublishingStepChanged})
            watches_.push_back(
                connect(store_, signal, this, &PublishQueuePresenter::runTextsChanged));
        watches_.push_back(connect(store_, &PublisherStore::artistProfilesChanged, this, [this] {
            profiles_.apply(store_->artistProfiles());
            emit profilesChanged();
        }));
        // The rows stay as they are here; only the chosen index can differ, so no apply() is
        // needed.
        watches_.push_back(connect(store_, &PublisherStore::selectedProfileIdChanged, this,
                                   &PublishQueuePresenter::profilesChanged));
        profiles_.apply(store_->artistProfiles());
    } else {
        profiles_.apply({});
    }
    // Sent after the child models and the profile rows have been updated, so a listener that reads
    // back sees matching values. All four go out because everything read from the store may
    // differ, also when it is now null.
    emit storeChanged();
    emit queueChanged();
    emit runTextsChanged();
    emit profilesChanged();
}

void PublishQueuePresenter::setLibrary(library::LibraryStore* library) {
    if (library_ == library) return;
    library_ = library;
    candidates_.setLibrary(library);
    libraryImport_.setLibrary(library);
    emit libraryChanged();
}

void PublishQueuePresenter::setBackend(backend::BackendViewModel* backend) {
    if (backend_ == backend) return;
    backend_ = backend;
    candidates_.setBackend(backend);
    emit backendChanged();
}

void PublishQueuePresenter::setTab(PublisherTabPresenter* tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    candidates_.setTab(tab);
    emit tabChanged();
}

QObject* PublishQueuePresenter::tabObject() const {
    return tab_;
}

// An object of another type casts to null and so clears the tab.
void PublishQueuePresenter::setTabObject(QObject* o) {
    setTab(qobject_cast<PublisherTabPresenter*>(o));
}

void PublishQueuePresenter::setShowPreflightSheet(bool shown) {
    if (showPreflightSheet_ == shown) return;
    showPreflightSheet_ = shown;
    emit showPreflightSheetChanged();
}

void PublishQueuePresenter::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    followImportBrowserShowing();
    emit shownChanged();
}

void PublishQueuePresenter::setShowLibraryImport(bool shown) {
    if (showLibraryImport_ == shown) return;
    showLibraryImport_ = shown;
    followImportBrowserShowing();
    emit showLibraryImportChanged();
}

void PublishQueuePresenter::followImportBrowserShowing() {
    // The browser copies every library track: off screen it waits. Closed it
    // keeps following: an empty list brought up to date as the browser opened
    // left it laid out at no width (Qt 6.4), a browser a person sees as gone.
    libraryImport_.setActive(shown_);
}

std::vector<PublishCandidate> PublishQueuePresenter::eligibleCandidates() const {
    std::vector<PublishCandidate> out;
    if (!store_) return out;
    for (const PublishCandidate& c : store_->candidates())
        if (queueEligible(c.status)) out.push_back(c);
    return out;
}

std::vector<library::Track> PublishQueuePresenter::starredTracks() const {
    std::vector<library::Track> out;
    if (!library_) return out;
    for (const library::Track& t : library_->tracks())
        if (t.rating >= 1) out.push_back(t);
    return out;
}

int PublishQueuePresenter::profileIndex() const {
    return store_ ? profiles_.indexOf(store_->selectedProfileId()) : 0;
}

void PublishQueuePresenter::setProfileIndex(int index) {
    // Row 0 passes and clears the selection through idAt(), but -1, which a combo box can hold for
    // no choice, is ignored. Nothing is emitted here: the watch on selectedProfileIdChanged passes
    // the change on.
    if (!store_ || index < 0 || index >= profiles_.rowCount()) return;
    store_->setSelectedProfileId(profiles_.idAt(index));
}

QString PublishQueuePresenter::shareTooltip() {
    return "Share your music on " + foundation::cloudSiteName() + QStringLiteral(" — coming soon!");
}

QString PublishQueuePresenter::thirdStepText() {
    return "Publish to " + foundation::publishingHost() +
           " where fans can discover and buy your music";
}

int PublishQueuePresenter::publishedCount() const {
    if (!store_) return 0;
    // begin() and end() come from separate calls, so candidates() has to return a reference to one
    // list, not a copy.
    return int(std::count_if(
        store_->candidates().begin(), store_->candidates().end(), [](const PublishCandidate& c) {
            return std::holds_alternative<PublishStatus::Published>(c.status.value);
        }));
}

int PublishQueuePresenter::failedCount() const {
    if (!store_) return 0;
    return int(std::count_if(
        store_->candidates().begin(), store_->candidates().end(), [](const PublishCandidate& c) {
            return std::holds_alternative<PublishStatus::Failed>(c.status.value);
        }));
}

// Counts published tracks, so failed ones don't move it forward: 3 published of 12 give 0.25. A
// total of 0 gives 0.0 rather than a division by zero.
double PublishQueuePresenter::progressValue() const {
    const int total = totalCount();
    return total == 0 ? 0.0 : double(publishedCount()) / double(total);
}

QString PublishQueuePresenter::progressAccessibleValue() const {
    return QStringLiteral("%1 of %2 published").arg(publishedCount()).arg(totalCount());
}

QString PublishQueuePresenter::progressCountText() const {
    return QStringLiteral("%1/%2 published").arg(publishedCount()).arg(totalCount());
}

QString PublishQueuePresenter::currentTrackName() const {
    return store_ ? QString::fromStdString(store_->currentPublishingTrackName().value_or(""))
                  : QString();
}

QString PublishQueuePresenter::currentStep() const {
    return store_ ? QString::fromStdString(store_->currentPublishingStep().value_or(""))
                  : QString();
}

void PublishQueuePresenter::addStarredTracks() {
    if (store_) store_->addCandidates(starredTracks());
}

void PublishQueuePresenter::pickTracks() {
    if (auto* tab = qobject_cast<PublisherTabPresenter*>(tab_.data()))
        tab->setShowTrackPicker(true);
}

void PublishQueuePresenter::retryFailed() {
    if (store_) store_->retryFailed();
}

void PublishQueuePresenter::clearPublished() {
    if (store_) store_->clearCompleted();
}

// The sheet's map is rebuilt from the stored results before the signal, so both agree when a
// listener reads them.
void PublishQueuePresenter::setPreflightResults(std::vector<PreflightResult> results) {
    preflightResults_ = std::move(results);
    preflightSheet_ = preflightSheetMap(preflightResults_);
    emit preflightResultsChanged();
}

void PublishQueuePresenter::runGate() {
    if (!store_) return;
    std::vector<PreflightResult> results;
    for (const PublishCandidate& c : eligibleCandidates())
        results.push_back(c.preflightCheck());
    // Decided before the move below, which gives the results away.
    const bool stop = needsPreflightSheet(results);
    // Kept in both cases, and before the sheet is shown, so the sheet opens on this check's
    // results.
    setPreflightResults(std::move(results));
    if (stop)
        setShowPreflightSheet(true);
    else
        startRun();
}

void PublishQueuePresenter::answerPublishSelected() {
    // The post is taken last, so a hidden or storeless screen leaves it for another window's
    // screen. It is taken before the next line's test, so a shown screen with nothing to publish
    // still uses it up and no second window answers the same press.
    if (!store_ || !shown_ || !takePublishSelectedPost()) return;
    if (eligibleCandidates().empty() || store_->isPublishing()) return;
    runGate();
}

void PublishQueuePresenter::proceed() {
    setShowPreflightSheet(false);
    startRun();
}

// The returned task isn't kept and nothing here waits for it; publishAllTask() works from its own
// QPointer copies of the three objects.
void PublishQueuePresenter::startRun() {
    publishAllTask(store_, backend_, library_);
}

}  // namespace velkor::publisher::screens
