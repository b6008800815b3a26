/*
 * Drives the Create workspace: it holds the form, the version cards and the sections, and links
 * them to stores that can be set or replaced at any time. A run passes from validation, through an
 * installation test in most modes, to a step that makes one job and one card for each version. The
 * two share a variant id, by which progress, completion and deletion find each other's records.
 * Changing an observed store rebuilds the observers in attach. The coroutines hold a QPointer to
 * the presenter and test it after a wait before using it again.
 */
#include "velkor/create/enhanced_studio_presenter.hpp"

#include <QFile>
#include <QVariantMap>

#include <cstdio>

#include <set>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/create/extract_stem_session.hpp"
#include "velkor/create/workspace_rules.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/remote/server_pool.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::create {

using ai_settings::GenerationMode;
using generation::GenerationJob;
using generation::GenerationTarget;
using generation::params::Variant;
using generation::params::VariantStatus;
using Kind = generation::GenerationJobStatus::Kind;

namespace {

constexpr double kPlaybackCopyInterval = 0.05;

// The first 8 characters of a fresh UUID's text, lower-cased.
std::string newVariantId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower().toStdString();
}

// Auto mode is in both this list and the next, so a refresh under it asks the cloud first and the
// servers after. Local-only mode is in neither and asks nothing.
bool queriesCloud(GenerationMode m) {
    return m == GenerationMode::autoMode || m == GenerationMode::cloudOnly ||
           m == GenerationMode::localAndCloud;
}
bool queriesServers(GenerationMode m) {
    return m == GenerationMode::autoMode || m == GenerationMode::remoteOnly ||
           m == GenerationMode::both;
}

}  // namespace

// Starts with no stores at all; they can then arrive one at a time through the setters, and the
// methods below allow for those still absent.
EnhancedStudioPresenter::EnhancedStudioPresenter(QObject* parent)
    : EnhancedStudioPresenter({}, {}, parent) {}

EnhancedStudioPresenter::EnhancedStudioPresenter(WorkspaceStores stores, WorkspaceSeams seams,
                                                 QObject* parent)
    : QObject(parent), seams_(std::move(seams)), sections_(defaultSections()) {
    // These two connections are made once, here, because the models are members and live as long
    // as the presenter. What hangs on a replaceable store is connected in attach instead, which
    // drops and remakes its own list only.
    connect(&variants_, &VariantListModel::changed, this, [this] { refreshDerived(); });
    connect(&parameters_, &MusicParametersModel::generationModeChanged, this,
            [this] { refreshDerived(); });
    setStores(stores);
}

EnhancedStudioPresenter::~EnhancedStudioPresenter() {
    // The tick's own QPointer would already turn a late call into nothing; the cancel keeps the
    // scheduler from holding a callback with no use left.
    if (playbackTimer_) scheduler().cancel(*playbackTimer_);
}

void EnhancedStudioPresenter::setStores(WorkspaceStores s) {
    // Filled by position, so the order here must follow the order of the members in Held. The
    // whole set needs one attach, where the single setters attach once each.
    stores_ = Held{s.library,  s.player,   s.backend,    s.coordinator, s.sessions,
                   s.queue,    s.settings, s.serverPool, s.availability};
    attach();
    emit storesChanged();
}

void EnhancedStudioPresenter::setSeams(WorkspaceSeams seams) {
    seams_ = std::move(seams);
}

// The playback tick, the creation time of staging tracks and a cloud client given no scheduler of
// its own all use this choice, so a substitute clock governs them together.
foundation::Scheduler& EnhancedStudioPresenter::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

// Both the cloud model query and the cloud generation client take their address from here, so the
// models listed and the jobs sent concern the same service.
std::string EnhancedStudioPresenter::cloudBaseURL() const {
    return seams_.cloudBaseURL.empty() ? generation::cloud::cloudGenerationDefaultURL()
                                       : seams_.cloudBaseURL;
}

// ---- the stores as QML hands them ----

#define VELKOR_STORE_ACCESSORS(name, Name, field, Type)                               \
    QObject* EnhancedStudioPresenter::name##Object() const {                    \
        return stores_.field.data();                                            \
    }                                                                           \
    void EnhancedStudioPresenter::set##Name##Object(QObject* o) {               \
        auto* typed = qobject_cast<Type*>(o);                                   \
        if (typed == stores_.field.data()) return;                              \
        stores_.field = typed;                                                  \
        attach();                                                               \
        emit storesChanged();                                                   \
    }

