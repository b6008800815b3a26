#pragma once
// The publisher's sign-in state, publish queue and published catalogue (not
// built yet): signed out, nothing loaded, nothing restored, no callback URL
// acted on and no network. What the Library tab asks of it is answered from
// what tests set: a sign-in pair, the catalogue a load brings (or its
// failure); publishing and unpublishing are recorded.

#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "velkor/library/track.hpp"

namespace velkor::backend {
class BackendViewModel;
}
namespace velkor::library {
class LibraryStore;
}

namespace velkor::publisher {

// One published track of the site's catalogue.
struct CatalogueTrack {
    std::string trackId;        // the site's id of the published track
    std::string studioTrackId;  // the library track's id, upper-case UUID text
    std::optional<QDateTime> publishedAt;
    std::int64_t playCount = 0;  // plays on the site
    std::string pageUrl;         // the track's page on the site; may be empty
    std::string trackSlug;       // the track's path segment on the site
    bool operator==(const CatalogueTrack&) const = default;
};

struct AuthState {
    struct Authenticated {
        std::string userId;
        bool operator==(const Authenticated&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct NotAuthenticated {
        bool operator==(const NotAuthenticated&) const = default;
    };
    std::variant<NotAuthenticated, Authenticated, Failed> value;
    static AuthState authenticated(std::string userId) { return {Authenticated{std::move(userId)}}; }
    static AuthState failed(std::string message) { return {Failed{std::move(message)}}; }
    static AuthState notAuthenticated() { return {NotAuthenticated{}}; }
    bool isAuthenticated() const { return std::holds_alternative<Authenticated>(value); }
    bool operator==(const AuthState&) const = default;
};

struct CatalogueLoadState {
    enum class Kind { idle, loading, loaded, failed };
    Kind kind = Kind::idle;
    int trackCount = 0;   // loaded
    std::string message;  // failed
    bool operator==(const CatalogueLoadState&) const = default;
};

// The signed-in account and its access token.
struct AuthContext {
    std::string keycloakId;
    std::string accessToken;
    bool operator==(const AuthContext&) const = default;
};

// A library track waiting in the publish queue: the same id, its metadata copied.
struct PublishCandidate {
    QUuid id;
    std::string title;
    std::string caption;
    std::optional<std::string> artist, album, genre, key, lyrics;
    std::optional<double> bpm;
    double duration = 0;
    std::string audioFileName;
    static PublishCandidate from(const library::Track& track);
    bool operator==(const PublishCandidate&) const = default;
};

// The UUID text a catalogue track names its library track by.
inline std::string studioTrackIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

class PublisherStore final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void loadAuthState() {}
    // Returns whether the URL was the store's own sign-in callback: never here.
    bool handleAuthCallback(const QUrl&) { return false; }

    const AuthState& authState() const { return authState_; }
    // The signed-in user's name and e-mail address, when the site gave them.
    const std::optional<std::string>& accountName() const { return accountName_; }
    const std::optional<std::string>& accountEmail() const { return accountEmail_; }
    // The browser sign-in is not built: says so through `failed`, opens nothing.
    void startLogin();
    // Signs out: the three sign-in items of "com.velkor.musicstudio" deleted
    // (each attempted, failures logged), name, e-mail and expiry cleared.
    void clearAuth();
    static constexpr const char* authService = "com.velkor.musicstudio";
    const CatalogueLoadState& catalogueState() const { return catalogueState_; }
    const std::vector<CatalogueTrack>& catalogue() const { return catalogue_; }

    // The `studioTrackId` texts of the loaded catalogue, empty ones skipped.
    const std::set<std::string>& publishedStudioTrackIds() const { return publishedIds_; }
    bool isPublished(const QUuid& trackId) const {
        return publishedIds_.contains(studioTrackIdText(trackId));
    }
    // The first loaded catalogue track of the library track with this id.
    std::optional<CatalogueTrack> catalogueTrackForLibraryTrack(const QUuid& trackId) const;

    // The publish queue: a candidate from each track not already queued (same id).
    const std::vector<PublishCandidate>& candidates() const { return candidates_; }
    void addCandidates(const std::vector<library::Track>& tracks);
    // Publishes one candidate (here: recorded, nothing sent).
    QFuture<void> publishSingle(const PublishCandidate& candidate,
                                backend::BackendViewModel* backend, library::LibraryStore* library);
    // Unpublishes a catalogue track (here: recorded, and dropped from the catalogue).
    QFuture<void> unpublishCatalogueTrack(const CatalogueTrack& track,
                                          backend::BackendViewModel* backend);
    // Copies the local track's metadata into the catalogue record and sends
    // it to the site (here: "[INFO] Publishing is not built yet." and the
    // call recorded, nothing sent; held until released when tests ask).
    QFuture<void> pushLocalMetadataToServer(const library::Track& track,
                                            const CatalogueTrack& catalogueTrack,
                                            backend::BackendViewModel* backend);
    // The signed-in pair, none while signed out.
    QFuture<std::optional<AuthContext>> validAuthContext();
    // Nothing while signed out; else `loading`, then (on a later turn of the
    // event loop) `loaded` with the catalogue tests set, or `failed`.
    QFuture<void> fetchCatalogue(backend::BackendViewModel* backend,
                                 library::LibraryStore* library);

    // Tests: a loaded catalogue.
    void setCatalogueForTesting(std::vector<CatalogueTrack> tracks);
    // Tests: signed in with this pair; a load brings `catalogue`, or fails
    // with `failure` when one is given.
    void signInForTesting(AuthContext context, std::vector<CatalogueTrack> catalogue = {},
                          std::optional<std::string> failure = std::nullopt);
    // Tests: signed out, or a sign-in that failed.
    void setAuthStateForTesting(AuthState state);
    // Tests: the account's name and e-mail address.
    void setAccountForTesting(std::optional<std::string> name, std::optional<std::string> email);
    // Tests: what was asked of the store.
    const std::vector<PublishCandidate>& publishedForTesting() const { return published_; }
    const std::vector<CatalogueTrack>& unpublishedForTesting() const { return unpublished_; }
    int fetchCountForTesting() const { return fetches_; }
    // Tests: the pushes asked for, and pushes held unfinished until released.
    const std::vector<std::pair<library::Track, CatalogueTrack>>& pushedForTesting() const {
        return pushed_;
    }
    void holdPushesForTesting(bool hold) { holdPushes_ = hold; }
    void releasePushesForTesting();

  signals:
    void authStateChanged();
    void catalogueChanged();
    void catalogueStateChanged();
    void candidatesChanged();

  private:
    void setCatalogueState(CatalogueLoadState s);
    void setCatalogue(std::vector<CatalogueTrack> tracks);

    AuthState authState_ = AuthState::notAuthenticated();
    std::optional<std::string> accountName_;
    std::optional<std::string> accountEmail_;
    std::optional<double> tokenExpiry_;
    std::optional<AuthContext> context_;
    std::vector<CatalogueTrack> toLoad_;
    std::optional<std::string> loadFailure_;
    CatalogueLoadState catalogueState_;
    std::vector<CatalogueTrack> catalogue_;
    std::set<std::string> publishedIds_;
    std::vector<PublishCandidate> candidates_;
    std::vector<PublishCandidate> published_;
    std::vector<CatalogueTrack> unpublished_;
    int fetches_ = 0;
    std::vector<std::pair<library::Track, CatalogueTrack>> pushed_;
    bool holdPushes_ = false;
    std::vector<std::shared_ptr<QPromise<void>>> heldPushes_;
};

}  // namespace velkor::publisher
