/*
 * Keeps the project header's buttons, labels and menus in step with a studio workspace. compute()
 * reads the workspace and its stores into a Face value, and refresh() swaps that in and signals
 * the fields that differ, so a store change reaches the view through refresh(). attach() ties the
 * stores' signals to it and runs again when the workspace replaces its stores. The button methods
 * test the current face, then call an injected action or, failing that, the workspace. Import and
 * save are coroutines that hold QPointers, because the presenter or a store may be gone when a
 * wait ends.
 */
#include "velkor/create/project_header_presenter.hpp"

#include <QAbstractItemModel>
#include <QFuture>
#include <QVariantMap>

#include <algorithm>
#include <unordered_map>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/create/header_rules.hpp"
#include "velkor/create/model_choice_rules.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/remote/server_pool.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::create {

using ai_settings::GenerationMode;
using generation::models::ModelAvailability;
using generation::params::ACEStepModel;
using generation::params::LMModel;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ProjectHeaderPresenter::ProjectHeaderPresenter(QObject* parent) : QObject(parent) {
    // No workspace is set yet, so this face rests on default parameters and null stores. It gives
    // later refreshes something to compare with.
    face_ = compute();
}

ProjectHeaderPresenter::~ProjectHeaderPresenter() {
    // Timers are cancelled only through a live workspace's scheduler. A callback that still fires
    // finds its QPointer null and returns.
    if (cooldown_ && workspace_) workspace_->scheduler().cancel(*cooldown_);
    if (saveProgressTimer_ && workspace_) workspace_->scheduler().cancel(*saveProgressTimer_);
}

// Without a workspace the application-wide scheduler stands in, so generate() can start its
// cooldown either way.
foundation::Scheduler& ProjectHeaderPresenter::scheduler() const {
    return workspace_ ? workspace_->scheduler() : foundation::app_scheduler();
}

void ProjectHeaderPresenter::setWorkspace(EnhancedStudioPresenter* w) {
    if (w == workspace_.data()) return;
    workspace_ = w;
    // attach() ends in refresh(), so the face already describes the new workspace when
    // workspaceChanged goes out.
    attach();
    emit workspaceChanged();
}

// Drops the old connections before making new ones. Otherwise each storesChanged would add another
// set, and one change would refresh several times over. Any store may be null and is then skipped.
void ProjectHeaderPresenter::attach() {
    for (const auto& c : observers_)
        disconnect(c);
    observers_.clear();
    auto keep = [this](QMetaObject::Connection c) { observers_.push_back(std::move(c)); };
    auto* w = workspace_.data();
    if (w) {
        // The stores can be replaced under the same workspace, and connections to the old ones
        // would then say nothing about the new. This connection is itself dropped and remade on
        // each run.
        keep(connect(w, &EnhancedStudioPresenter::storesChanged, this,
                     &ProjectHeaderPresenter::attach));
        keep(connect(w, &EnhancedStudioPresenter::isGeneratingChanged, this,
                     &ProjectHeaderPresenter::refresh));
        auto* p = w->parametersModel();
        // The loop works because these signals share one member-pointer type; a signal with
        // another signature needs its own connect.
        for (auto sig : {&MusicParametersModel::styleChanged, &MusicParametersModel::variantCountChanged,
                         &MusicParametersModel::modelChanged, &MusicParametersModel::lmModelChanged})
            keep(connect(p, sig, this, &ProjectHeaderPresenter::refresh));
        if (auto* s = w->sessions())
            keep(connect(s, &generation::SessionStore::currentSessionChanged, this,
                         &ProjectHeaderPresenter::refresh));
        if (auto* queue = w->queue())
            keep(connect(queue, &generation::GenerationQueue::isProcessingChanged, this,
                         &ProjectHeaderPresenter::refresh));
        if (auto* s = w->settings()) {
            keep(connect(s, &ai_settings::LLMProviderSettings::generationModeChanged, this,
                         &ProjectHeaderPresenter::refresh));
            keep(connect(s, &ai_settings::LLMProviderSettings::aceCloudAPIKeyChanged, this,
                         &ProjectHeaderPresenter::refresh));
        }
        // The target menu depends on whether any server is enabled. Enabling one is an edit to a
        // row, so dataChanged matters as much as rows coming and going.
        if (auto* pool = w->serverPool()) {
            QAbstractItemModel* m = pool->serverModel();
            keep(connect(m, &QAbstractItemModel::rowsInserted, this, &ProjectHeaderPresenter::refresh));
            keep(connect(m, &QAbstractItemModel::rowsRemoved, this, &ProjectHeaderPresenter::refresh));
            keep(connect(m, &QAbstractItemModel::dataChanged, this, &ProjectHeaderPresenter::refresh));
            keep(connect(m, &QAbstractItemModel::modelReset, this, &ProjectHeaderPresenter::refresh));
        }
        if (auto* a = w->availability()) {
            keep(connect(a, &generation::models::ModelAvailabilityManager::cloudModelIdsChanged,
                         this, &ProjectHeaderPresenter::refresh));
            keep(connect(a, &generation::models::ModelAvailabilityManager::remoteModelIdsChanged,
                         this, &ProjectHeaderPresenter::refresh));
        }
    }
    // The stores just attached send no signal for the state they already hold, so it is read once
    // here.
    refresh();
}