// Each line makes the getter and setter through which QML handles one store as a plain QObject.
// The setter uses qobject_cast, so an object of another type becomes null and clears the store.
// Setting the store already held returns before attach, so nothing is rewired and no signal goes
// out.
VELKOR_STORE_ACCESSORS(library, Library, library, library::LibraryStore)
VELKOR_STORE_ACCESSORS(backend, Backend, backend, backend::BackendViewModel)
VELKOR_STORE_ACCESSORS(coordinator, Coordinator, coordinator, handoff::StudioCoordinator)
VELKOR_STORE_ACCESSORS(sessions, Sessions, sessions, generation::SessionStore)
VELKOR_STORE_ACCESSORS(queue, Queue, queue, generation::GenerationQueue)
VELKOR_STORE_ACCESSORS(settings, Settings, settings, ai_settings::LLMProviderSettings)
VELKOR_STORE_ACCESSORS(serverPool, ServerPool, serverPool, generation::remote::ServerPoolManager)
VELKOR_STORE_ACCESSORS(availability, Availability, availability,
                       generation::models::ModelAvailabilityManager)

#undef VELKOR_STORE_ACCESSORS

generation::GenerationQueue* EnhancedStudioPresenter::queue() const {
    return stores_.queue.data();
}
generation::SessionStore* EnhancedStudioPresenter::sessions() const {
    return stores_.sessions.data();
}
library::LibraryStore* EnhancedStudioPresenter::library() const {
    return stores_.library.data();
}
backend::BackendViewModel* EnhancedStudioPresenter::backend() const {
    return stores_.backend.data();
}
ai_settings::LLMProviderSettings* EnhancedStudioPresenter::settings() const {
    return stores_.settings.data();
}
generation::remote::ServerPoolManager* EnhancedStudioPresenter::serverPool() const {
    return stores_.serverPool.data();
}
generation::models::ModelAvailabilityManager* EnhancedStudioPresenter::availability() const {
    return stores_.availability.data();
}

void EnhancedStudioPresenter::setPlayer(player::AudioPlayer* p) {
    if (p == stores_.player.data()) return;
    stores_.player = p;
    attach();
    emit storesChanged();
}

// Rebuilds every store observer from nothing. The old connections must go first: when one store
// changes the others stay in place, and a second connection to them would run their slots twice
// for each signal.
void EnhancedStudioPresenter::attach() {
    for (const auto& c : observers_)
        disconnect(c);
    observers_.clear();
    // The tick belongs to the player that was set before. It is stopped here, and followPlayer
    // starts it again below if the present player is playing.
    if (playbackTimer_) {
        scheduler().cancel(*playbackTimer_);
        playbackTimer_.reset();
    }
    auto keep = [this](QMetaObject::Connection c) { observers_.push_back(std::move(c)); };

    if (auto* c = stores_.coordinator.data())
        keep(connect(c, &handoff::StudioCoordinator::pendingParametersChanged, this,
                     &EnhancedStudioPresenter::onPendingParameters));
    if (auto* b = stores_.backend.data()) {
        // What the back end shows at this moment counts as already seen. Otherwise the first
        // signal after attaching could pass an old run's progress to the active job as a new
        // report.
        lastProgress_ = b->generationProgress();
        lastMessage_ = b->generationMessage();
        keep(connect(b, &backend::BackendViewModel::generationChanged, this,
                     &EnhancedStudioPresenter::onProgressReport));
    }
    if (auto* q = stores_.queue.data()) {
        keep(connect(q, &generation::GenerationQueue::isProcessingChanged, this,
                     &EnhancedStudioPresenter::refreshDerived));
        // The job list has its own signal because the queue panel depends on the number of jobs,
        // which can change while processing neither starts nor stops.
        keep(connect(&q->jobs(), &generation::GenerationJobListModel::changed, this,
                     &EnhancedStudioPresenter::refreshDerived));
    }
    if (auto* s = stores_.settings.data()) {
        // The mode decides which sources are asked for their models, so a change of mode asks
        // again. A new mode alone makes no known list wrong, so nothing is forgotten here, unlike
        // in the two handlers below.
        keep(connect(s, &ai_settings::LLMProviderSettings::generationModeChanged, this,
                     &EnhancedStudioPresenter::startRefresh));
        keep(connect(s, &ai_settings::LLMProviderSettings::aceCloudAPIKeyChanged, this, [this] {
            // The old key's list is no answer for the new key, even before it is asked.
            if (auto* a = stores_.availability.data()) a->forgetCloudModels();
            startRefresh();
        }));
        keep(connect(s, &ai_settings::LLMProviderSettings::aceStepServerURLChanged, this, [this] {
            if (auto* a = stores_.availability.data()) a->forgetRemoteModels();
            startRefresh();
        }));
    }
    if (auto* p = stores_.player.data()) {
        keep(connect(p, &player::AudioPlayer::isPlayingChanged, this,
                     &EnhancedStudioPresenter::followPlayer));
        // A player that is already playing when it is set sends no change signal for that, so its
        // state is read once directly.
        followPlayer();
    }
    // A hand-off made before this workspace was (its tab is made when first
    // shown) is taken in the next turn, once the form's fields are made, as
    // one made while the tab stood.
    QMetaObject::invokeMethod(this, &EnhancedStudioPresenter::onPendingParameters,
                              Qt::QueuedConnection);
    // The new stores can change any of the derived flags, so these are compared at once and do not
    // wait for a store's next signal.
    refreshDerived();
}

