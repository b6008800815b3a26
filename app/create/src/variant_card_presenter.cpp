/*
 * Drives one variant card: title editing, playback, the keep mark, copying an error and exporting
 * the audio. The card is named by a variant id, and the variant and its staging track are looked
 * up afresh on use, so edits made elsewhere are seen. Replacing the model, id, player or session
 * store must go through watchStores(), which rebuilds the connections and updates the derived
 * flags. Export runs as a coroutine that may outlive the presenter, and its outcome is reported
 * through finishExport().
 */
#include "velkor/create/variant_card_presenter.hpp"

#include <QDir>
#include <QUrl>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/create/variant_card_rules.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::create {

VariantCardPresenter::VariantCardPresenter(QObject* parent) : VariantCardPresenter(Stores{}, parent) {}

// watchStores() also runs its first refresh here, so the remembered flags match the given stores
// from the start.
VariantCardPresenter::VariantCardPresenter(Stores stores, QObject* parent)
    : QObject(parent), stores_(std::move(stores)) {
    watchStores();
}

VariantCardPresenter::~VariantCardPresenter() = default;

void VariantCardPresenter::setVariants(VariantListModel* model) {
    if (variants_ == model) return;
    variants_ = model;
    watchStores();
    emit storesChanged();
}

// The id decides which variant and track the flags refer to, so they are recomputed before
// storesChanged goes out.
void VariantCardPresenter::setVariantId(const QString& id) {
    if (variantId_ == id) return;
    variantId_ = id;
    watchStores();
    emit storesChanged();
}

// Unlike the single setters, this does not compare first, so it signals on each call.
void VariantCardPresenter::setStores(Stores stores) {
    stores_ = std::move(stores);
    watchStores();
    emit storesChanged();
}

void VariantCardPresenter::setPlayer(player::AudioPlayer* player) {
    if (stores_.player == player) return;
    stores_.player = player;
    watchStores();
    emit storesChanged();
}

QObject* VariantCardPresenter::sessionsObject() const { return stores_.sessions; }

// An object of another type casts to null, which clears the store just as passing null does.
void VariantCardPresenter::setSessionsObject(QObject* store) {
    auto* sessions = qobject_cast<generation::SessionStore*>(store);
    if (stores_.sessions == sessions) return;
    stores_.sessions = sessions;
    watchStores();
    emit storesChanged();
}

QObject* VariantCardPresenter::backendObject() const { return stores_.backend; }

// The backend is used for exporting and feeds none of the watched flags, so the connections need
// no rebuild.
void VariantCardPresenter::setBackendObject(QObject* bridge) {
    auto* b = qobject_cast<backend::BackendViewModel*>(bridge);
    if (stores_.backend == b) return;
    stores_.backend = b;
    emit storesChanged();
}

// Old connections go first; otherwise repeated calls would stack up and run refresh several times
// per signal. Absent stores are skipped.
void VariantCardPresenter::watchStores() {
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    // The derived flags are signalled only when they move.
    const auto refresh = [this] {
        const bool playing = isCurrentlyPlaying();
        if (playing != lastPlaying_) {
            lastPlaying_ = playing;
            emit playingChanged();
        }
        // One signal covers both values, because the keep mark and its tooltip both depend on
        // whether a track exists.
        const bool track = hasStagingTrack();
        const bool kept = keep();
        if (track != lastHasTrack_ || kept != lastKeep_) {
            lastHasTrack_ = track;
            lastKeep_ = kept;
            emit keepChanged();
        }
    };
    if (auto* p = stores_.player) {
        watches_.push_back(connect(p, &player::AudioPlayer::isPlayingChanged, this, refresh));
        watches_.push_back(connect(p, &player::AudioPlayer::currentURLChanged, this, refresh));
    }
    if (auto* s = stores_.sessions)
        watches_.push_back(
            connect(s, &generation::SessionStore::currentSessionChanged, this, refresh));
    if (auto* v = variants_.data())
        watches_.push_back(connect(v, &VariantListModel::changed, this, refresh));
    // A new store may already change a flag without sending a signal of its own, so the flags are
    // checked once right away.
    refresh();
}

