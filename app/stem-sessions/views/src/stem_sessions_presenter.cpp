/*
 * Runs the stem sessions tab: which session is selected, what the engine has loaded, and the
 * actions that create, rename, delete, fill, bounce and export sessions. Store changes arrive in
 * sessionsChanged, which syncs the list, refreshes the selected document and gives the engine as
 * little work as the change needs. The shown_ flag gates engine loading, error toasts and the
 * pausing between engine and player, and setShown catches up on what was put off. File choosers,
 * bounces and library copies finish later, so their callbacks hold the presenter weakly and check
 * it again. Outcomes reach the user as toasts.
 */
#include "velkor/stem_sessions/views/stem_sessions_presenter.hpp"

#include <QDateTime>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/continue_on.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/stem_sessions/store/stem_session_library_export.hpp"

#include "velkor/foundation/id_text.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"
#include "velkor/stem_sessions/run/stem_split_launcher.hpp"

namespace velkor::stem_sessions::views {

namespace {

std::optional<QUuid> parsedSessionID(const QString& text) {
    // QUuid yields a null id for text it cannot parse, so empty, malformed and all-zero text all
    // come back as no id.
    const QUuid id(text);
    if (id.isNull()) return std::nullopt;
    return id;
}

QString optionalIDText(const std::optional<QUuid>& id) {
    return id ? foundation::idText(*id) : QString();
}

QString stemCountWords(std::size_t n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" stem") : QStringLiteral(" stems"));
}

}  // namespace

QString CompletedBounce::message() const {
    // No session id means there is no bounce to offer, and the empty text says so.
    if (!sessionID) return {};
    return QStringLiteral("Saved ") + QFileInfo(url.toLocalFile()).fileName() +
           QStringLiteral(". Add a copy to your Library with the session's full provenance?");
}

StemSessionsPresenter::StemSessionsPresenter(QObject* parent)
    : StemSessionsPresenter(std::make_unique<engine::StemEngine>(), nullptr, {}, parent) {}

StemSessionsPresenter::StemSessionsPresenter(std::unique_ptr<engine::StemEngine> engine,
                                             foundation::ToastManager* toasts,
                                             std::function<QString()> splitOutputRoot,
                                             QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      toasts_(toasts),
      splitOutputRoot_(std::move(splitOutputRoot)) {
    // Connected once here because the engine is owned for the presenter's whole life, whereas the
    // player's link is remade in setPlayer.
    connect(engine_.get(), &engine::StemEngine::isPlayingChanged, this,
            &StemSessionsPresenter::enginePlayingChanged);
}

StemSessionsPresenter::~StemSessionsPresenter() {
    // The hook holds the engine weakly; withdrawing it keeps the coordinator tidy.
    if (shown_ && coordinator_) coordinator_->stemTransportToggle = nullptr;
}

foundation::ToastManager& StemSessionsPresenter::toasts() const {
    return toasts_ ? *toasts_ : foundation::ToastManager::shared();
}

// ---------------------------------------------------------------- stores

void StemSessionsPresenter::setStore(store::StemSessionStore* store) {
    if (store == store_) return;
    for (const auto& c : storeLinks_)
        disconnect(c);
    storeLinks_.clear();
    store_ = store;
    if (store_) {
        storeLinks_.push_back(connect(store_, &store::StemSessionStore::sessionsChanged, this,
                                      &StemSessionsPresenter::sessionsChanged));
        storeLinks_.push_back(connect(store_, &store::StemSessionStore::lastErrorChanged, this,
                                      &StemSessionsPresenter::storeErrorChanged));
    }
    // With no store an empty list is synced, which removes the rows of the previous one.
    list_.sync(store_ ? store_->sessions() : std::vector<store::StemSessionDocument>{});
    // hadSessions_ holds the last announced answer, so the signal goes out when the list turns
    // from empty to filled or back, not for each session added.
    if (hadSessions_ != hasSessions()) {
        hadSessions_ = hasSessions();
        emit hasSessionsChanged();
    }
    noteSelectedPresence();
    emit storesChanged();
}

void StemSessionsPresenter::setCoordinator(handoff::StudioCoordinator* coordinator) {
    if (coordinator == coordinator_) return;
    for (const auto& c : coordinatorLinks_)
        disconnect(c);
    coordinatorLinks_.clear();
    coordinator_ = coordinator;
    if (coordinator_)
        coordinatorLinks_.push_back(
            connect(coordinator_, &handoff::StudioCoordinator::pendingStemSessionIDChanged, this,
                    [this] {
                        // While hidden, the request stays with the coordinator and setShown picks
                        // it up later.
                        if (shown_) consumePendingSessionID();
                    }));
    emit storesChanged();
}

void StemSessionsPresenter::setPlayer(player::AudioPlayer* player) {
    if (player == player_) return;
    for (const auto& c : playerLinks_)
        disconnect(c);
    playerLinks_.clear();
    player_ = player;
    if (player_)
        playerLinks_.push_back(connect(player_, &player::AudioPlayer::isPlayingChanged, this,
                                       &StemSessionsPresenter::playerPlayingChanged));
    emit storesChanged();
}

void StemSessionsPresenter::setLibraryStore(library::LibraryStore* library) {
    if (library == library_) return;
    library_ = library;
    emit storesChanged();
}

// ---------------------------------------------------------------- shown

void StemSessionsPresenter::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown_) {
        // A pending request is taken before the fallback to the first session, so a requested
        // session wins over the default.
        consumePendingSessionID();
        if (!selected_ && store_ && !store_->sessions().empty()) {
            // Assigned directly instead of through setSelectedSessionID, because the reload just
            // below already loads the engine for whatever is selected.
            selected_ = store_->sessions().front().id;
            emit selectedSessionIDChanged();
            noteSelectedPresence();
        }
        // sessionsChanged leaves the engine alone while the tab is hidden, so stems or mix may
        // have changed since the last load.
        reloadEngine();
        installTransportToggle();
    } else if (coordinator_) {
        coordinator_->stemTransportToggle = nullptr;
    }
    emit shownChanged();
}