// ---- view state ----

QVariantList EnhancedStudioPresenter::sectionsList() const {
    // A new list is built at each call. clearWorkspace compares two such lists to learn whether
    // the sections changed.
    QVariantList out;
    for (const auto& s : sections_)
        out.push_back(QVariantMap{{"id", QString::fromStdString(s.id)},
                                  {"label", QString::fromStdString(s.label)},
                                  {"start", s.start},
                                  {"end", s.end},
                                  {"mood", QString::fromStdString(s.mood)}});
    return out;
}

void EnhancedStudioPresenter::setContainerWidth(double w) {
    if (w == containerWidth_) return;
    // The signal follows the resulting width and not the container's. Going from 300 to 350, the
    // rule gives 252 and 302, both raised to 320, so nothing is emitted; going on to 400 gives 352
    // and emits.
    const double before = availableWidth();
    containerWidth_ = w;
    if (availableWidth() != before) emit availableWidthChanged();
}

double EnhancedStudioPresenter::availableWidth() const {
    return create::availableWidth(containerWidth_);
}

void EnhancedStudioPresenter::setShowGenerationError(bool v) {
    if (v == showGenerationError_) return;
    showGenerationError_ = v;
    emit showGenerationErrorChanged();
}

void EnhancedStudioPresenter::setShowEnhanceError(bool v) {
    if (v == showEnhanceError_) return;
    showEnhanceError_ = v;
    emit showEnhanceErrorChanged();
}

bool EnhancedStudioPresenter::isGenerating() const {
    return stores_.queue && stores_.queue->isProcessing();
}

bool EnhancedStudioPresenter::showQueuePanel() const {
    return stores_.queue && stores_.queue->jobs().count() > 0;
}

bool EnhancedStudioPresenter::showStemSessionRow() const {
    return showsStemSessionRow(parameters().generationMode, variants());
}

// The getters work out the three flags afresh, while the members hold what was last announced. A
// signal goes out only where the two differ, so any source of change may call this as often as it
// likes. Each member is written before its signal, so a slot that leads back here finds no
// difference and the call ends.
void EnhancedStudioPresenter::refreshDerived() {
    if (const bool g = isGenerating(); g != isGenerating_) {
        isGenerating_ = g;
        emit isGeneratingChanged();
    }
    if (const bool q = showQueuePanel(); q != showQueuePanel_) {
        showQueuePanel_ = q;
        emit showQueuePanelChanged();
    }
    if (const bool r = showStemSessionRow(); r != showStemSessionRow_) {
        showStemSessionRow_ = r;
        emit showStemSessionRowChanged();
    }
}

void EnhancedStudioPresenter::failRun(const std::string& message) {
    const QString text = QString::fromStdString(message);
    // The text is set before the alert is raised, so the alert opens with this run's message. The
    // same failure twice sends no second text signal, yet a dismissed alert opens again.
    if (text != generationErrorMessage_) {
        generationErrorMessage_ = text;
        emit generationErrorMessageChanged();
    }
    setShowGenerationError(true);
}

// ---- observers ----

void EnhancedStudioPresenter::onPendingParameters() {
    auto* c = stores_.coordinator.data();
    if (!c || !c->pendingParameters()) return;
    // A copy, because the coordinator's value is cleared two lines down. The clearing makes each
    // hand-off apply once; if it signals a change, the call that follows ends at the check above.
    const auto handed = *c->pendingParameters();
    parameters_.setValue(applyHandOff(parameters(), handed));
    c->setPendingParameters(std::nullopt);
}

void EnhancedStudioPresenter::onProgressReport() {
    auto* b = stores_.backend.data();
    if (!b) return;
    // Progress can be NaN, which is unequal even to itself. Without the paired isnan test below,
    // each repeat of such a report would pass for a new one.
    const double p = b->generationProgress();
    const QString m = b->generationMessage();
    // Only a new value is a report; the same one published again changes nothing.
    const bool progressMoved = !(p == lastProgress_ || (std::isnan(p) && std::isnan(lastProgress_)));
    const bool messageMoved = m != lastMessage_;
    // Remembered before the queue is looked at, so a report that comes while the queue is idle is
    // used up and does not count as new once a run begins.
    lastProgress_ = p;
    lastMessage_ = m;
    if (!progressMoved && !messageMoved) return;
    auto* q = stores_.queue.data();
    if (!q || !q->isProcessing()) return;
    q->updateActiveJobProgress(p, b->generationStage().toStdString(), m.toStdString());
    // The cards copy their status from the queue's jobs, so the active job has to be updated
    // first; in the other order the cards would lag one report behind.
    syncVariantStatusFromQueue();
}

