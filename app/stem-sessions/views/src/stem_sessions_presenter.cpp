#include "velkor/stem_sessions/views/stem_sessions_presenter.hpp"

#include <QUrl>

#include "velkor/foundation/id_text.hpp"
#include "velkor/stem_sessions/stem_separation_run.hpp"
#include "velkor/stem_sessions/stem_split_launcher.hpp"

namespace velkor::stem_sessions {

namespace {

std::optional<QUuid> parsedSessionID(const QString& text) {
    const QUuid id(text);
    if (id.isNull()) return std::nullopt;
    return id;
}

QString optionalIDText(const std::optional<QUuid>& id) {
    return id ? foundation::idText(*id) : QString();
}

}  // namespace

StemSessionsPresenter::StemSessionsPresenter(QObject* parent)
    : StemSessionsPresenter(std::make_unique<StemEngine>(), nullptr, {}, parent) {}

StemSessionsPresenter::StemSessionsPresenter(std::unique_ptr<StemEngine> engine,
                                             foundation::ToastManager* toasts,
                                             std::function<QString()> splitOutputRoot,
                                             QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      toasts_(toasts),
      splitOutputRoot_(std::move(splitOutputRoot)) {
    connect(engine_.get(), &StemEngine::isPlayingChanged, this,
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

void StemSessionsPresenter::setStore(StemSessionStore* store) {
    if (store == store_) return;
    for (const auto& c : storeLinks_)
        disconnect(c);
    storeLinks_.clear();
    store_ = store;
    if (store_) {
        storeLinks_.push_back(connect(store_, &StemSessionStore::sessionsChanged, this,
                                      &StemSessionsPresenter::sessionsChanged));
        storeLinks_.push_back(connect(store_, &StemSessionStore::lastErrorChanged, this,
                                      &StemSessionsPresenter::storeErrorChanged));
    }
    list_.sync(store_ ? store_->sessions() : std::vector<StemSessionDocument>{});
    if (hadSessions_ != hasSessions()) {
        hadSessions_ = hasSessions();
        emit hasSessionsChanged();
    }
    noteSelectedPresence();
    emit storesChanged();
}

void StemSessionsPresenter::setCoordinator(shell::StudioCoordinator* coordinator) {
    if (coordinator == coordinator_) return;
    for (const auto& c : coordinatorLinks_)
        disconnect(c);
    coordinatorLinks_.clear();
    coordinator_ = coordinator;
    if (coordinator_)
        coordinatorLinks_.push_back(
            connect(coordinator_, &shell::StudioCoordinator::pendingStemSessionIDChanged, this,
                    [this] {
                        if (shown_) consumePendingSessionID();
                    }));
    emit storesChanged();
}

void StemSessionsPresenter::setPlayer(library::AudioPlayer* player) {
    if (player == player_) return;
    for (const auto& c : playerLinks_)
        disconnect(c);
    playerLinks_.clear();
    player_ = player;
    if (player_)
        playerLinks_.push_back(connect(player_, &library::AudioPlayer::isPlayingChanged, this,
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
        consumePendingSessionID();
        if (!selected_ && store_ && !store_->sessions().empty()) {
            selected_ = store_->sessions().front().id;
            emit selectedSessionIDChanged();
            noteSelectedPresence();
        }
        reloadEngine();
        installTransportToggle();
    } else if (coordinator_) {
        coordinator_->stemTransportToggle = nullptr;
    }
    emit shownChanged();
}

void StemSessionsPresenter::installTransportToggle() {
    if (!coordinator_) return;
    QPointer<StemEngine> engine = engine_.get();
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

std::optional<StemSessionDocument> StemSessionsPresenter::selectedSession() const {
    if (!selected_ || !store_) return std::nullopt;
    return store_->session(*selected_);
}

StemSessionDocumentValue StemSessionsPresenter::selectedSessionValue() const {
    return shownDocument_ ? StemSessionDocumentValue(*shownDocument_) : StemSessionDocumentValue();
}

void StemSessionsPresenter::noteSelectedPresence() {
    std::optional<StemSessionDocument> document = selectedSession();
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
    const std::optional<StemSessionDocument>& d) {
    std::vector<QString> out;
    if (!d) return out;
    for (const SessionStem& s : d->stems)
        out.push_back(s.fileName);
    return out;
}

StemSessionsPresenter::MixSignature StemSessionsPresenter::mixSignature(
    const std::optional<StemSessionDocument>& d) {
    MixSignature out;
    if (!d) return out;
    for (const SessionStem& s : d->stems)
        out.stems.push_back({s.id, s.gainDB, s.muted, s.solo, s.pan});
    out.masterGainDB = d->masterGainDB;
    return out;
}

void StemSessionsPresenter::reloadEngine() {
    const std::optional<StemSessionDocument> session = selectedSession();
    loadedFiles_ = fileSignature(session);
    appliedMix_ = mixSignature(session);
    if (!session) {
        engine_->unload();
        return;
    }
    std::vector<StemEngine::StemFile> files;
    for (const SessionStem& s : session->stems)
        files.push_back({s.id, QUrl::fromLocalFile(store_->stemFilePath(s))});
    engine_->loadStems(files);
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
    const std::optional<StemSessionDocument> session = selectedSession();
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
    const QString message = *store_->lastError();
    toasts().show(message, foundation::ToastStyle::Warning, toastSeconds);
    store_->clearLastError();
}

void StemSessionsPresenter::enginePlayingChanged() {
    if (shown_ && engine_->isPlaying() && player_ && player_->isPlaying()) player_->pause();
}

void StemSessionsPresenter::playerPlayingChanged() {
    if (shown_ && player_ && player_->isPlaying() && engine_->isPlaying()) engine_->pause();
}

// ---------------------------------------------------------------- sidebar

void StemSessionsPresenter::createSession() {
    if (!store_) return;
    const StemSessionDocument made = store_->createSession(QString::fromUtf8(newSessionName));
    setSelectedSessionID(made.id);
}

void StemSessionsPresenter::separateSongFromFile() {
    if (!launcher_) {
        launcher_ = new StemSplitLauncher(&chooser_, coordinator_, store_, splitOutputRoot_,
                                          nullptr, this);
        connect(launcher_, &StemSplitLauncher::sessionSelected, this,
                [this](const QUuid& id) { setSelectedSessionID(id); });
    }
    launcher_->separateSongFromFile();
}

void StemSessionsPresenter::beginRename(const QString& sessionID) {
    const std::optional<QUuid> id = parsedSessionID(sessionID);
    if (!id || !store_) return;
    const std::optional<StemSessionDocument> doc = store_->session(*id);
    if (!doc) return;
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
            engine_->unload();
            setSelectedSessionID(std::nullopt);
        }
        if (store_) store_->deleteSession(id);
    }
    cancelDelete();
}

void StemSessionsPresenter::cancelDelete() {
    if (!deleteTarget_) return;
    deleteTarget_.reset();
    emit deleteTargetIDChanged();
}

void StemSessionsPresenter::undo() {
    if (undo_.canUndo()) undo_.undo();
}

void StemSessionsPresenter::redo() {
    if (undo_.canRedo()) undo_.redo();
}

}  // namespace velkor::stem_sessions