void StemSessionsPresenter::installTransportToggle() {
    if (!coordinator_) return;
    // The hook is stored in the coordinator and can be called after this presenter is gone. It
    // therefore captures a weak pointer to the engine and not this. It returns true when it paused
    // or played, and false when nothing is loaded or a bounce is running.
    QPointer<engine::StemEngine> engine = engine_.get();
    coordinator_->stemTransportToggle = [engine]() -> bool {
        if (!engine) return false;
        if (engine->loadedStemIDs().empty()) return false;
        if (engine->isBouncing()) return false;
        if (engine->isPlaying())
            engine->pause();
        else
            engine->play();
        return true;
    };
}

void StemSessionsPresenter::consumePendingSessionID() {
    if (!coordinator_) return;
    const std::optional<QUuid> pending = coordinator_->pendingStemSessionID();
    if (!pending) return;
    setSelectedSessionID(pending);
    // Cleared after use so that the same request is not applied again the next time the tab is
    // shown. If clearing raises the pending signal, the nested call finds no id and returns.
    coordinator_->setPendingStemSessionID(std::nullopt);
}

// ---------------------------------------------------------------- selection

void StemSessionsPresenter::setSelectedSessionID(std::optional<QUuid> id) {
    if (id == selected_) return;
    selected_ = id;
    emit selectedSessionIDChanged();
    noteSelectedPresence();
    if (shown_) reloadEngine();
}

QString StemSessionsPresenter::selectedSessionIDText() const {
    return optionalIDText(selected_);
}

void StemSessionsPresenter::setSelectedSessionIDText(const QString& text) {
    setSelectedSessionID(parsedSessionID(text));
}

std::optional<store::StemSessionDocument> StemSessionsPresenter::selectedSession() const {
    if (!selected_ || !store_) return std::nullopt;
    return store_->session(*selected_);
}

StemSessionDocumentValue StemSessionsPresenter::selectedSessionValue() const {
    return shownDocument_ ? StemSessionDocumentValue(*shownDocument_) : StemSessionDocumentValue();
}

// Separates a change of content from a change of presence. Renaming the selected session raises
// selectedSessionChanged alone, while deleting it raises hasSelectedSessionChanged too. Both are
// compared with what was last announced, so calling this without a change is silent.
void StemSessionsPresenter::noteSelectedPresence() {
    std::optional<store::StemSessionDocument> document = selectedSession();
    if (document != shownDocument_) {
        shownDocument_ = std::move(document);
        emit selectedSessionChanged();
    }
    const bool present = shownDocument_.has_value();
    if (present == selectedPresent_) return;
    selectedPresent_ = present;
    emit hasSelectedSessionChanged();
}