void EnhancedStudioPresenter::followPlayer() {
    auto* p = stores_.player.data();
    const bool playing = p && p->isPlaying();
    // A timer that is set means the loop already runs, so repeated signals never start a second
    // one. When playing stops, the pending tick is cancelled and the last copied time stays as it
    // was.
    if (playing && !playbackTimer_) {
        tickPlayback();
    } else if (!playing && playbackTimer_) {
        scheduler().cancel(*playbackTimer_);
        playbackTimer_.reset();
    }
}

void EnhancedStudioPresenter::tickPlayback() {
    QPointer<EnhancedStudioPresenter> self(this);
    // Each tick is a single shot that arms the next. The stored handle is cleared first because
    // its timer has already fired. If the player has stopped, the handle stays empty, which is how
    // followPlayer knows it may start the loop again. The player is looked up afresh at each tick.
    playbackTimer_ = scheduler().after(kPlaybackCopyInterval, [self] {
        if (!self) return;
        self->playbackTimer_.reset();
        auto* p = self->stores_.player.data();
        if (!p || !p->isPlaying()) return;
        if (p->currentTime() != self->currentPlaybackTime_) {
            self->currentPlaybackTime_ = p->currentTime();
            emit self->currentPlaybackTimeChanged();
        }
        self->tickPlayback();
    });
}

void EnhancedStudioPresenter::viewShown() {
    startRefresh();
}

void EnhancedStudioPresenter::startRefresh() {
    refreshModelAvailability();
}

// ---- the availability refresh ----

foundation::MainTask EnhancedStudioPresenter::refreshModelAvailability() {
    // Refreshes may overlap, and a new one does not cancel those before it. Finished ones are
    // dropped only here, so the list can still hold done tasks, which is why refreshing tests each
    // of them.
    std::erase_if(refreshes_, [](const foundation::MainTask& t) { return t.done(); });
    foundation::MainTask task = runRefresh(QPointer<EnhancedStudioPresenter>(this));
    refreshes_.push_back(task);
    return task;
}

bool EnhancedStudioPresenter::refreshing() const {
    for (const auto& t : refreshes_)
        if (!t.done()) return true;
    return false;
}

foundation::MainTask EnhancedStudioPresenter::runRefresh(QPointer<EnhancedStudioPresenter> self) {
    if (!self || !self->stores_.settings || !self->stores_.availability) co_return;
    // The mode is read once for the whole pass: the cloud comes first, then the single server,
    // then the pool, each after the answer before it. A mode changed during a wait starts a
    // refresh of its own through the settings signal. The server's address is read only after the
    // cloud has answered, so it is the one set by then.
    const GenerationMode mode = self->stores_.settings->generationMode();
    if (queriesCloud(mode)) {
        const std::string key = self->stores_.settings->aceCloudAPIKey().toStdString();
        const std::string base = self->cloudBaseURL();
        QFuture<void> asked = self->stores_.availability->queryCloudModels(key, base);
        co_await asked;
        if (!self || !self->stores_.settings || !self->stores_.availability) co_return;
    }
    if (!queriesServers(mode)) co_return;
    const std::string url = self->stores_.settings->aceStepServerURL().toStdString();
    // An empty address skips the single server but not the pool, which is asked on its own terms
    // when at least one of its servers is enabled.
    if (!url.empty()) {
        const std::string key = self->stores_.settings->aceStepServerAPIKey().toStdString();
        QFuture<void> asked = self->stores_.availability->queryRemoteModels(url, key);
        co_await asked;
        if (!self || !self->stores_.availability) co_return;
    }
    auto* pool = self->stores_.serverPool.data();
    if (pool && !pool->enabledServers().empty()) {
        QFuture<void> asked = self->stores_.availability->queryPoolModels(*pool);
        co_await asked;
    }
}

// ---- the generation run ----

void EnhancedStudioPresenter::generateVariants() {
    // Checked before anything else, so a form with a problem costs no back end restart, no
    // installation test and no session.
    if (auto problem = parameters().generationValidationError()) {
        failRun(*problem);
        return;
    }
    // Without settings the run is treated as local and takes the installation test;
    // proceedWithGeneration then ends it, since it needs the settings too.
    const GenerationMode mode =
        stores_.settings ? stores_.settings->generationMode() : GenerationMode::localOnly;
    // Only these two modes skip the test of the local installation. Auto takes it as well,
    // whatever target it will choose later.
    if (mode == GenerationMode::remoteOnly || mode == GenerationMode::cloudOnly) {
        proceedWithGeneration();
        return;
    }
    checkTask_ = checkInstallation(QPointer<EnhancedStudioPresenter>(this));
}

