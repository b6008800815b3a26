/*
 * Gives a catalogue row its texts, symbols and actions. The presenter keeps no copy of the track:
 * its getters look the track up when called and answer with empty values if there is none, while
 * streaming, certificate and provenance display live in a separate row state. Clicks go on to the
 * catalogue presenter, apart from the preview and the provenance certificate, which are started
 * here as coroutines. Those hold the row state by QPointer, as it may go before they end.
 */
#include "velkor/publisher/catalogue/catalogue_row.hpp"


#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <limits>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/catalogue/catalogue_detail.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/publisher/catalogue/catalogue_preview.hpp"

namespace velkor::publisher::catalogue {

namespace {

QString rowText(const std::string& s) { return QString::fromStdString(s); }

// One certificate fetch: its end is stored in the track's state, also when
// the row has gone meanwhile; the last to end wins.
foundation::MainTask rowFetchProvenance(QPointer<backend::BackendViewModel> backend,
                                        std::string trackId, QPointer<CatalogueRowState> state) {
    // Starts out as the "not running" error, so a missing backend takes the same path as a failed
    // call.
    std::expected<std::optional<backend::ProvenanceCertificate>, backend::BackendError> got =
        std::unexpected(backend::BackendError(backend::RPCClientError::notRunning()));
    if (backend) got = co_await backend->fetchProvenance(trackId);
    if (!got) foundation::AppLog::error("Failed to fetch provenance: " + got.error().description());
    // The state may have been destroyed during the await.
    if (!state) co_return;
    // The certificate is stored before the loading flag drops, so whoever reacts to the flag finds
    // it in place. After a failure only the flag changes.
    if (got) state->setCertificate(*got);
    state->setIsLoadingCert(false);
}

}  // namespace

// Turns an import state into what the button shows and what a click does. The action is part of
// the face, so clickImport needs no rules of its own.
CatalogueImportFace catalogueImportFace(const std::optional<CatalogueImportState>& state,
                                        const QString& title) {
    using Step = CatalogueImportState::Step;
    // A track without an entry in the store is treated like a default state.
    const CatalogueImportState s = state.value_or(CatalogueImportState{});
    // Failed and AlreadyExists are handled first because std::get<Step> below throws if the
    // variant holds anything else.
    if (const auto* failed = std::get_if<CatalogueImportState::Failed>(&s.value))
        return {"exclamationmark.circle.fill", "red",
                "Import failed: " + rowText(failed->message) + ". Click to retry.",
                "Retry import of " + title, true, CatalogueImportAction::import, std::nullopt};
    if (const auto* exists = std::get_if<CatalogueImportState::AlreadyExists>(&s.value)) {
        // Only differing metadata makes the button active for a track already in the library. This
        // is also the one face that carries a local track id.
        if (exists->metadataDiffers)
            return {"arrow.triangle.2.circlepath", "orange", "Update local metadata from server",
                    "Update " + title + " metadata from server", true,
                    CatalogueImportAction::updateMetadata, exists->localTrackId};
        return {"checkmark.circle", "secondary", "Already in library", title + " already in library",
                false, CatalogueImportAction::none, std::nullopt};
    }
    switch (std::get<Step>(s.value)) {
    case Step::idle:
        return {"arrow.down.circle", "default", "Import to Library", "Import " + title + " to library",
                true, CatalogueImportAction::import, std::nullopt};
    // The three running steps share one face, with no symbol and no action, so a click during an
    // import does nothing.
    case Step::downloading:
    case Step::converting:
    case Step::importing:
        return {"", "default", "Importing...", "Importing " + title, false,
                CatalogueImportAction::none, std::nullopt};
    case Step::completed:
        return {"checkmark.circle.fill", "green", "Imported to library", title + " imported", false,
                CatalogueImportAction::none, std::nullopt};
    }
    // Reached only by a step value that the switch does not name.
    return {};
}

// Zero and negative lengths show nothing. NaN and infinity are passed on, so catalogueDurationText
// decides how those look.
QString catalogueRowDurationText(double seconds) {
    if (std::isfinite(seconds) && seconds <= 0) return {};
    return catalogueDurationText(seconds);
}

// Keeps the first 24 characters, so a hash of 64 characters becomes a text of 27 with the dots.
QString provenanceShortHash(const QString& hash) { return hash.left(24) + QStringLiteral("..."); }

void ProvenanceActions::copyHash(const QString& hash) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(hash);
}

// An address that openablePageLink turns down opens nothing.
void ProvenanceActions::verifyOnline(const QString& address) const {
    if (const auto url = openablePageLink(address)) foundation::openUrl(*url);
}

CatalogueRowPresenter::CatalogueRowPresenter(QObject* parent) : CatalogueTrackRow(parent) {}

// Beside the shared sources, the store's import states.
void CatalogueRowPresenter::followMore(std::vector<QMetaObject::Connection>& watches) {
    if (PublisherStore* store = catalogue_ ? catalogue_->store() : nullptr)
        watches.push_back(
            connect(store, &PublisherStore::importStatesChanged, this, [this] { emit changed(); }));
}

// Like the other getters that read the track, this looks it up on each call and holds no pointer
// to it, so a replaced track list leaves nothing stale in the row.
QString CatalogueRowPresenter::title() const {
    const CatalogueTrack* t = track();
    return t ? rowText(t->title) : QString();
}

QString CatalogueRowPresenter::artworkUrl() const {
    const CatalogueTrack* t = track();
    return t ? rowText(t->artworkUrl) : QString();
}

QString CatalogueRowPresenter::thumbUrl() const {
    const CatalogueTrack* t = track();
    return t ? rowText(t->artworkThumbUrl) : QString();
}

