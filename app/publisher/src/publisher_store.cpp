#include "velkor/publisher/publisher_store.hpp"

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"

#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>

#include "velkor/foundation/app_log.hpp"

namespace velkor::publisher {

PublishCandidate PublishCandidate::from(const library::Track& t) {
    PublishCandidate c;
    c.id = t.id;
    c.title = t.title;
    c.caption = t.caption;
    c.artist = t.artist;
    c.album = t.album;
    c.genre = t.genre;
    c.key = t.key;
    c.lyrics = t.lyrics;
    c.bpm = t.bpm;
    c.duration = t.duration;
    c.audioFileName = t.audioFileName;
    return c;
}

std::optional<CatalogueTrack> PublisherStore::catalogueTrackForLibraryTrack(
    const QUuid& trackId) const {
    const std::string text = studioTrackIdText(trackId);
    for (const CatalogueTrack& t : catalogue_)
        if (t.studioTrackId == text) return t;
    return std::nullopt;
}

QFuture<void> PublisherStore::pushLocalMetadataToServer(const library::Track& track,
                                                       const CatalogueTrack& catalogueTrack,
                                                       backend::BackendViewModel*) {
    foundation::AppLog::info("Publishing is not built yet.");
    pushed_.emplace_back(track, catalogueTrack);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> f = promise->future();
    if (holdPushes_)
        heldPushes_.push_back(std::move(promise));
    else
        promise->finish();
    return f;
}

void PublisherStore::releasePushesForTesting() {
    for (auto& p : heldPushes_)
        p->finish();
    heldPushes_.clear();
}

void PublisherStore::setCatalogue(std::vector<CatalogueTrack> tracks) {
    catalogue_ = std::move(tracks);
    publishedIds_.clear();
    for (const CatalogueTrack& t : catalogue_)
        if (!t.studioTrackId.empty()) publishedIds_.insert(t.studioTrackId);
    emit catalogueChanged();
}

void PublisherStore::setCatalogueState(CatalogueLoadState s) {
    if (catalogueState_ == s) return;
    catalogueState_ = std::move(s);
    emit catalogueStateChanged();
}

void PublisherStore::setCatalogueForTesting(std::vector<CatalogueTrack> tracks) {
    const int n = int(tracks.size());
    setCatalogue(std::move(tracks));
    setCatalogueState({CatalogueLoadState::Kind::loaded, n, {}});
}

void PublisherStore::signInForTesting(AuthContext context, std::vector<CatalogueTrack> catalogue,
                                      std::optional<std::string> failure) {
    authState_ = AuthState::authenticated(context.keycloakId);
    context_ = std::move(context);
    toLoad_ = std::move(catalogue);
    loadFailure_ = std::move(failure);
    emit authStateChanged();
}

void PublisherStore::startLogin() {
    authState_ = AuthState::failed("Sign-in is not built yet.");
    emit authStateChanged();
}

void PublisherStore::clearAuth() {
    for (const char* account : {"keycloak_id", "publisher_access_token", "publisher_refresh_token"})
        if (auto r = foundation::KeychainStore::remove(account, authService); !r)
            foundation::log_line(std::string("[PublisherStore] Failed to delete ") + account +
                                 " from the keyring");
    tokenExpiry_.reset();
    accountName_.reset();
    accountEmail_.reset();
    authState_ = AuthState::notAuthenticated();
    context_.reset();
    emit authStateChanged();
}

void PublisherStore::setAccountForTesting(std::optional<std::string> name,
                                          std::optional<std::string> email) {
    accountName_ = std::move(name);
    accountEmail_ = std::move(email);
    emit authStateChanged();
}

void PublisherStore::setAuthStateForTesting(AuthState state) {
    if (authState_ == state) return;
    authState_ = std::move(state);
    if (!authState_.isAuthenticated()) context_.reset();
    emit authStateChanged();
}

void PublisherStore::addCandidates(const std::vector<library::Track>& tracks) {
    bool added = false;
    for (const library::Track& t : tracks) {
        const bool queued = std::any_of(candidates_.begin(), candidates_.end(),
                                        [&](const PublishCandidate& c) { return c.id == t.id; });
        if (queued) continue;
        candidates_.push_back(PublishCandidate::from(t));
        added = true;
    }
    if (added) emit candidatesChanged();
}

QFuture<void> PublisherStore::publishSingle(const PublishCandidate& candidate,
                                            backend::BackendViewModel*, library::LibraryStore*) {
    published_.push_back(candidate);
    return QtFuture::makeReadyFuture();
}

QFuture<void> PublisherStore::unpublishCatalogueTrack(const CatalogueTrack& track,
                                                      backend::BackendViewModel*) {
    unpublished_.push_back(track);
    std::vector<CatalogueTrack> kept;
    for (const CatalogueTrack& t : catalogue_)
        if (!(t == track)) kept.push_back(t);
    if (kept.size() != catalogue_.size()) setCatalogue(std::move(kept));
    return QtFuture::makeReadyFuture();
}

QFuture<std::optional<AuthContext>> PublisherStore::validAuthContext() {
    return QtFuture::makeReadyFuture(authState_.isAuthenticated() ? context_ : std::nullopt);
}

QFuture<void> PublisherStore::fetchCatalogue(backend::BackendViewModel*, library::LibraryStore*) {
    if (!authState_.isAuthenticated() || !context_) return QtFuture::makeReadyFuture();
    ++fetches_;
    setCatalogueState({CatalogueLoadState::Kind::loading, 0, {}});
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // The answer comes on a later turn, as a reply from the site would.
    QTimer::singleShot(0, this, [this, promise] {
        if (loadFailure_) {
            setCatalogueState({CatalogueLoadState::Kind::failed, 0, *loadFailure_});
        } else {
            setCatalogue(toLoad_);
            setCatalogueState({CatalogueLoadState::Kind::loaded, int(catalogue_.size()), {}});
        }
        promise->finish();
    });
    return done;
}

}  // namespace velkor::publisher