foundation::MainTask EnhancedStudioPresenter::checkInstallation(
    QPointer<EnhancedStudioPresenter> self) {
    // The back end has its own guarded pointer because it can be destroyed during a wait
    // independently of the presenter. It is also the one that was set when the check began, even
    // if another is set meanwhile.
    QPointer<backend::BackendViewModel> bridge = self->stores_.backend;
    if (!bridge) {
        self->failRun(std::string(kInstallCheckPrefix) +
                      backend::BackendError(backend::RPCClientError::notRunning())
                          .description() +
                      "\n\n" + kInstallCheckAdvice);
        co_return;
    }
    if (!bridge->isConnected()) {
        // The restart's future carries no value, so whether it helped shows only in the test that
        // follows.
        QFuture<void> restarted = bridge->restartForGeneration();
        co_await restarted;
        if (!self || !bridge) co_return;
    }
    auto tested = bridge->testAceStepInstallation();
    const auto result = co_await tested;
    if (!self) co_return;
    // An error here means the question could not be answered, and the alert wraps it in the fixed
    // prefix and advice. An answer that says the installation is not valid is handled below and
    // shows its own message.
    if (!result) {
        self->failRun(std::string(kInstallCheckPrefix) + result.error().description() + "\n\n" +
                      kInstallCheckAdvice);
        co_return;
    }
    if (!result->valid) {
        // An empty message would leave the alert blank: the fixed text stands in for it too.
        self->failRun(result->message && !result->message->empty() ? *result->message
                                                                   : kNotInstalledMessage);
        co_return;
    }
    self->proceedWithGeneration();
}

void EnhancedStudioPresenter::proceedWithGeneration() {
    auto* sessions = stores_.sessions.data();
    auto* queue = stores_.queue.data();
    auto* settings = stores_.settings.data();
    // These four are needed for any run, while the server pool and the player are not. A missing
    // one is only logged; no alert opens.
    if (!sessions || !queue || !settings || !stores_.backend) {
        foundation::AppLog::error("Create tab: a store is missing; the run is not started");
        return;
    }
    // A count below 1 (only a hand-off can bring one) builds nothing and starts
    // nothing, not even a session.
    if (parameters().variantCount < 1) return;
    if (!sessions->currentSession()) sessions->createNewSession(parameters());
    // Looked at again after the creation, because every job below needs the id of a session that
    // really exists.
    if (!sessions->currentSession()) {
        failRun(kNoSessionAlert);
        return;
    }
    const QUuid sessionId = sessions->currentSession()->id;
    const QString serverURL = settings->aceStepServerURL();
    const QString cloudKey = settings->aceCloudAPIKey();
    const GenerationMode mode = settings->generationMode();
    // Taken before the new cards are appended, so the labels carry on from those present. With 2
    // cards and a count of 3, the positions are 2, 3 and 4 and the labels C, D and E.
    const std::int64_t existing = variants_.count();
    // One copy serves all jobs and cards of the run, so they agree with each other whatever
    // happens to the form while the lists are built.
    const generation::params::MusicParameters p = parameters();

    // Chosen once, ahead of the loop, so that in auto mode all jobs of the run go to the same
    // target.
    const GenerationTarget autoChoice = autoTarget(serverURL, cloudKey);
    std::vector<GenerationJob> jobs;
    std::vector<Variant> cards;
    jobs.reserve(std::size_t(p.variantCount));
    cards.reserve(std::size_t(p.variantCount));
    bool anyRemote = false, anyCloud = false;
    for (std::int64_t i = 0; i < p.variantCount; ++i) {
        const GenerationTarget target = targetOf(mode, i, autoChoice);
        anyRemote |= target == GenerationTarget::remote;
        anyCloud |= target == GenerationTarget::cloud;
        // The variant id made here is what joins the job to its card. Completion, status updates
        // and deletion all search by it, since a card's row can shift when others are removed.
        GenerationJob job =
            GenerationJob::make(newVariantId(), versionLabel(existing + i), p, sessionId, target);
        std::optional<std::string> by;
        switch (target) {
            case GenerationTarget::local: by = "local"; break;
            case GenerationTarget::remote: by = serverURL.toStdString(); break;
            case GenerationTarget::cloud: by = generation::kCloudGeneratedBy; break;
        }
        // Built from the job before the job is moved into its list. The values are given by
        // position, in the order of Variant's members. Tempo and key are the form's until a result
        // brings its own.
        cards.push_back(Variant{job.variantId, job.displayLabel, versionTitle(job.displayLabel),
                                queuedNote(target), 3, p.bpm, p.key, p.duration,
                                VariantStatus{VariantStatus::queued{}}, std::nullopt, by});
        jobs.push_back(std::move(job));
    }
    // Both lists are appended before the queue's state is looked at, so a run asked for during
    // another one still gets its jobs and cards.
    queue->jobs().append(std::move(jobs));
    variants_.append(std::move(cards));

    std::optional<generation::remote::RemoteGenerationService> remote;
    // A service is made only when some job goes to that kind of target and its address or key is
    // there; otherwise the queue receives null for it.
    if (anyRemote && !serverURL.isEmpty())
        remote.emplace(serverURL.toStdString(), settings->aceStepServerAPIKey().toStdString(),
                       seams_.remoteSeam);
    std::shared_ptr<generation::cloud::VIRIdiziDovevIzuveza> cloud;
    if (anyCloud && !cloudKey.isEmpty()) {
        // A copy of the seam's options, so the host, converter path and scheduler filled in below
        // hold for this client only.
        generation::cloud::CloudClientOptions options = seams_.cloudOptions;
        if (seams_.useBuildCloudOptions) {
            options.publicHost = generation::cloud::cloudGenerationPublicHost();
            options.converterPath = generation::cloud::cloudConverterDefaultPath();
        }
        if (!options.scheduler) options.scheduler = &scheduler();
        cloud = std::make_shared<generation::cloud::VIRIdiziDovevIzuveza>(cloudKey.toStdString(),
                                                                          cloudBaseURL(), options);
    }
    // Notes which services this call built, even if the queue turns out to be busy and does not
    // receive them.
    lastRemote_ = remote.has_value();
    lastCloud_ = cloud != nullptr;
    if (queue->isProcessing()) return;

    auto* pool = stores_.serverPool.data();
    // A pool with no enabled server is passed as null, so the queue sees it just as it would see
    // no pool.
    if (pool && pool->enabledServers().empty()) pool = nullptr;
    QPointer<EnhancedStudioPresenter> self(this);
    queue->startProcessing(
        *stores_.backend, *sessions, remote ? &*remote : nullptr, std::move(cloud), pool,
        [self](const GenerationJob& job, const QUrl& url, const foundation::JSONValue& metadata) {
            // The queue can outlive the presenter, as it belongs to someone else; a job that
            // completes after that is ignored here.
            if (self) self->handleJobCompleted(job, url, metadata);
        });
}