// ---------------------------------------------------------------- the engine

std::vector<QString> StemSessionsPresenter::fileSignature(
    const std::optional<store::StemSessionDocument>& d) {
    // Names are kept in stem order, so adding, removing or reordering stems counts as a change of
    // files. No session and a session without stems both give an empty list.
    std::vector<QString> out;
    if (!d) return out;
    for (const store::SessionStem& s : d->stems)
        out.push_back(s.fileName);
    return out;
}

StemSessionsPresenter::MixSignature StemSessionsPresenter::mixSignature(
    const std::optional<store::StemSessionDocument>& d) {
    // Holds just the values that affect the sound, so an edit to a name or a date compares equal
    // and leaves the mix alone.
    MixSignature out;
    if (!d) return out;
    for (const store::SessionStem& s : d->stems)
        out.stems.push_back({s.id, s.gainDB, s.muted, s.solo, s.pan});
    out.masterGainDB = d->masterGainDB;
    return out;
}

void StemSessionsPresenter::reloadEngine() {
    const std::optional<store::StemSessionDocument> session = selectedSession();
    // Both signatures are recorded on every path, even when there is no session, because
    // sessionsChanged compares against them to decide whether the engine is out of date.
    loadedFiles_ = fileSignature(session);
    appliedMix_ = mixSignature(session);
    if (!session) {
        engine_->unload();
        return;
    }
    std::vector<engine::StemEngine::StemFile> files;
    for (const store::SessionStem& s : session->stems)
        files.push_back({s.id, QUrl::fromLocalFile(store_->stemFilePath(s))});
    engine_->loadStems(files);
    // The mix follows the load so that it reaches the stems just handed over.
    engine_->applyMix(*session, false);
}

void StemSessionsPresenter::sessionsChanged() {
    list_.sync(store_->sessions());
    if (hadSessions_ != hasSessions()) {
        hadSessions_ = hasSessions();
        emit hasSessionsChanged();
    }
    noteSelectedPresence();
    if (!shown_) return;
    const std::optional<store::StemSessionDocument> session = selectedSession();
    // Picks the cheapest update. New files need a full reload, which applies the mix as well. A
    // gain moved from -3 to -6 dB keeps the files and goes on to applyMix below. A rename matches
    // both signatures and does not touch the engine.
    if (fileSignature(session) != loadedFiles_) {
        reloadEngine();
        return;
    }
    MixSignature mix = mixSignature(session);
    if (mix == appliedMix_) return;
    appliedMix_ = std::move(mix);
    if (session) engine_->applyMix(*session, false);
}

void StemSessionsPresenter::storeErrorChanged() {
    if (!shown_ || !store_ || !store_->lastError()) return;
    // Copied because clearLastError follows. Clearing lets the same message be reported again
    // later, and if it raises this signal once more, the check above ends that call. While hidden,
    // the error stays in the store.
    const QString message = *store_->lastError();
    toasts().show(message, foundation::ToastStyle::Warning, toastSeconds);
    store_->clearLastError();
}

void StemSessionsPresenter::enginePlayingChanged() {
    // Together with playerPlayingChanged this lets whichever side started last keep playing. The
    // pause makes the other handler run in turn, but it finds its own side stopped and does
    // nothing.
    if (shown_ && engine_->isPlaying() && player_ && player_->isPlaying()) player_->pause();
}

void StemSessionsPresenter::playerPlayingChanged() {
    if (shown_ && player_ && player_->isPlaying() && engine_->isPlaying()) engine_->pause();
}

// ---------------------------------------------------------------- sidebar

void StemSessionsPresenter::createSession() {
    if (!store_) return;
    const store::StemSessionDocument made =
        store_->createSession(QString::fromUtf8(newSessionName));
    // Selecting the new session also loads it into the engine when the tab is shown.
    setSelectedSessionID(made.id);
}

void StemSessionsPresenter::separateSongFromFile() {
    // Built on first use and then kept, so the selection signal is connected once and later calls
    // reuse the same launcher.
    if (!launcher_) {
        launcher_ = new run::StemSplitLauncher(&chooser_, coordinator_, store_, splitOutputRoot_,
                                          nullptr, this);
        connect(launcher_, &run::StemSplitLauncher::sessionSelected, this,
                [this](const QUuid& id) { setSelectedSessionID(id); });
    }
    launcher_->separateSongFromFile();
}