// Builds the whole face from scratch and changes nothing. Each store is tested for null on its
// own, and a missing one falls back to a default, so this also works with no workspace.
ProjectHeaderPresenter::Face ProjectHeaderPresenter::compute() const {
    Face f;
    auto* w = workspace_.data();
    const generation::params::MusicParameters params =
        w ? w->parameters() : generation::params::MusicParameters{};
    auto* sessions = w ? w->sessions() : nullptr;
    auto* settings = w ? w->settings() : nullptr;
    auto* pool = w ? w->serverPool() : nullptr;
    auto* availability = w ? w->availability() : nullptr;

    const bool hasSession = sessions && sessions->currentSession();
    if (hasSession)
        for (const auto& t : sessions->currentSession()->stagingTracks)
            if (t.isMarkedForKeep) ++f.selectedTracksCount;
    f.isGenerating = w && w->isGenerating();
    // While a save copies, the session's files stay as they are.
    f.clearEnabled = !f.isGenerating && hasSession && !saving_;
    // Saving needs at least one track marked for keeping. With three staged tracks and two marked,
    // selectedTracksCount is 2 and the button is on, until a run or a save begins.
    f.saveEnabled = !f.isGenerating && f.selectedTracksCount > 0 && !saving_;
    // A running generation does not disable this button; only the cooldown or a blank style does.
    f.generateEnabled = !cooldown_ && !isBlankStyle(params.style);
    const GenerateWords words = generateWords(f.isGenerating, params.variantCount);
    f.generateLead = q(words.lead);
    f.generateTrail = q(words.trail);
    f.variantCount = int(params.variantCount);

    // With no settings the mode counts as local only and the key as absent, so no cloud status is
    // shown and no key is reported missing.
    const GenerationMode mode = settings ? settings->generationMode() : GenerationMode::localOnly;
    const bool hasKey = settings && !settings->aceCloudAPIKey().isEmpty();
    f.targetName = q(create::targetName(mode));
    f.targetSymbol = q(create::targetSymbol(mode));
    // A divider carries an empty mode string; the other entries carry the raw value that
    // chooseTarget() takes back.
    for (const TargetMenuEntry& e : targetMenuEntries(pool && !pool->enabledServers().empty(), hasKey))
        f.targetItems.push_back(QVariantMap{{"divider", e.divider},
                                            {"text", q(e.text)},
                                            {"mode", e.divider ? QString() : rawValue(e.mode)}});
    f.showCloudStatus = mode == GenerationMode::cloudOnly || mode == GenerationMode::localAndCloud;
    // A missing key is reported only when the chosen mode uses the cloud. In local-only mode it
    // stays false even with no key set.
    f.cloudKeyMissing = f.showCloudStatus && !hasKey;

    f.ditLabel = q(create::ditLabel(params.model));
    for (ACEStepModel m : generation::params::availableModels()) {
        // Without an availability manager a model is unconfirmed, not unavailable, and its item
        // stays enabled.
        const ModelAvailability a =
            availability ? availability->availability(m, mode) : ModelAvailability::unconfirmed;
        const std::string id(generation::params::rawValue(m));
        // The text is dereferenced directly, so a model added to availableModels() needs an entry
        // in ditModelText() too. The same holds for lmModelText() below.
        f.ditItems.push_back(QVariantMap{{"id", q(id)},
                                         {"text", q(*ditModelText(id))},
                                         {"availability", QString(availabilityName(a))},
                                         {"checked", params.model == id},
                                         {"enabled", a != ModelAvailability::unavailable}});
    }
    f.lmLabel = q(create::lmLabel(params.lmModel));
    for (LMModel m : generation::params::allCases<LMModel>()) {
        const std::string id(generation::params::rawValue(m));
        f.lmItems.push_back(QVariantMap{
            {"id", q(id)}, {"text", q(*lmModelText(id))}, {"checked", params.lmModel == id}});
    }
    return f;
}

