/*
 * Runs the publisher tab: which section is selected, whether the track picker is open, what the
 * sign-in, badge and account texts say, and when data is loaded. Store signals are passed on as
 * the presenter's own, and the getters read the store afresh instead of caching. Showing the tab
 * with a signed-in store starts the health check and, from an idle catalogue, a coroutine that
 * loads the catalogue and then the profiles; hiding it stops the check. A posted refresh
 * notification reloads the data of the selected section.
 */
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/publishing_host.hpp"

namespace velkor::publisher::screens {

namespace {

// The first showing's loads: the catalogue, then the profiles unless they came
// meanwhile. The task holds the store, not the tab, so it runs on when the tab goes.
foundation::MainTask loadCatalogueThenProfiles(QPointer<PublisherStore> store,
                                               QPointer<backend::BackendViewModel> backend,
                                               QPointer<library::LibraryStore> library) {
    co_await store->fetchCatalogue(backend, library);
    // The store is tested again because it may have been destroyed during the wait above; the
    // QPointer in the coroutine's frame then reads as null.
    if (store && !store->profilesLoaded()) co_await store->fetchArtistProfiles(backend);
}

}  // namespace

PublisherTabPresenter::PublisherTabPresenter(QObject* parent) : QObject(parent) {
    refreshWatch_ = connect(&foundation::NotificationCenter::shared(),
                            &foundation::NotificationCenter::posted, this,
                            [this](const QString& name, const QVariantMap&) {
                                if (name == QLatin1String(foundation::notification::refreshPublisherSection))
                                    refresh();
                            });
}

PublisherTabPresenter::~PublisherTabPresenter() {
    disconnect(refreshWatch_);
    for (const auto& c : watches_) disconnect(c);
}

void PublisherTabPresenter::setStore(PublisherStore* store) {
    if (store_ == store) return;
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    store_ = store;
    if (store_) {
        watches_.push_back(connect(store_, &PublisherStore::authStateChanged, this,
                                   &PublisherTabPresenter::signInChanged));
        watches_.push_back(connect(store_, &PublisherStore::serverReachableChanged, this,
                                   &PublisherTabPresenter::showServerWarningChanged));
        watches_.push_back(connect(store_, &PublisherStore::catalogueChanged, this,
                                   &PublisherTabPresenter::badgesChanged));
        watches_.push_back(connect(store_, &PublisherStore::artistProfilesChanged, this,
                                   &PublisherTabPresenter::badgesChanged));
        watches_.push_back(connect(store_, &PublisherStore::accountNameChanged, this,
                                   &PublisherTabPresenter::accountLineChanged));
        watches_.push_back(connect(store_, &PublisherStore::accountEmailChanged, this,
                                   &PublisherTabPresenter::accountLineChanged));
    }
    // Everything read through the store may have changed, so each signal goes out once, even for a
    // null store, before the loads can start below.
    emit storeChanged();
    emit signInChanged();
    emit showServerWarningChanged();
    emit badgesChanged();
    emit accountLineChanged();
    // A store given while on screen: its showing starts now.
    if (shown_) appeared();
}

void PublisherTabPresenter::setLibrary(library::LibraryStore* library) {
    if (library_ == library) return;
    library_ = library;
    emit libraryChanged();
}

void PublisherTabPresenter::setBackend(backend::BackendViewModel* backend) {
    if (backend_ == backend) return;
    backend_ = backend;
    emit backendChanged();
}

void PublisherTabPresenter::setSelectedSection(std::optional<PublisherSection> section) {
    if (selected_ == section) return;
    selected_ = section;
    emit selectedSectionChanged();
}

QStringList PublisherTabPresenter::sections() {
    QStringList out;
    for (PublisherSection s : allSections) out << rawValue(s);
    return out;
}

// Looks the section up by its title, so a text that is no section title gives an empty icon name.
QString PublisherTabPresenter::iconOf(const QString& title) const {
    const auto s = sectionFromRawValue(title);
    return s ? sectionIcon(*s) : QString();
}

QString PublisherTabPresenter::tooltipOf(const QString& title) const {
    const auto s = sectionFromRawValue(title);
    return s ? sectionTooltip(*s) : QString();
}

void PublisherTabPresenter::setShowTrackPicker(bool shown) {
    if (showTrackPicker_ == shown) return;
    showTrackPicker_ = shown;
    emit showTrackPickerChanged();
}

void PublisherTabPresenter::setEditingCandidate(OptionalCandidate candidate) {
    if (editingCandidate_ == candidate) return;
    editingCandidate_ = std::move(candidate);
    emit editingCandidateChanged();
}

bool PublisherTabPresenter::isSignedIn() const {
    return store_ && store_->authState().isAuthenticated();
}

bool PublisherTabPresenter::signInFailed() const {
    return store_ && std::holds_alternative<AuthState::Failed>(store_->authState().value);
}

QString PublisherTabPresenter::signInError() const {
    if (!signInFailed()) return {};
    // signInFailed() has already shown that the store exists and holds the Failed state, without
    // which std::get would throw.
    return QString::fromStdString(std::get<AuthState::Failed>(store_->authState().value).message);
}

// A missing store, an empty list, and the publish and earnings sections all give nullopt, so 0 is
// never returned and no badge needs to show it. Five catalogue tracks give 5.
std::optional<qint64> PublisherTabPresenter::badgeCount(PublisherSection section) const {
    if (!store_) return std::nullopt;
    qint64 n = 0;
    switch (section) {
        case PublisherSection::catalogue: n = qint64(store_->catalogueTracks().size()); break;
        case PublisherSection::profiles: n = qint64(store_->artistProfiles().size()); break;
        case PublisherSection::publish:
        case PublisherSection::earnings: return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    return n;
}

// The name comes first, then the email, and the publishing host stands in when the store is
// missing or has neither.
QString PublisherTabPresenter::accountLine() const {
    if (store_ && store_->accountName()) return QString::fromStdString(*store_->accountName());
    if (store_ && store_->accountEmail()) return QString::fromStdString(*store_->accountEmail());
    return foundation::publishingHost();
}

void PublisherTabPresenter::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    emit shownChanged();
    if (shown_)
        appeared();
    else
        disappeared();
}

// Runs when the tab is shown, and from setStore() when the tab is already on screen. isSignedIn()
// also proves store_ non-null for the lines below.
void PublisherTabPresenter::appeared() {
    if (!isSignedIn()) return;
    store_->startHealthCheckTimer();
    // The health check is started at each signed-in showing, but the loads start only from idle,
    // so a catalogue in any other state isn't fetched again here.
    if (store_->catalogueState().kind != CatalogueLoadState::Kind::idle) return;
    loadCatalogueThenProfiles(store_, backend_, library_);
}

// Doesn't ask about sign-in, so a timer that is still running after a sign-out is stopped as well.
void PublisherTabPresenter::disappeared() {
    if (store_ && store_->hasHealthCheckTimer()) store_->stopHealthCheckTimer();
}

void PublisherTabPresenter::signIn() {
    if (store_) store_->startLogin();
}

void PublisherTabPresenter::dismissSignInError() {
    if (store_) store_->dismissSignInFailure();
}

void PublisherTabPresenter::signOut() {
    if (store_) store_->clearAuth();
}

void PublisherTabPresenter::retryServerCheck() {
    if (store_) store_->startHealthCheckTimer();
}

// Does nothing while signed out or with no section selected. The publish section has no load of
// its own here and shares the catalogue's.
void PublisherTabPresenter::refresh() {
    if (!isSignedIn() || !selected_) return;
    switch (*selected_) {
        case PublisherSection::publish:
        case PublisherSection::catalogue: store_->fetchCatalogue(backend_, library_); break;
        case PublisherSection::earnings: store_->fetchDashboardData(backend_); break;
        case PublisherSection::profiles: store_->fetchArtistProfiles(backend_); break;
    }
}

}  // namespace velkor::publisher::screens