void StemSessionsPresenter::beginRename(const QString& sessionID) {
    const std::optional<QUuid> id = parsedSessionID(sessionID);
    if (!id || !store_) return;
    const std::optional<store::StemSessionDocument> doc = store_->session(*id);
    if (!doc) return;
    // The text is set before the target is announced, so a dialog that opens on the target signal
    // already has the current name. Asking again for the same target resets the text without a
    // second signal.
    setRenameText(doc->name);
    if (renameTarget_ != id) {
        renameTarget_ = id;
        emit renameTargetIDChanged();
    }
}

void StemSessionsPresenter::beginDelete(const QString& sessionID) {
    const std::optional<QUuid> id = parsedSessionID(sessionID);
    if (!id || id == deleteTarget_) return;
    deleteTarget_ = id;
    emit deleteTargetIDChanged();
}

QString StemSessionsPresenter::renameTargetIDText() const {
    return optionalIDText(renameTarget_);
}

QString StemSessionsPresenter::deleteTargetIDText() const {
    return optionalIDText(deleteTarget_);
}

void StemSessionsPresenter::setRenameText(const QString& text) {
    if (text == renameText_) return;
    renameText_ = text;
    emit renameTextChanged();
}

void StemSessionsPresenter::confirmRename() {
    if (renameTarget_ && store_) store_->renameSession(*renameTarget_, renameText_, &undo_);
    // Closes the prompt whether or not the rename went through; with no target left it does
    // nothing.
    cancelRename();
}

void StemSessionsPresenter::cancelRename() {
    if (!renameTarget_) return;
    renameTarget_.reset();
    emit renameTargetIDChanged();
}

void StemSessionsPresenter::confirmDelete() {
    if (deleteTarget_) {
        const QUuid id = *deleteTarget_;
        // The engine lets go of the session's files before the store removes them.
        if (selected_ == id) {
            // Needed apart from the selection change below, because setSelectedSessionID reloads
            // the engine just when the tab is shown.
            engine_->unload();
            setSelectedSessionID(std::nullopt);
        }
        // Runs after the selection is cleared, so the store's change signal finds no selected
        // session to look up. Unlike a rename, a delete is given no undo manager.
        if (store_) store_->deleteSession(id);
    }
    cancelDelete();
}

void StemSessionsPresenter::cancelDelete() {
    if (!deleteTarget_) return;
    deleteTarget_.reset();
    emit deleteTargetIDChanged();
}

// ---------------------------------------------------------------- session actions

void StemSessionsPresenter::addStemsFromFiles() {
    const std::optional<store::StemSessionDocument> session = selectedSession();
    if (!session || !store_) return;
    // The id is fixed when the chooser opens, so the files go to that session even if another one
    // is selected before the user answers.
    const QUuid id = session->id;
    QPointer<StemSessionsPresenter> self = this;
    stemsChooser_.askFiles(QStringLiteral("Choose audio files to add as stems"),
                           foundation::FileChooser::audioNameFilters(),
                           QStringLiteral("Add Stems"), [self, id](const QStringList& files) {
                               // The answer can come after the presenter or its store has gone. An
                               // empty list means there is nothing to add, so no toast appears.
                               if (!self || !self->store_ || files.isEmpty()) return;
                               std::vector<QUrl> urls;
                               for (const QString& f : files)
                                   urls.push_back(QUrl::fromLocalFile(f));
                               auto added = self->store_->addStems(urls, id, std::nullopt,
                                                                   std::nullopt, &self->undo_);
                               if (added) {
                                   self->toasts().show(
                                       QStringLiteral("Added ") + stemCountWords(added->size()),
                                       foundation::ToastStyle::Success, toastSeconds);
                                   return;
                               }
                               const QString why = added.error().localizedDescription();
                               self->toasts().show(QStringLiteral("Could not add stems: ") + why,
                                                   foundation::ToastStyle::Error, toastSeconds);
                               foundation::AppLog::error("Add stems failed: " + why.toStdString());
                           });
}