// face_ is replaced before the first signal, so a slot that reads any property sees the new state
// as a whole. A refresh that changes nothing emits nothing, which makes it cheap for the view to
// call this from many signals.
void ProjectHeaderPresenter::refresh() {
    const Face was = face_;
    face_ = compute();
    // The earlier import state is rebuilt from the old face as "not generating". importEnabled()
    // has to follow the same rule for the comparison below to hold.
    const bool importWas = !was.isGenerating;
// Pastes the field's name onto "Changed", so a Face field listed here needs a signal of that exact
// name. A new field left off the list would change without the view hearing of it.
#define VELKOR_NOTIFY(field) \
    if (face_.field != was.field) emit field##Changed()
    VELKOR_NOTIFY(selectedTracksCount);
    VELKOR_NOTIFY(isGenerating);
    VELKOR_NOTIFY(clearEnabled);
    VELKOR_NOTIFY(saveEnabled);
    VELKOR_NOTIFY(generateEnabled);
    VELKOR_NOTIFY(generateLead);
    VELKOR_NOTIFY(generateTrail);
    VELKOR_NOTIFY(variantCount);
    VELKOR_NOTIFY(targetName);
    VELKOR_NOTIFY(targetSymbol);
    VELKOR_NOTIFY(targetItems);
    VELKOR_NOTIFY(showCloudStatus);
    VELKOR_NOTIFY(cloudKeyMissing);
    VELKOR_NOTIFY(ditLabel);
    VELKOR_NOTIFY(ditItems);
    VELKOR_NOTIFY(lmLabel);
    VELKOR_NOTIFY(lmItems);
#undef VELKOR_NOTIFY
    if (importEnabled() != importWas) emit importEnabledChanged();
    // Whether a click adds to the queue is signalled from isGenerating, as it has no field of its
    // own in the face.
    if (face_.isGenerating != was.isGenerating) emit generateAddsToQueueChanged();
}

void ProjectHeaderPresenter::setShowClearConfirmation(bool v) {
    if (v == showClearConfirmation_) return;
    showClearConfirmation_ = v;
    emit showClearConfirmationChanged();
}

// ---- the buttons ----

void ProjectHeaderPresenter::generate() {
    // The face already holds the cooldown and blank-style tests, so a click that arrives during
    // the lock ends here.
    if (!face_.generateEnabled) return;
    foundation::Scheduler& clock = scheduler();
    QPointer<ProjectHeaderPresenter> self(this);
    // A fixed lock from the click: the run's start or end does not end it.
    cooldown_ = clock.after(kGenerateCooldown, [self] {
        if (!self) return;
        // The handle must be cleared before refresh(), since compute() reads a set cooldown_ as a
        // lock still running.
        self->cooldown_.reset();
        emit self->generateCooldownChanged();
        self->refresh();
    });
    emit generateCooldownChanged();
    // The button is turned off before the action runs, so a second click that arrives while the
    // action works is refused.
    refresh();
    // An injected action replaces the workspace call and is not run in addition to it. The other
    // buttons with an action follow the same order.
    if (actions_.onGenerate)
        actions_.onGenerate();
    else if (workspace_)
        workspace_->generateVariants();
}

void ProjectHeaderPresenter::stop() {
    if (!face_.isGenerating) return;
    if (actions_.onStop)
        actions_.onStop();
    else if (workspace_)
        workspace_->stopGeneration();
}

void ProjectHeaderPresenter::newSong() {
    if (actions_.onNewSong)
        actions_.onNewSong();
    else if (workspace_)
        workspace_->resetParametersForNewSong();
}

void ProjectHeaderPresenter::importForAnalysis() {
    // An open picker is not announced twice. The flag falls again in closeImportPicker(), which
    // all three picker outcomes call.
    if (!importEnabled() || showingImportPicker_) return;
    showingImportPicker_ = true;
    emit showingImportPickerChanged();
}

QStringList ProjectHeaderPresenter::importNameFilters() const {
    return create::importNameFilters();
}

void ProjectHeaderPresenter::closeImportPicker() {
    if (!showingImportPicker_) return;
    showingImportPicker_ = false;
    emit showingImportPickerChanged();
}