// Returns a copy, or nothing when there is no model or no row with this id. Changing the copy has
// no effect on the model; setTitle shows the way to write.
std::optional<generation::params::Variant> VariantCardPresenter::variant() const {
    if (!variants_) return std::nullopt;
    const auto row = variants_->rowOf(variantId_.toStdString());
    if (!row) return std::nullopt;
    return variants_->at(*row);
}

// This is a copy as well, so a change must be handed back through updateStagingTrack(). A result
// also means that the session store is set, which is why callers use that pointer without a
// further check.
std::optional<generation::params::StagingTrack> VariantCardPresenter::stagingTrack() const {
    if (!stores_.sessions) return std::nullopt;
    return stagingTrackFor(stores_.sessions->currentSession(), variantId_.toStdString());
}

QString VariantCardPresenter::shareTooltip() const {
    return create::shareTooltip(cloudSiteAddress());
}

void VariantCardPresenter::startEditingTitle() {
    if (isEditingTitle_) return;
    isEditingTitle_ = true;
    emit isEditingTitleChanged();
}

// Writes to the variant in the list alone; the staging track follows in finishEditingTitle().
void VariantCardPresenter::setTitle(const QString& title) {
    if (!variants_) return;
    const auto row = variants_->rowOf(variantId_.toStdString());
    if (!row) return;
    variants_->update(*row, [&](generation::params::Variant& v) { v.title = title.toStdString(); });
}

// Editing ends even when there is nothing to save. The title is then copied from the variant to
// its staging track, so the session has the name shown on the card. Without a track the copy is
// skipped.
void VariantCardPresenter::finishEditingTitle() {
    if (isEditingTitle_) {
        isEditingTitle_ = false;
        emit isEditingTitleChanged();
    }
    const auto shown = variant();
    auto track = stagingTrack();
    if (!shown || !track) return;
    track->title = shown->title;
    stores_.sessions->updateStagingTrack(*track);
}

// Returns true just when the variant has failed and its message went to the clipboard.
bool VariantCardPresenter::copyError() const {
    const auto shown = variant();
    if (!shown) return false;
    const auto* failed =
        std::get_if<generation::params::VariantStatus::failed>(&shown->status.value);
    if (!failed) return false;
    copyPlainText(QString::fromStdString(failed->message));
    return true;
}

// Playing is judged by file, not by variant: the path of the player's URL must equal the variant's
// audio path exactly. A paused player counts as not playing.
bool VariantCardPresenter::isCurrentlyPlaying() const {
    const auto shown = variant();
    auto* player = stores_.player;
    if (!shown || !shown->audioPath || !player || !player->isPlaying() || !player->currentURL())
        return false;
    return player->currentURL()->toLocalFile().toStdString() == *shown->audioPath;
}

// Pauses if this variant is playing; otherwise loads its file and starts it, replacing what the
// player had. A variant without audio does nothing.
void VariantCardPresenter::togglePlay() {
    const auto shown = variant();
    auto* player = stores_.player;
    if (!shown || !shown->audioPath || !player) return;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(*shown->audioPath));
    if (isCurrentlyPlaying()) {
        player->pause();
        return;
    }
    player->load(url);
    // A file that did not open leaves nothing loaded: the player then names nothing.
    if (!player->currentURL()) return;
    // Title and duration are set after loading succeeds and before playback starts, so the player
    // has them when it begins.
    player::NowPlayingInfo info;
    info.title = QString::fromStdString(shown->title);
    info.duration = shown->duration;
    player->setNowPlaying(info);
    player->play();
}

void VariantCardPresenter::stop() {
    if (stores_.player) stores_.player->stop();
}