QString StemSessionsPresenter::proposedBounceName(const QString& sessionName) {
    QString name = sessionName;
    // A slash would be read as a folder and a null character cannot be part of a path, so
    // "Intro/Verse" is proposed as "Intro-Verse.wav".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QChar(0), QLatin1Char('-'));
    return name + QStringLiteral(".wav");
}

QString StemSessionsPresenter::bounceDestination(const QString& chosen) {
    // The case of the suffix is ignored, so "mix.M4A" is kept. Anything else gets .wav added
    // rather than swapped in: "mix" becomes "mix.wav" and "mix.v2" becomes "mix.v2.wav".
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix == QLatin1String("wav") || suffix == QLatin1String("m4a")) return chosen;
    return chosen + QStringLiteral(".wav");
}

void StemSessionsPresenter::bounceSession(const StemSessionDocumentValue& document) {
    // A full copy is taken before the chooser opens, so the bounce renders the mix as it stood
    // when asked for, whatever is edited meanwhile.
    const store::StemSessionDocument mix = document.document;
    if (mix.id.isNull()) return;
    QPointer<StemSessionsPresenter> self = this;
    bounceChooser_.askToSave(
        QStringLiteral("Bounce \"%1\" to a mixed audio file (.wav lossless or .m4a AAC)")
            .arg(mix.name),
        {QStringLiteral("WAV audio (*.wav)"), QStringLiteral("MPEG-4 audio (*.m4a)")},
        proposedBounceName(mix.name), [self, mix](const std::optional<QString>& chosen) {
            if (!self || !chosen) return;
            runBounce(self, QUrl::fromLocalFile(bounceDestination(*chosen)), mix);
        });
}

// A coroutine with its arguments taken by value: they are kept in its own frame and stay valid
// across the wait, where references to the caller's locals would not. The tab must be alive on
// entry, which bounceSession checks before the call.
foundation::MainTask StemSessionsPresenter::runBounce(QPointer<StemSessionsPresenter> tab,
                                                      QUrl destination,
                                                      store::StemSessionDocument mix) {
    QPointer<engine::StemEngine> engine = tab->engine_.get();
    const engine::StemEngine::BounceResult result = co_await engine->bounce(destination, mix);
    // The tab can be destroyed during the wait, so the weak pointer is tested again before the
    // result is delivered.
    if (tab) tab->bounceEnded(destination, mix, result);
}

// A failure is shown and logged and leaves any earlier offer in place. A success is recorded under
// the bounced session's own id, so it does not matter what is selected by then, and afterwards the
// offer to copy it to the library is made.
void StemSessionsPresenter::bounceEnded(const QUrl& destination,
                                        const store::StemSessionDocument& mix,
                                        const engine::StemEngine::BounceResult& result) {
    if (!result) {
        const std::string why = result.error().description();
        toasts().show(QStringLiteral("Bounce failed: ") + QString::fromStdString(why),
                      foundation::ToastStyle::Error, toastSeconds);
        foundation::AppLog::error("Bounce failed: " + why);
        return;
    }
    if (store_) store_->recordBounce(mix.id, destination);
    CompletedBounce done;
    done.sessionID = mix.id;
    done.url = destination;
    setCompletedBounce(std::move(done));
}

void StemSessionsPresenter::setCompletedBounce(CompletedBounce bounce) {
    if (bounce == completedBounce_) return;
    completedBounce_ = std::move(bounce);
    emit completedBounceChanged();
}

void StemSessionsPresenter::dismissCompletedBounce() {
    setCompletedBounce({});
}