// Takes the first file only: a choice of three imports one. The picker closes first, so an empty
// choice still resets its flag.
void ProjectHeaderPresenter::handleImportFiles(const QList<QUrl>& files) {
    closeImportPicker();
    if (files.isEmpty()) return;
    runImport(QPointer<ProjectHeaderPresenter>(this), files.front().toLocalFile());
}

void ProjectHeaderPresenter::handleImportCancelled() {
    closeImportPicker();
}

void ProjectHeaderPresenter::handleImportError(const QString& description) {
    closeImportPicker();
    foundation::AppLog::error("File picker error: " + description.toStdString());
}

// self and path are taken by value so that the coroutine's own frame keeps them across the wait;
// references could dangle by then. The caller passes a live presenter, which the first statement
// relies on.
foundation::MainTask ProjectHeaderPresenter::runImport(QPointer<ProjectHeaderPresenter> self,
                                                       QString path) {
    QPointer<backend::BackendViewModel> bridge =
        self->workspace_ ? self->workspace_->backend() : nullptr;
    // Starts out as a "not running" error, so with no backend the code falls into the same error
    // log as a failed import.
    std::expected<backend::GeneratedAudio, backend::BackendError> imported =
        std::unexpected(backend::BackendError(backend::RPCClientError::notRunning()));
    if (bridge) imported = co_await bridge->importAudio(path.toStdString());
    // The presenter may have been destroyed during the import, so nothing of self is touched
    // before this test.
    if (!self) co_return;
    if (!imported) {
        foundation::AppLog::error("Import error: " + imported.error().description());
        co_return;
    }
    const ImportAnalysis found = readImportAnalysis(imported->metadata);
    // The workspace is looked up again after the wait, so tempo and key go to the form of the one
    // set now.
    if (self->workspace_) {
        MusicParametersModel* form = self->workspace_->parametersModel();
        form->setBpm(found.bpm);
        form->setKey(QString::fromStdString(found.key));
    }
    foundation::AppLog::info(importLogText(imported->url.toLocalFile().toStdString(), found));
}

void ProjectHeaderPresenter::saveSelectedToLibrary() {
    // runSave() uses the workspace without a test of its own, so it is checked here as well as the
    // face.
    if (!face_.saveEnabled || !workspace_) return;
    runSave(this);
}

void ProjectHeaderPresenter::setShowSaveProgress(bool v) {
    if (v == showSaveProgress_) return;
    showSaveProgress_ = v;
    emit showSaveProgressChanged();
}

