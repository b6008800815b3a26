#pragma once
// The publisher's one store: the publishing-site session, the publish queue,
// the published catalogue with its import states, the artist profiles, the
// dashboard figures and whether the site answers. The shell makes one, starts
// it empty (nothing read, no timer, no request) and every screen reads it.
//
// The session: a browser sign-in with the authorization code and PKCE, the
// tokens in the keyring (service "com.velkor.musicstudio"), the expiry in the
// user defaults, one refresh at a time for every caller. No token, code or
// verifier is ever logged, shown or written anywhere but the keyring.
//
// The publish queue runs the pipeline for one queued track (`publishTrack`,
// with its release artwork) one candidate at a time; the published catalogue
// is fetched, matched to the library, edited and taken down through the local
// back end, and a published track's metadata pulled into the library or
// pushed to the site.

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/library/track.hpp"
#include "velkor/publisher/publisher_models.hpp"

namespace velkor::backend {
class BackendViewModel;
struct PublishedTrackUpdate;
}
namespace velkor::library {
class LibraryStore;
}

namespace velkor::publisher {

// The build setting VELKOR_PUBLISHER_SITE_URL as given (https, or empty).
QString configuredSiteAddress();

// Where the store finds the site. Both addresses are https: tokens travel to
// the identity service.
struct PublisherConfig {
    QUrl siteURL;      // scheme and host, no trailing "/"
    QUrl identityURL;  // the identity service's base
    QList<QSslCertificate> extraCaCertificates;  // trusted beside the system's (tests)
    // The build settings: the site's address, else "https://" + the publishing
    // host; the identity service's, else the site's.
    static PublisherConfig fromBuild();
};

using ImportStates = std::map<std::string, CatalogueImportState>;
using OptionalText = std::optional<std::string>;
using OptionalSalesSummary = std::optional<SalesSummary>;
using OptionalEarningsSummary = std::optional<EarningsSummary>;
using OptionalCatalogSummary = std::optional<CatalogSummary>;

class PublisherStore final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application's one publisher store")
    Q_PROPERTY(velkor::publisher::AuthState authState READ authState NOTIFY authStateChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalText accountName READ accountName NOTIFY
                   accountNameChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalText accountEmail READ accountEmail NOTIFY
                   accountEmailChanged FINAL)
    Q_PROPERTY(std::vector<velkor::publisher::PublishCandidate> candidates READ candidates NOTIFY
                   candidatesChanged FINAL)
    Q_PROPERTY(bool isPublishing READ isPublishing NOTIFY isPublishingChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalText currentPublishingTrackName READ
                   currentPublishingTrackName NOTIFY currentPublishingTrackNameChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalText currentPublishingStep READ currentPublishingStep
                   NOTIFY currentPublishingStepChanged FINAL)
    Q_PROPERTY(std::vector<velkor::publisher::CatalogueTrack> catalogueTracks READ catalogueTracks
                   NOTIFY catalogueChanged FINAL)
    Q_PROPERTY(velkor::publisher::CatalogueLoadState catalogueState READ catalogueState NOTIFY
                   catalogueStateChanged FINAL)
    Q_PROPERTY(std::vector<velkor::publisher::ArtistProfile> artistProfiles READ artistProfiles
                   NOTIFY artistProfilesChanged FINAL)
    Q_PROPERTY(qint64 maxArtists READ maxArtists NOTIFY maxArtistsChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalText selectedProfileId READ selectedProfileId NOTIFY
                   selectedProfileIdChanged FINAL)
    Q_PROPERTY(bool profilesLoaded READ profilesLoaded NOTIFY profilesLoadedChanged FINAL)
    Q_PROPERTY(velkor::publisher::ImportStates importStates READ importStates NOTIFY
                   importStatesChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalSalesSummary salesSummary READ salesSummary NOTIFY
                   salesSummaryChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalEarningsSummary earningsSummary READ earningsSummary
                   NOTIFY earningsSummaryChanged FINAL)
    Q_PROPERTY(velkor::publisher::OptionalCatalogSummary catalogSummary READ catalogSummary NOTIFY
                   catalogSummaryChanged FINAL)
    Q_PROPERTY(std::vector<velkor::publisher::SaleTransaction> salesTransactions READ
                   salesTransactions NOTIFY salesTransactionsChanged FINAL)
    Q_PROPERTY(std::vector<velkor::publisher::PayoutRecord> payoutHistory READ payoutHistory
                   NOTIFY payoutHistoryChanged FINAL)
    Q_PROPERTY(bool dashboardLoading READ dashboardLoading NOTIFY dashboardLoadingChanged FINAL)
    Q_PROPERTY(bool serverReachable READ serverReachable NOTIFY serverReachableChanged FINAL)