void EnhancedStudioPresenter::handleJobCompleted(const GenerationJob& job, const QUrl& audioURL,
                                                 const foundation::JSONValue& metadata) {
    const std::optional<int> row = variants_.rowOf(job.variantId);
    if (!row) return;  // deleted meanwhile: nothing to stage
    const ResultValues result = resultValues(metadata);
    const QString audioPath = audioURL.isLocalFile() ? audioURL.toLocalFile() : audioURL.path();
    // The note goes by the card's row at this moment. If a card above it was deleted while the job
    // ran, the note is the one for the new position.
    const std::string note = generateVariantNote(*row);
    variants_.update(*row, [&](Variant& v) {
        v.note = note;
        v.status = VariantStatus{VariantStatus::ready{}};
        v.audioPath = audioPath.toStdString();
        // Metadata without a tempo or key leaves the form's value on the card. The staging track
        // below keeps the absence itself, and only its duration falls back to the one asked for.
        if (result.bpm) v.bpm = *result.bpm;
        if (result.key) v.key = *result.key;
    });
    auto* sessions = stores_.sessions.data();
    // The card is complete by now, so with no session open just the staging track is left out.
    if (!sessions || !sessions->currentSession()) return;
    const Variant& card = variants_.at(*row);

    generation::params::StagingTrack track{};
    track.id = QUuid::createUuid();
    track.title = stagingTitle(job.parameters.style, card.displayLabel);
    track.variantId = card.id;
    track.audioFileName = stagingFileName(audioPath, sessions->fileStore().stagingDirectory(),
                                          sessions->currentSession()->id);
    track.note = note;
    track.rating = 0;
    track.bpm = result.bpm;
    track.key = result.key;
    track.duration = result.duration.value_or(job.parameters.duration);
    track.isMarkedForKeep = true;
    // Taken from the scheduler's clock and not the system's directly; the cast drops the fraction,
    // so the time is in whole seconds.
    track.createdAt = QDateTime::fromSecsSinceEpoch(qint64(scheduler().wallSeconds()));
    sessions->addStagingTrack(track);
}

void EnhancedStudioPresenter::syncVariantStatusFromQueue() {
    auto* queue = stores_.queue.data();
    if (!queue) return;
    // Goes through all jobs, not just the active one, so a card also catches up with a job that
    // failed or was cancelled since the last report. Jobs whose card was deleted are passed over.
    for (const GenerationJob& job : queue->jobs().jobs()) {
        const std::optional<int> row = variants_.rowOf(job.variantId);
        if (!row) continue;
        switch (job.status.kind) {
            case Kind::generating:
                variants_.update(*row, [&](Variant& v) {
                    v.status = VariantStatus{VariantStatus::generating{job.status.progress}};
                });
                break;
            case Kind::failed:
                variants_.update(*row, [&](Variant& v) {
                    v.status = VariantStatus{VariantStatus::failed{job.status.message}};
                    v.note = "Generation failed";
                });
                break;
            case Kind::queued:
                variants_.update(*row,
                                 [](Variant& v) { v.status = VariantStatus{VariantStatus::queued{}}; });
                break;
            // Left alone because handleJobCompleted sets ready together with the audio path.
            // Setting it here could show a version as ready before it has a file to play.
            case Kind::completed: break;
            // A cancelled job appears on its card as failed, with the cancel text as both the
            // reason and the note.
            case Kind::cancelled:
                variants_.update(*row, [](Variant& v) {
                    v.status = VariantStatus{VariantStatus::failed{kCancelledMessage}};
                    v.note = kCancelledMessage;
                });
                break;
        }
    }
}