// Answers the offer made by bounceEnded. Once there is an offer, each way out emits
// libraryCopyEnded, so a waiting view can rely on it for success and failure alike.
void StemSessionsPresenter::addBounceToLibrary() {
    const CompletedBounce bounce = completedBounce_;
    // The offer is withdrawn before any work starts, so a second press during the copy finds no
    // session id and returns.
    setCompletedBounce({});
    if (!bounce.sessionID) return;
    // The session is read afresh from the store, not from the bounced copy, so its history
    // includes the bounce that was just recorded.
    const std::optional<store::StemSessionDocument> session =
        store_ ? store_->session(*bounce.sessionID) : std::nullopt;
    if (!session) {
        toasts().show(QStringLiteral("Could not add to Library: the stem session no longer exists."),
                      foundation::ToastStyle::Error, toastSeconds);
        emit libraryCopyEnded();
        return;
    }
    // Copied into locals because the worker runs on another thread and must not read this
    // presenter's members. The file store is passed as a plain pointer and has to outlive the
    // copy.
    const std::optional<QString> audioDirectory = audioDirectory_;
    const library::FileStore* files =
        library_ ? &library_->fileStore() : &library::FileStore::shared();
    const QString bouncePath = bounce.url.toLocalFile();
    const store::StemSessionDocument document = *session;
    // The copy may be large: it runs on the pool, the rest back here. It goes
    // into the audio folder with a library move held off, the folder read then.
    QFuture<std::expected<library::Track, store::StemSessionLibraryExportError>> made =
        QtConcurrent::run(QThreadPool::globalInstance(), [document, bouncePath, audioDirectory,
                                                          files] {
            const auto copy = [&](const QString& audio) {
                return store::StemSessionLibraryExport::makeTrack(document, bouncePath, audio,
                                                           QDateTime::currentDateTimeUtc());
            };
            // A directory set on the presenter is used as given, without taking the hold on the
            // library's folder.
            if (audioDirectory) return copy(*audioDirectory);
            // Must be a named local: the return value is built before locals are destroyed, so the
            // hold lasts until the copy is done. The folder is asked for after the hold is taken,
            // otherwise it could move in between.
            const library::FileStore::CarriedWrite held = files->holdAudioWrite();
            return copy(files->audioDirectory());
        });
    QPointer<StemSessionsPresenter> self = this;
    foundation::continue_on(
        this, made,
        [self, id = document.id](
            const std::expected<library::Track, store::StemSessionLibraryExportError>& track) {
            if (!self) return;
            if (!track) {
                const QString why = track.error().description();
                self->toasts().show(QStringLiteral("Could not add to Library: ") + why,
                                    foundation::ToastStyle::Error, toastSeconds);
                foundation::AppLog::error("Add bounce to library failed: " + why.toStdString());
                emit self->libraryCopyEnded();
                return;
            }
            // library_ and store_ are checked here and not captured earlier, as either may have
            // been changed or cleared during the copy. The track is added first, then the
            // session's history notes it under the track's title.
            if (self->library_) self->library_->addTrack(*track);
            const QString title = QString::fromStdString(track->title);
            if (self->store_) self->store_->recordAddedToLibrary(id, title);
            self->toasts().show(QStringLiteral("Added \"%1\" to Library").arg(title),
                                foundation::ToastStyle::Success, toastSeconds);
            emit self->libraryCopyEnded();
        });
}

void StemSessionsPresenter::openInStudio(const SessionStemListValue& stems) {
    const std::optional<store::StemSessionDocument> session = selectedSession();
    if (session) openInStudio(stems.stems, *session);
}

void StemSessionsPresenter::openInStudio(const std::vector<store::SessionStem>& stems,
                                         const store::StemSessionDocument& session) {
    const QSet<QUuid>& missing = engine_->missingStemIDs();
    engine_client::StudioStemImportRequest request;
    request.sessionName = session.name.toStdString();
    for (const store::SessionStem& s : stems) {
        // Stems without audio are left out, and with no store there is no path to give, so then
        // nothing is collected.
        if (missing.contains(s.id) || !store_) continue;
        request.stems.push_back({s.displayName.toStdString(), store_->stemFilePath(s).toStdString()});
    }
    if (request.stems.empty()) {
        toasts().show(QStringLiteral("Those stems' audio files are missing, so there is nothing to open."),
                      foundation::ToastStyle::Warning, toastSeconds);
        return;
    }
    // A partial set still opens, with a warning: with five stems asked for and two missing, it
    // reads "Opening 3 of 5 stems".
    if (request.stems.size() < stems.size())
        toasts().show(QStringLiteral("Opening %1 of %2 stems \u2014 the rest are missing their audio.")
                          .arg(request.stems.size())
                          .arg(stems.size()),
                      foundation::ToastStyle::Warning, toastSeconds);
    if (coordinator_) coordinator_->openStemsInStudio(std::move(request));
}

// Works on this presenter's own undo manager, the one passed to the store for sidebar renames and
// added stems.
void StemSessionsPresenter::undo() {
    if (undo_.canUndo()) undo_.undo();
}

void StemSessionsPresenter::redo() {
    if (undo_.canRedo()) undo_.redo();
}

}  // namespace velkor::stem_sessions::views