  public:
    // Sets the initial values only. `scheduler` (not owned) paces the health
    // check; none: the process-wide one.
    explicit PublisherStore(PublisherConfig config = PublisherConfig::fromBuild(),
                            foundation::Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~PublisherStore() override;

    const PublisherConfig& config() const { return config_; }
    // The cover a publish sends: the source track's own artwork, else its album's,
    // else its artist's photo (files in the library's artwork folder), else one
    // generated now; none when generating fails. Keys are used as stored.
    std::optional<std::string> resolveArtworkPath(const PublishCandidate& candidate,
                                                  const library::LibraryStore& library) const;
    // Renders the generated cover of `trackId` (1024 x 1024, JPEG at quality 85) and
    // writes it as "velkor-art-<ID>.jpg" in the temporary folder; its path, or none.
    static std::optional<std::string> renderProceduralArtwork(const QUuid& trackId);
    // The publisher's temporary folder: "tmp" under the user's cache folder, private
    // to the user (the shared temporary folder would let another user plant a link
    // under a name known in advance); none when it cannot be made so.
    static std::optional<QString> temporaryFolder();

    // Tests: the application's own store pointed at loopback services (in process only;
    // the shipped program reads its addresses from the build alone).
    void setConfigForTesting(PublisherConfig config) { config_ = std::move(config); }

    const AuthState& authState() const { return authState_; }
    // The signed-in user's name and e-mail address, when the site gave them.
    const OptionalText& accountName() const { return accountName_; }
    const OptionalText& accountEmail() const { return accountEmail_; }
    const std::vector<PublishCandidate>& candidates() const { return candidates_; }
    bool isPublishing() const { return isPublishing_; }
    const OptionalText& currentPublishingTrackName() const { return currentPublishingTrackName_; }
    const OptionalText& currentPublishingStep() const { return currentPublishingStep_; }
    const std::vector<CatalogueTrack>& catalogueTracks() const { return catalogueTracks_; }
    const CatalogueLoadState& catalogueState() const { return catalogueState_; }
    const std::vector<ArtistProfile>& artistProfiles() const { return artistProfiles_; }
    qint64 maxArtists() const { return maxArtists_; }
    const OptionalText& selectedProfileId() const { return selectedProfileId_; }
    bool profilesLoaded() const { return profilesLoaded_; }
    const ImportStates& importStates() const { return importStates_; }
    const OptionalSalesSummary& salesSummary() const { return salesSummary_; }
    const OptionalEarningsSummary& earningsSummary() const { return earningsSummary_; }
    const OptionalCatalogSummary& catalogSummary() const { return catalogSummary_; }
    const std::vector<SaleTransaction>& salesTransactions() const { return salesTransactions_; }
    const std::vector<PayoutRecord>& payoutHistory() const { return payoutHistory_; }
    bool dashboardLoading() const { return dashboardLoading_; }
    bool serverReachable() const { return serverReachable_; }

    // The publishing-site session.
    static constexpr const char* authService = "com.velkor.musicstudio";
    static constexpr const char* expiryKey = "com.velkor.musicstudio.publisher.token_expiry";
    static constexpr const char* clientId = "velkor-studio";
    static constexpr const char* redirectURI = "velkorstudio://auth/callback";
    QUrl authorizationEndpoint() const;
    QUrl tokenEndpoint() const;

    // Opens the identity service's sign-in page in the browser with a fresh
    // verifier's challenge and a fresh state; the state is unchanged meanwhile.
    void startLogin();
    // Every URL the desktop hands the application: the sign-in redirect
    // trades its code for tokens; anything else fails or is ignored.
    void handleAuthCallback(const QUrl& url);
    // Restores the session from the keyring and the stored expiry (start-up),
    // never waiting for the keyring: signed out until it answers. A sign-in or
    // sign-out meanwhile wins over the late answer. Finished once the answer is
    // applied or dropped.
    QFuture<void> loadAuthState();
    // Signs out: the three keyring items deleted (each attempted, failures
    // logged), tokens, name, e-mail and the stored expiry cleared.
    void clearAuth();
    // The sign-in panel's Retry: a failed sign-in back to signed out, nothing
    // started; any other state stays.
    void dismissSignInFailure() {
        if (std::holds_alternative<AuthState::Failed>(authState_.value))
            setAuthState(AuthState::notAuthenticated());
    }
    // The signed-in id and a fresh access token, after a refresh when one is
    // due; none while signed out, or (signing out with a toast) without a token.
    QFuture<std::optional<AuthContext>> validAuthContext();
    // Refreshes the access token when fewer than 60 s are left, or when only
    // a refresh token is held. Never fails; failures are logged.
    QFuture<void> ensureValidToken();
    // One refresh at a time: a caller arriving meanwhile shares its outcome.
    QFuture<std::expected<void, RefreshFailure>> refreshAccessToken();
    // An account call's failure: signs out (with a toast) when it says the
    // session is dead.
    void handleBridgeError(const std::string& description);
    static bool isSessionDead(const std::string& text);
    // A JSON web token's claims, unverified; none when they do not decode.
    static std::optional<JSONObject> decodeJWTClaims(const std::string& token);
    static std::string generateCodeVerifier();
    static std::string computeCodeChallenge(const std::string& verifier);

    // The account's artist profiles, each operation a task on the GUI thread
    // that has ended when its future finishes; signed out, nothing is sent or
    // changed. A failure logs, shows a toast and changes nothing.
    // Lists the profiles in the site's order with its limit (5 for one below
    // 1) and keeps the selection on a listed profile (the first, else none).
    QFuture<void> fetchArtistProfiles(backend::BackendViewModel* backend);
    // Appends the site's record and selects it; the limit is not checked.
    QFuture<void> createArtistProfile(std::string name, backend::BackendViewModel* backend);
    // Sends every field; replaces the first profile with that id.
    QFuture<void> updateArtistProfile(ArtistProfile profile, backend::BackendViewModel* backend);
    // Removes every profile with that id; a refusal never signs out.
    QFuture<void> deleteArtistProfile(ArtistProfile profile, backend::BackendViewModel* backend);
    // The screens' choice of profile (in memory only, never saved).
    void setSelectedProfileId(OptionalText profileId);

    // The earnings dashboard's figures, each fetch a task like the profiles'.
    // A failure signs out when the session is dead, logs, shows a toast and
    // keeps the figure it would have replaced. The period goes to the site as
    // given. The three summaries at once ("month"), `dashboardLoading` up
    // until all three have ended:
    QFuture<void> fetchDashboardData(backend::BackendViewModel* backend);
    QFuture<void> fetchSalesSummary(backend::BackendViewModel* backend, std::string period);
    QFuture<void> fetchEarnings(backend::BackendViewModel* backend);
    QFuture<void> fetchCatalogSummary(backend::BackendViewModel* backend);
    // The lists: replaced whole, or kept when the answer holds no "data" array.
    QFuture<void> fetchSalesHistory(backend::BackendViewModel* backend, std::string period);
    QFuture<void> fetchPayoutHistory(backend::BackendViewModel* backend);

    // The `studioTrackId` texts of the loaded catalogue, empty ones skipped.
    const std::set<std::string>& publishedStudioTrackIds() const { return publishedIds_; }
    bool isPublished(const QUuid& trackId) const {
        return publishedIds_.contains(studioTrackIdText(trackId));
    }
    // The first loaded catalogue track whose `studioTrackId` is this id's
    // upper-case text, exactly.
    std::optional<CatalogueTrack> catalogueTrackForLibraryTrack(const QUuid& trackId) const;

    // What one publish sends besides the candidate: each piece the pipeline found.
    struct PublishInputs {
        std::string keycloakId;
        std::string flacPath, m4aPath, m4aLowPath;  // the conversion's files
        std::optional<std::string> fingerprint;
        std::optional<std::string> artworkPath, albumArtworkPath;
        std::optional<std::string> lyricsLrc;          // the timed lyrics' text
        std::optional<std::string> selectedProfileId;  // the store's, when the candidate has none
        std::optional<std::string> accessToken;
    };
    // The "publish_track" parameters of `candidate`: texts only, but "request_isrc".
    static JSONObject publishParameters(const PublishCandidate& candidate,
                                        const PublishInputs& inputs);
    // The credits as a compact JSON array; none for an empty list or one JSON cannot hold.
    static std::optional<std::string> encodeCredits(const std::vector<library::Credit>& credits);
    // The creator's ISRC to attach after publishing: only when they gave one (trimmed)
    // and the site returned none.
    static std::optional<std::string> isrcNeedingFollowUp(
        const std::string& candidateISRC, const std::optional<std::string>& returnedISRC);
    // The whole number a bpm is sent as; none when it has none in 64 bits.
    static std::optional<std::string> bpmText(double bpm);

    // The publish queue. Every asynchronous operation does nothing while signed
    // out, and its future finishes when it has ended.
    //
    // A candidate from each track not already queued (same id), appended in order.
    void addCandidates(const std::vector<library::Track>& tracks);
    // Runs the pipeline on the queued candidate with this one's id, then fetches
    // the catalogue when it was published. A candidate the pipeline is already
    // working on is left alone: the site never gets the same track twice.
    QFuture<void> publishSingle(const PublishCandidate& candidate,
                                backend::BackendViewModel* backend, library::LibraryStore* library);
    // As `publishSingle`, the candidate made ready first with the duplicate check
    // skipped for good.
    QFuture<void> publishAnywaySkippingDuplicateCheck(const PublishCandidate& candidate,
                                                      backend::BackendViewModel* backend,
                                                      library::LibraryStore* library);
    // Publishes the ready, unpublished and failed candidates queued at the start,
    // one after another in queue order (each found again by id when reached), then
    // fetches the catalogue when any queued candidate is published.
    QFuture<void> publishAll(backend::BackendViewModel* backend, library::LibraryStore* library);
    // Failed candidates back to ready; nothing is started.
    void retryFailed();
    // Drops the published candidates.
    void clearCompleted();
    // Drops every candidate with this one's id.
    void removeCandidate(const PublishCandidate& candidate);

    // The published catalogue.
    //
    // One page of 50 tracks: `loaded` with the total the back end reports, or
    // `failed` with its description (nothing else changes, no sign-out). With a
    // library, each track that names a library track by `studioTrackId` is
    // marked `alreadyExists` in `importStates`.
    QFuture<void> fetchCatalogue(backend::BackendViewModel* backend,
                                 library::LibraryStore* library);
    // The fields where the library track and its published copy differ, in a
    // fixed order; both sides trimmed, empty counting as absent.
    static std::vector<MetadataDiff> computeDiffs(const library::Track& localTrack,
                                                  const CatalogueTrack& catalogueTrack);
    // What an edit of `track` sends: every field the site lets a creator change.
    static backend::PublishedTrackUpdate catalogueUpdate(const CatalogueTrack& track,
                                                         const AuthContext& auth);
    // Sends the edited metadata; on success the held entry with the same
    // `trackId` becomes `track`.
    QFuture<void> updateCatalogueTrack(const CatalogueTrack& track,
                                       backend::BackendViewModel* backend);
    // Takes the track down on the site and out of the held catalogue.
    QFuture<void> unpublishCatalogueTrack(const CatalogueTrack& track,
                                          backend::BackendViewModel* backend);

    // Catalogue import and metadata sync.
    //
    // Brings the published track into the library: its audio fetched (http or
    // https only, no credentials), imported into the audio folder by the back
    // end, its artwork saved, a library track added; `importStates` follows each
    // step. A track already in the library, importing or imported is skipped.
    QFuture<void> importCatalogueTrack(const CatalogueTrack& track,
                                       backend::BackendViewModel* backend,
                                       library::LibraryStore* library);
    // Seconds a download may stand still before it ends as failed.
    static constexpr double kDownloadStall = 60;
    // The audio file's stated length in seconds; 0 when it does not open or states none.
    static double getAudioDuration(const QString& path);
    // The pull: the catalogue's title, artist, genre, lyrics, key and bpm written into the
    // library track with this id (album, mood and the rest kept), which is then
    // marked `alreadyExists` without differences; nothing without such a track.
    void updateLocalMetadataFromCatalogue(const CatalogueTrack& catalogueTrack,
                                          const QUuid& localTrackId,
                                          library::LibraryStore* library);
    // The published copy with the library track's metadata over it: what a push sends.
    static CatalogueTrack withLocalMetadata(const library::Track& localTrack,
                                            const CatalogueTrack& catalogueTrack);
    // Sends `withLocalMetadata` as an edit (`updateCatalogueTrack`, its log line and
    // toast on failure); `importStates` is left alone.
    QFuture<void> pushLocalMetadataToServer(const library::Track& localTrack,
                                            const CatalogueTrack& catalogueTrack,
                                            backend::BackendViewModel* backend);
    // A bpm text the site sent: the whole text one finite number in the C
    // locale's syntax, nothing trimmed; else none.
    static std::optional<double> readBpm(const std::string& text);

    // Site reachability: checks "/api/health" at once and then every 60 s;
    // a second call restarts the rhythm, so there is only ever one timer.
    void startHealthCheckTimer();
    // The Publisher tab going off screen: no more checks until started again.
    void stopHealthCheckTimer();
    bool hasHealthCheckTimer() const { return healthTimer_.has_value(); }
    // The site's health address: the site's base + "/api/health".
    QUrl healthCheckURL() const;

    // Tests: a loaded catalogue, and import states as given.
    void setCatalogueForTesting(std::vector<CatalogueTrack> tracks);
    void setImportStatesForTesting(ImportStates states) {
        assign(importStates_, std::move(states), &PublisherStore::importStatesChanged);
    }
    // Tests: the session's private parts, to check without reading secrets out loud.
    bool hasPendingLoginForTesting() const { return pendingCodeVerifier_.has_value(); }
    const std::optional<std::string>& accessTokenForTesting() const { return accessToken_; }
    const std::optional<std::string>& refreshTokenForTesting() const { return refreshToken_; }
    const std::optional<double>& tokenExpiryForTesting() const { return tokenExpiry_; }
    void setTokenExpiryForTesting(std::optional<double> secondsSince1970) {
        tokenExpiry_ = secondsSince1970;
    }
    // Tests: signed in with this pair (held in memory only).
    void signInForTesting(AuthContext context);
    // Tests: signed out, or a sign-in that failed.
    void setAuthStateForTesting(AuthState state);
    // Tests: the account's name and e-mail address.
    void setAccountForTesting(OptionalText name, OptionalText email);
    // Tests: the queue as given, and one run of the publish pipeline on the candidate at
    // `index` alone; finished when the run has ended.
    void setCandidatesForTesting(std::vector<PublishCandidate> candidates);
    void setSelectedProfileForTesting(OptionalText profileId);
    QFuture<void> publishTrackForTesting(std::size_t index, std::string keycloakId,
                                         backend::BackendViewModel* backend,
                                         library::LibraryStore* library);

  signals:
    void authStateChanged();
    void accountNameChanged();
    void accountEmailChanged();
    void candidatesChanged();
    void isPublishingChanged();
    void currentPublishingTrackNameChanged();
    void currentPublishingStepChanged();
    void catalogueChanged();
    void catalogueStateChanged();
    void artistProfilesChanged();
    void maxArtistsChanged();
    void selectedProfileIdChanged();
    void profilesLoadedChanged();
    void importStatesChanged();
    void salesSummaryChanged();
    void earningsSummaryChanged();
    void catalogSummaryChanged();
    void salesTransactionsChanged();
    void payoutHistoryChanged();
    void dashboardLoadingChanged();
    void serverReachableChanged();

  private:
    // Assigns and announces only a real change.
    template <class T>
    void assign(T& field, T value, void (PublisherStore::*changed)()) {
        if (field == value) return;
        field = std::move(value);
        emit(this->*changed)();
    }
    void setCatalogue(std::vector<CatalogueTrack> tracks);
    void setCatalogueState(CatalogueLoadState s);
    void setAuthState(AuthState s);
    void applyStoredSession(foundation::KeychainRead access, foundation::KeychainRead refresh,
                            foundation::KeychainRead id);
    void armHealthTick();
    void checkServerHealth();
    // One POST of a form to the token endpoint.
    struct TokenReply {
        std::optional<std::string> transportError;  // the reply's own description
        int status = 0;                             // 0: not an HTTP answer
        QByteArray body;
    };
    QFuture<TokenReply> postTokenForm(const std::vector<std::pair<std::string, std::string>>& form);
    foundation::MainTask exchangeCodeForToken(std::string code, std::string verifier);
    // The publish pipeline for the queued candidate at `index`: convert, fingerprint,
    // duplicate check, publish, ISRC follow-up; never fails to its caller. Every status
    // goes to the queued candidate with the copy's id, none when it left the queue.
    foundation::MainTask publishTrack(std::size_t index, std::string keycloakId,
                                      QPointer<backend::BackendViewModel> backend,
                                      QPointer<library::LibraryStore> library,
                                      std::shared_ptr<QPromise<void>> done);
    void setCandidateStatus(const QUuid& id, PublishStatus status);
    // The pipeline for the queued candidate at `index`; finished when it has ended.
    QFuture<void> runPipeline(std::size_t index, std::string keycloakId,
                              backend::BackendViewModel* backend, library::LibraryStore* library);
    foundation::MainTask runPublishSingle(QUuid id, bool skipDuplicateCheck,
                                          QPointer<backend::BackendViewModel> backend,
                                          QPointer<library::LibraryStore> library,
                                          std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runPublishAll(QPointer<backend::BackendViewModel> backend,
                                       QPointer<library::LibraryStore> library,
                                       std::shared_ptr<QPromise<void>> done);
    void beginPublishing();
    void endPublishing();
    std::optional<std::size_t> candidateIndex(const QUuid& id) const;
    bool anyCandidatePublished() const;
    // One GET, the body taken whole: a transport failure's description, else the
    // status (0: not an HTTP answer) and, for 200, the body.
    struct Download {
        std::optional<std::string> transportError;
        int status = 0;
        QByteArray body;
    };
    QFuture<Download> download(const QUrl& url);
    void setImportState(const std::string& trackId, CatalogueImportState state);
    foundation::MainTask runImport(CatalogueTrack track,
                                   QPointer<backend::BackendViewModel> backend,
                                   QPointer<library::LibraryStore> library,
                                   std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runFetch(QPointer<backend::BackendViewModel> backend,
                                  QPointer<library::LibraryStore> library, bool matchLibrary,
                                  std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runUpdate(CatalogueTrack track,
                                   QPointer<backend::BackendViewModel> backend,
                                   std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runUnpublish(CatalogueTrack track,
                                      QPointer<backend::BackendViewModel> backend,
                                      std::shared_ptr<QPromise<void>> done);
    void setPublishingStep(std::string step);
    foundation::MainTask runRefresh(std::shared_ptr<QPromise<std::expected<void, RefreshFailure>>> p);
    foundation::MainTask runEnsureValidToken(std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runValidAuthContext(
        std::shared_ptr<QPromise<std::optional<AuthContext>>> answer);
    void failSignIn(std::string message);
    void updateAccountInfo();
    void setAccount(OptionalText name, OptionalText email);
    void storeExpiry(double expiresIn);
    double now() const;

    // What every task of the store starts with and ends by (src/store_task.hpp).
    struct Finish;
    static std::shared_ptr<QPromise<void>> startedPromise();
    // The artist profiles' and the dashboard's tasks.
    enum class Figure { salesSummary, earnings, catalogSummary, salesHistory, payoutHistory };
    void reportAccountFailure(const std::string& description, const char* logText,
                              const char* toastText, bool signOutWhenDead);
    foundation::MainTask listProfilesTask(QPointer<backend::BackendViewModel> backend,
                                          std::shared_ptr<QPromise<void>> done);
    foundation::MainTask createProfileTask(std::string name,
                                           QPointer<backend::BackendViewModel> backend,
                                           std::shared_ptr<QPromise<void>> done);
    foundation::MainTask updateProfileTask(ArtistProfile profile,
                                           QPointer<backend::BackendViewModel> backend,
                                           std::shared_ptr<QPromise<void>> done);
    foundation::MainTask deleteProfileTask(ArtistProfile profile,
                                           QPointer<backend::BackendViewModel> backend,
                                           std::shared_ptr<QPromise<void>> done);
    foundation::MainTask dashboardTask(QFuture<void> sales, QFuture<void> earnings,
                                       QFuture<void> catalogue,
                                       std::shared_ptr<QPromise<void>> done);
    foundation::MainTask figureTask(Figure figure, std::string period,
                                    QPointer<backend::BackendViewModel> backend,
                                    std::shared_ptr<QPromise<void>> done);

    PublisherConfig config_;
    foundation::Scheduler* scheduler_;
    QNetworkAccessManager* network_;

    AuthState authState_ = AuthState::notAuthenticated();
    // Bumped by every sign-in and sign-out, so a stored session read before
    // one of them is not restored over it.
    std::uint64_t sessionEpoch_ = 0;
    OptionalText accountName_;
    OptionalText accountEmail_;
    std::vector<PublishCandidate> candidates_;
    bool isPublishing_ = false;
    OptionalText currentPublishingTrackName_;
    OptionalText currentPublishingStep_;
    std::vector<CatalogueTrack> catalogueTracks_;
    CatalogueLoadState catalogueState_;
    std::vector<ArtistProfile> artistProfiles_;
    qint64 maxArtists_ = 5;
    OptionalText selectedProfileId_;
    bool profilesLoaded_ = false;
    ImportStates importStates_;
    OptionalSalesSummary salesSummary_;
    OptionalEarningsSummary earningsSummary_;
    OptionalCatalogSummary catalogSummary_;
    std::vector<SaleTransaction> salesTransactions_;
    std::vector<PayoutRecord> payoutHistory_;
    bool dashboardLoading_ = false;
    bool serverReachable_ = true;

    std::set<std::string> publishedIds_;
    std::optional<std::string> accessToken_;
    std::optional<std::string> refreshToken_;
    std::optional<double> tokenExpiry_;  // seconds since 1970
    std::optional<std::string> pendingCodeVerifier_;
    std::optional<std::string> pendingState_;
    std::optional<QFuture<std::expected<void, RefreshFailure>>> refreshInFlight_;
    std::optional<foundation::TimerId> healthTimer_;

    int runningPublishes_ = 0;  // single and publish-all runs under way

};

}  // namespace velkor::publisher