void EnhancedStudioPresenter::stopGeneration() {
    if (auto* queue = stores_.queue.data()) queue->stopProcessing();
    generation::requestGenerationCancel(stores_.backend);
    // Goes by the cards and not by the jobs, so a card still waiting or generating is settled
    // whatever the queue did with its job. Ready and failed cards keep their state.
    for (int row = 0; row < variants_.count(); ++row) {
        // A reference into the card's status, which the update below replaces; it must not be read
        // after that.
        const auto& s = variants_.at(row).status.value;
        if (std::holds_alternative<VariantStatus::generating>(s) ||
            std::holds_alternative<VariantStatus::queued>(s))
            variants_.update(row, [](Variant& v) {
                v.status = VariantStatus{VariantStatus::failed{kCancelledMessage}};
            });
    }
}

// ---- the workspace's actions ----

void EnhancedStudioPresenter::clearWorkspace() {
    // The versions as they stood when the clear began, as comparable paths.
    std::set<QString> versionFiles;
    for (const Variant& v : variants())
        if (v.audioPath) versionFiles.insert(comparablePath(QString::fromStdString(*v.audioPath)));
    // The stop of a clear asks the back end for nothing, unlike the stop action.
    if (auto* queue = stores_.queue.data()) {
        queue->stopProcessing(generation::GenerationQueue::BackendCancel::skip);
        queue->clearCompleted();
    }
    if (auto* sessions = stores_.sessions.data()) sessions->clearCurrentSession();
    parameters_.setValue(generation::params::MusicParameters{});
    // Pauses only when the playing file is one of this workspace's versions, so a song from
    // elsewhere plays on. Both sides go through comparablePath, so two spellings of one path still
    // match.
    if (auto* player = stores_.player.data(); player && player->isPlaying() && player->currentURL()) {
        const QUrl& url = *player->currentURL();
        const QString playing = comparablePath(url.isLocalFile() ? url.toLocalFile() : url.path());
        if (versionFiles.count(playing)) player->pause();
    }
    variants_.clear();
    // The lists are compared so that a clear with the default layout already in place sends no
    // signal.
    const QVariantList before = sectionsList();
    sections_ = defaultSections();
    if (sectionsList() != before) emit sectionsChanged();
}

void EnhancedStudioPresenter::resetParametersForNewSong() {
    // Only the form returns to its defaults. The cards, the queue and the session stay, unlike in
    // clearWorkspace.
    parameters_.setValue(generation::params::MusicParameters{});
}

void EnhancedStudioPresenter::deleteVariant(const QString& variantId) {
    const std::optional<int> row = variants_.rowOf(variantId.toStdString());
    if (row) {
        deleteVariant(variants_.at(*row));
        return;
    }
    // A card already gone still has its waiting jobs and staging track removed.
    Variant v;
    v.id = variantId.toStdString();
    deleteVariant(v);
}

// The version comes by value because the first step takes its card out of the list. A reference
// into that list would be dead by the time the id and path are needed further down.
void EnhancedStudioPresenter::deleteVariant(Variant variant) {
    variants_.removeAll(variant.id);
    if (auto* queue = stores_.queue.data()) {
        // The ids are gathered first because removeJob changes the list being walked. Only waiting
        // jobs are removed: one already generating runs on, and its completion then finds no card
        // and stages nothing.
        std::vector<QUuid> waiting;
        for (const GenerationJob& j : queue->jobs().jobs())
            if (j.variantId == variant.id && j.status.is(Kind::queued)) waiting.push_back(j.id);
        for (const QUuid& id : waiting)
            queue->removeJob(id);
    }
    if (auto* sessions = stores_.sessions.data(); sessions && sessions->currentSession()) {
        for (const auto& t : sessions->currentSession()->stagingTracks) {
            if (t.variantId != variant.id) continue;
            sessions->deleteTrack(t.id);
            // The loop has to end here, since deleteTrack changes the list it walks. At most one
            // track is removed for a version.
            break;
        }
    }
    // A version that never got its audio ends here, and so does the bare one made from an id
    // alone.
    if (!variant.audioPath || variant.audioPath->empty()) return;
    const QString path = QString::fromStdString(*variant.audioPath);
    // The path is whatever the generator named: only a file of the staging
    // folder is the workspace's to delete.
    const QString staging =
        stores_.sessions ? stores_.sessions->fileStore().stagingDirectory() : QString();
    if (!liesInside(path, staging)) {
        foundation::AppLog::info(std::string(kNotDeletingOutside) + path.toStdString());
        return;
    }
    // On the session store's worker, behind the staging track's own file.
    stores_.sessions->removeStagingFileLater(comparablePath(path));
}