// Saves in stages: copy the marked tracks, add them to the library, file them by artist and album,
// then request lyric timing. saving_ holds Save and Clear off meanwhile. Pointers are tested again
// after the waits, since the window stays live and objects can go.
foundation::MainTask ProjectHeaderPresenter::runSave(QPointer<ProjectHeaderPresenter> self) {
    QPointer<EnhancedStudioPresenter> workspace = self->workspace_;
    QPointer<generation::SessionStore> sessions = workspace->sessions();
    std::vector<library::Track> kept;
    if (sessions) {
        // The kept tracks take their parameters from the session: the form's, now.
        sessions->updateParameters(workspace->parameters());
        // Set before the copy starts and followed by refresh(), so neither a second save nor a
        // clear can begin while files are being copied.
        self->saving_ = true;
        self->refresh();
        foundation::Scheduler& clock = self->scheduler();
        // Progress appears only if the save outlasts the delay; a quicker one cancels this timer
        // at the end and shows nothing.
        self->saveProgressTimer_ = clock.after(kSaveProgressDelay, [self] {
            if (!self) return;
            self->saveProgressTimer_.reset();
            self->setShowSaveProgress(true);
        });
        // The copies run on the store's worker; the window goes on meanwhile.
        QFuture<std::vector<library::Track>> keeping = sessions->keepSelectedTracksLater();
        co_await keeping;
        kept = keeping.result();
        if (!self) co_return;
    }
    // One library write a turn of the loop, so that no turn holds the window long.
    auto nextTurn = [] { return QtFuture::makeReadyFuture(); };
    QPointer<library::LibraryStore> library = workspace ? workspace->library() : nullptr;
    if (library && !kept.empty()) {
        // All tracks are added before any is moved, since moveTracks() names them by id alone.
        for (const library::Track& t : kept) {
            library->addTrack(t);
            co_await nextTurn();
            if (!self || !library) co_return;
        }
        // Filed into their artist and album folders one batch a pair: one
        // announcement and one write each, not one a track.
        std::vector<std::pair<std::pair<std::optional<std::string>, std::optional<std::string>>,
                              std::vector<QUuid>>>
            groups;
        // Groups keep the order in which their pair first appears, and an unset artist or album
        // counts as a value of its own. Tracks 1 (A, X), 2 (B, unset) and 3 (A, X) give two
        // groups, {1, 3} and {2}, and so two moves.
        for (const library::Track& t : kept) {
            auto key = std::make_pair(t.artist, t.album);
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& e) { return e.first == key; });
            // insert() may reallocate the vector, so g is taken from its result and not from the
            // old iterator.
            if (g == groups.end()) g = groups.insert(groups.end(), {key, {}});
            g->second.push_back(t.id);
        }
        for (const auto& [where, ids] : groups) {
            QFuture<library::LibraryStore::FilesDone> moving =
                library->moveTracks(ids, where.first, where.second);
            co_await moving;
            if (!self || !library) co_return;
        }
        // The records as filed: organizing moved each file, so the kept
        // records' names would send the lyric timing to files no longer there.
        std::unordered_map<QUuid, std::size_t, library::QUuidHasher> position;
        // Read after the last wait, with no further wait while the reference and the positions are
        // in use, so the two stay in step.
        const auto& now = library->tracks();
        for (std::size_t i = 0; i < now.size(); ++i)
            position.emplace(now[i].id, i);
        std::vector<library::Track> filed;
        // A track no longer in the library is left out. The order stays that of the kept tracks.
        for (const library::Track& t : kept)
            if (auto it = position.find(t.id); it != position.end())
                filed.push_back(now[it->second]);
        if (backend::BackendViewModel* bridge = workspace ? workspace->backend() : nullptr;
            bridge && sessions)
            sessions->generateLRCForTracks(filed, *bridge, *library);
    }
    foundation::AppLog::info("Saved " + std::to_string(kept.size()) + " track(s) to library");
    // Still set when the save ended before the delay. Left alone, it would raise the progress
    // display after the work was done.
    if (self->saveProgressTimer_) {
        self->scheduler().cancel(*self->saveProgressTimer_);
        self->saveProgressTimer_.reset();
    }
    // Cleared before refresh(), because compute() reads it to decide whether Save and Clear come
    // back.
    self->saving_ = false;
    self->setShowSaveProgress(false);
    self->refresh();
}

// Only raises the question. The tracks go in discardAllTracks(), once the user confirms.
void ProjectHeaderPresenter::requestClear() {
    if (!face_.clearEnabled) return;
    setShowClearConfirmation(true);
}

void ProjectHeaderPresenter::discardAllTracks() {
    setShowClearConfirmation(false);
    if (actions_.onClear)
        actions_.onClear();
    else if (workspace_)
        workspace_->clearWorkspace();
}

void ProjectHeaderPresenter::cancelClear() {
    setShowClearConfirmation(false);
}

// ---- the picker and the menus ----

void ProjectHeaderPresenter::setVariantCount(int count) {
    // The face is not touched here: the model's variantCountChanged brings the new count back
    // through refresh().
    if (workspace_) workspace_->parametersModel()->setVariantCount(count);
}

void ProjectHeaderPresenter::chooseTarget(const QString& mode) {
    auto* settings = workspace_ ? workspace_->settings() : nullptr;
    if (!settings) return;
    // Into the shared settings only; they reach the defaults at their next save.
    settings->setGenerationModeRaw(mode);
}

void ProjectHeaderPresenter::chooseModel(const QString& id) {
    if (!workspace_) return;
    const auto model = generation::params::fromRaw<ACEStepModel>(id.toStdString());
    // An id that names no known model is ignored, and the form keeps its model and steps.
    if (!model) return;
    auto* a = workspace_->availability();
    auto* s = workspace_->settings();
    // The same test that disables the menu item, repeated for a call that does not come through
    // the menu. If the manager or the settings are missing, the choice goes through.
    if (a && s && a->availability(*model, s->generationMode()) == ModelAvailability::unavailable)
        return;  // its item is disabled
    // The steps are set even when the model was already the chosen one.
    workspace_->parametersModel()->setModel(id);
    workspace_->parametersModel()->setNumInferenceSteps(ditSteps(*model));
}

// Language models have no availability test and set no step count; the id only has to be a known
// one.
void ProjectHeaderPresenter::chooseLmModel(const QString& id) {
    if (!workspace_ || !generation::params::fromRaw<LMModel>(id.toStdString())) return;
    workspace_->parametersModel()->setLmModel(id);
}

}  // namespace velkor::create