// Without a staging track the mark reads as true, while setKeep() has nothing to change and
// returns.
bool VariantCardPresenter::keep() const {
    const auto track = stagingTrack();
    return track ? track->isMarkedForKeep : true;
}

void VariantCardPresenter::setKeep(bool keep) {
    auto track = stagingTrack();
    if (!track) return;
    track->isMarkedForKeep = keep;
    stores_.sessions->updateStagingTrack(*track);
}

QString VariantCardPresenter::keepTooltip() const {
    return create::keepTooltip(hasStagingTrack());
}

// Works out the output path and starts the export without waiting for it. The scheduler and file
// store given to the presenter take precedence over the application-wide ones.
void VariantCardPresenter::exportVariant(const QString& format) {
    const auto shown = variant();
    if (!shown) return;
    if (!shown->audioPath) {
        // The stored path is passed back unchanged, as no export was tried; a failed export clears
        // it instead.
        finishExport(QStringLiteral("No audio available to export"), exportedFilePath_);
        return;
    }
    auto& clock = stores_.scheduler ? *stores_.scheduler : foundation::app_scheduler();
    const QString name = exportFileName(QString::fromStdString(shown->title), variantId_,
                                        clock.wallSeconds(), format);
    const QString folder =
        (stores_.files ? *stores_.files : library::FileStore::shared()).baseDirectory();
    const QString output = QDir(folder).filePath(name);
    // The task gets a QPointer rather than this, so it can tell whether the presenter still exists
    // when the backend answers.
    runExport(QPointer<VariantCardPresenter>(this), QString::fromStdString(*shown->audioPath),
              output, format);
}

// The strings are taken by value so that they live in the coroutine while it is suspended. The
// caller passes a live presenter, which is used without a check up to the co_await.
foundation::MainTask VariantCardPresenter::runExport(QPointer<VariantCardPresenter> self,
                                                     QString audioPath, QString outputPath,
                                                     QString format) {
    // Read before the wait, so the message names the variant exported even if the card has moved
    // to another one meanwhile.
    const QString label =
        self->variant() ? QString::fromStdString(self->variant()->displayLabel) : QString();
    backend::BackendViewModel* bridge = self->stores_.backend;
    // Starts out as a "not running" error, so a missing backend takes the same failure path as a
    // failed call.
    std::expected<std::string, backend::BackendError> written =
        std::unexpected(backend::BackendError(backend::RPCClientError::notRunning()));
    if (bridge) {
        backend::ExportTrackRequest request;
        request.filePath = audioPath.toStdString();
        request.outputPath = outputPath.toStdString();
        request.format = format.toLower().toStdString();
        written = co_await bridge->exportTrack(request);
    }
    // The presenter may have been destroyed during the wait, and must not be touched before this
    // test.
    if (!self) co_return;
    if (written) {
        // The path reported by the backend is kept, not the one requested.
        const QString path = QString::fromStdString(*written);
        self->finishExport(exportSuccessMessage(label, format), path);
        foundation::AppLog::info("Export complete: " + *written);
        co_return;
    }
    self->finishExport(
        exportFailureMessage(QString::fromStdString(written.error().description())), std::nullopt);
    foundation::AppLog::error("Export error: " + written.error().description());
}

// All three fields are set before the signal, so a listener reads a matching message and path.
void VariantCardPresenter::finishExport(const QString& message, std::optional<QString> path) {
    exportAlertMessage_ = message;
    exportedFilePath_ = std::move(path);
    showExportAlert_ = true;
    emit exportAlertChanged();
}

// With no exported file this just closes the alert.
void VariantCardPresenter::showExportedFile() {
    if (exportedFilePath_)
        foundation::FileReveal::reveal(exportedFilePath_->toStdString(), stores_.reveal);
    dismissExportAlert();
}

// The message and path stay stored after closing; just the visible flag changes.
void VariantCardPresenter::dismissExportAlert() {
    if (!showExportAlert_) return;
    showExportAlert_ = false;
    emit exportAlertChanged();
}

}  // namespace velkor::create