bool CatalogueRowPresenter::hasPreview() const {
    const CatalogueTrack* t = track();
    return t && !t->audioUrl.empty();
}

// Empty while the preview downloads; previewAccessibleName says "Loading" for that time.
QString CatalogueRowPresenter::previewSymbol() const {
    if (isStreaming()) return {};
    return isPlayingThis() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString CatalogueRowPresenter::previewColour() const {
    return isPlayingThis() ? QStringLiteral("orange") : QStringLiteral("blue");
}

QString CatalogueRowPresenter::previewHelp() const {
    return isPlayingThis() ? QStringLiteral("Pause") : QStringLiteral("Play preview");
}

QString CatalogueRowPresenter::previewAccessibleName() const {
    if (isStreaming()) return "Loading " + title();
    return (isPlayingThis() ? "Pause " : "Play ") + title();
}

// Shows the profile's name where there is one and falls back to the artist written in the track.
QString CatalogueRowPresenter::profileText() const {
    const CatalogueTrack* t = track();
    if (!t) return {};
    // profileIsName has just found a name that is not empty, so the optional can be dereferenced.
    if (profileIsName()) return rowText(*catalogue_->profileNameOf(*t));
    return rowText(t->artist);
}

bool CatalogueRowPresenter::profileIsName() const {
    const CatalogueTrack* t = track();
    if (!t) return false;
    // catalogue_ is used without a test of its own, which relies on track() being null when there
    // is no catalogue.
    const auto name = catalogue_->profileNameOf(*t);
    return name && !name->empty();
}

QString CatalogueRowPresenter::genre() const {
    const CatalogueTrack* t = track();
    return t ? rowText(t->genre) : QString();
}

QString CatalogueRowPresenter::bpm() const {
    const CatalogueTrack* t = track();
    return t ? rowText(t->bpm) : QString();
}

QString CatalogueRowPresenter::musicalKey() const {
    const CatalogueTrack* t = track();
    return t ? rowText(t->musicalKey) : QString();
}

QString CatalogueRowPresenter::durationText() const {
    const CatalogueTrack* t = track();
    return t ? catalogueRowDurationText(t->duration) : QString();
}

QString CatalogueRowPresenter::playCountText() const {
    const CatalogueTrack* t = track();
    return t ? QString::number(t->playCount) : QString();
}

QString CatalogueRowPresenter::dateText() const {
    const CatalogueTrack* t = track();
    // A track without a publishing date gets an empty text.
    if (!t || !t->publishedAt) return {};
    return foundation::dateText(*t->publishedAt, foundation::DateStyle::medium,
                                foundation::TimeStyle::omitted, catalogue_->clock().locale);
}

// Looks up by trackId_ rather than through track(). No catalogue, no store and no entry all give
// nullopt, which catalogueImportFace accepts.
std::optional<CatalogueImportState> CatalogueRowPresenter::importState() const {
    if (!catalogue_ || !catalogue_->store()) return std::nullopt;
    const ImportStates& states = catalogue_->store()->importStates();
    const auto it = states.find(trackId_.toStdString());
    if (it == states.end()) return std::nullopt;
    return it->second;
}

QString CatalogueRowPresenter::openOnText() const { return "Open on " + foundation::publishingHost(); }

void CatalogueRowPresenter::setShowProvenance(bool shown) {
    if (state_) state_->setShowProvenance(shown);
}

std::optional<backend::ProvenanceCertificate> CatalogueRowPresenter::certificate() const {
    return state_ ? state_->certificate() : std::nullopt;
}

// An invalid QVariant means that there is no certificate yet.
QVariant CatalogueRowPresenter::certificateValue() const {
    const auto c = certificate();
    if (!c) return {};
    return QVariant::fromValue(ProvenanceCertificateView{*c});
}

foundation::MainTask CatalogueRowPresenter::togglePlaybackTask() {
    const CatalogueTrack* t = track();
    // The streaming test keeps a second click from starting another download to the same file.
    if (!t || t->audioUrl.empty() || isStreaming()) return {};
    // The track is copied into the coroutine, so the pointer need not stay valid during the
    // download.
    return toggleCataloguePlayback(*t, player_, state_, "CatalogueRow");
}

void CatalogueRowPresenter::clickImport() {
    if (!catalogue_) return;
    // The face is worked out anew at the click, so the action follows the import state of this
    // moment.
    const CatalogueImportFace face = importFace();
    if (face.action == CatalogueImportAction::import)
        catalogue_->importTrack(trackId_);
    else if (face.action == CatalogueImportAction::updateMetadata && face.localTrackId)
        catalogue_->updateLocalMetadata(trackId_, *face.localTrackId);
}

void CatalogueRowPresenter::edit() {
    if (catalogue_) catalogue_->editTrack(trackId_);
}

void CatalogueRowPresenter::openOnSite() {
    if (catalogue_) catalogue_->openPageLink(trackId_);
}

void CatalogueRowPresenter::copyLink() {
    if (catalogue_) catalogue_->copyPageLink(trackId_);
}

void CatalogueRowPresenter::unpublish() {
    if (catalogue_) catalogue_->requestUnpublish(trackId_);
}

// Opens the provenance display first and fills it afterwards. A certificate already held is shown
// without a new fetch; a failed fetch stores none, so a later opening asks again.
void CatalogueRowPresenter::openProvenance() {
    const CatalogueTrack* t = track();
    if (!state_ || !t) return;
    state_->setShowProvenance(true);
    if (state_->hasCertificate()) return;
    // Set before the fetch starts, because rowFetchProvenance clears the flag when it ends.
    state_->setIsLoadingCert(true);
    rowFetchProvenance(catalogue_->backend(), t->trackId, state_);
}

}  // namespace velkor::publisher::catalogue