void EnhancedStudioPresenter::setEnhancing(bool v) {
    if (v == isEnhancingCaption_) return;
    isEnhancingCaption_ = v;
    emit isEnhancingCaptionChanged();
}

void EnhancedStudioPresenter::failEnhancement(const QString& message) {
    if (message != enhanceErrorMessage_) {
        enhanceErrorMessage_ = message;
        emit enhanceErrorMessageChanged();
    }
    setShowEnhanceError(true);
}

void EnhancedStudioPresenter::enhanceCaption() {
    const std::string style = parameters().style;
    if (style.empty()) return;
    auto* bridge = stores_.backend.data();
    if (!bridge || !bridge->isConnected()) {
        failEnhancement(QString::fromUtf8(kEnhanceNotConnected));
        return;
    }
    // Set before the task is started, because the task is what clears it. The other way round, a
    // task that finished at once would leave the flag on for good.
    setEnhancing(true);
    enhanceTask_ = runEnhancement(QPointer<EnhancedStudioPresenter>(this), style);
}

foundation::MainTask EnhancedStudioPresenter::runEnhancement(QPointer<EnhancedStudioPresenter> self,
                                                             std::string caption) {
    auto asked = self->stores_.backend->enhanceCaption(caption);
    const auto result = co_await asked;
    // Only the presenter is tested, as the back end is not used again after the wait.
    if (!self) co_return;
    if (result) {
        // Taken as returned, whatever was typed meanwhile; the other fields stay.
        self->parameters_.setStyle(QString::fromStdString(*result));
        self->setEnhancing(false);
        co_return;
    }
    const std::string why = result.error().description();
    // The reason goes to the log and to the alert, and the style keeps its text. The busy flag is
    // cleared last, once the message is in place.
    foundation::AppLog::error("Caption enhancement failed: " + why);
    self->failEnhancement(QString::fromUtf8(kEnhanceFailed) + QStringLiteral("\n\n") +
                          QString::fromStdString(why));
    self->setEnhancing(false);
}

// ---- extract results as a stem session ----

QObject* EnhancedStudioPresenter::stemSessionStoreObject() const { return stemSessions_.data(); }

void EnhancedStudioPresenter::setStemSessionStoreObject(QObject* o) {
    setStemSessionStore(qobject_cast<stem_sessions::store::StemSessionStore*>(o));
}

void EnhancedStudioPresenter::setStemSessionStore(stem_sessions::store::StemSessionStore* s) {
    if (s == stemSessions_.data()) return;
    stemSessions_ = s;
    // No attach here: none of this store's signals are observed, so there is nothing to rewire.
    emit storesChanged();
}

void EnhancedStudioPresenter::openExtractResultsAsStemSession() {
    // Gives the reference below a list to refer to when there is no library; being static, it
    // outlives the call.
    static const std::vector<library::Track> noTracks;
    const auto& tracks = stores_.library ? stores_.library->tracks() : noTracks;
    const QString folder =
        stores_.library ? stores_.library->fileStore().audioDirectory() : QString();
    const auto plan = extractStemSessionPlan(variants(), parameters(), tracks, folder);
    // Without a plan or a stem session store nothing happens, and no toast says so.
    if (!plan || !stemSessions_) return;
    auto made = stemSessions_->createSession(
        plan->name, plan->stems, plan->sourceTrackId,
        library::GenerationParams::from(parameters(), library::LibraryDate::now()),
        QString::fromLatin1(kExtractOriginAction), plan->originDetail);
    foundation::ToastManager& toasts = toasts_ ? *toasts_ : foundation::ToastManager::shared();
    if (!made) {
        const QString why = made.error().localizedDescription();
        toasts.show(QString::fromUtf8(kStemSessionFailed) + why,
                    foundation::Toasts::Style::Error, 3);
        std::fprintf(stderr, "[ERROR] %s%s\n", kStemSessionFailedLog, why.toUtf8().constData());
        return;
    }
    toasts.show(QString::fromUtf8(kStemSessionCreated), foundation::Toasts::Style::Success, 3);
    if (stores_.coordinator) {
        // The id is handed over before the tab is switched, so the Stems tab can find it there as
        // soon as it is shown.
        stores_.coordinator->setPendingStemSessionID(made->id);
        stores_.coordinator->setSelectedTab(handoff::AppTab::Stems);
    }
}

}  // namespace velkor::create
