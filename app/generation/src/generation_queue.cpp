/*
 * Runs queued generation jobs with one worker per target, so local, remote and cloud jobs can
 * progress side by side while the jobs of the local worker run one after another. startProcessing
 * launches the workers, and awaitWorker waits for the end of each one and lets checkDoneProcessing
 * decide whether the run is over. The job list is the shared state: workers find work in it, write
 * status back to it, and look there after each wait to learn whether a job was cancelled. Each
 * worker has a run number, so one that is still ending after a stop cannot disturb its successor.
 */
#include "velkor/generation/generation_queue.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/plain_name.hpp"
#include "velkor/generation/local/local_requests.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"
#include "velkor/generation/remote/server_pool.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/file_store.hpp"
#include "worker_calls.hpp"

namespace velkor::generation {

namespace {

using backend::BackendError;
using backend::CallCancelled;
using backend::GeneratedAudio;
using backend::RPCClientError;
using Kind = GenerationJobStatus::Kind;

// A variant id names one folder inside the session's staging folder: an
// empty one, ".", ".." or one holding "/" would name the session's folder or
// one above it, whose removal takes other versions' audio with it. The
// interface's one rule for names from outside, which also refuses a hidden
// name and a backslash.
bool isPlainVariantName(const std::string& name) {
    return foundation::isPlainName(name);
}

// Builds the path without checking it. The variant id must already have passed isPlainVariantName,
// or the path could lead out of the session's folder.
QString jobFolderPath(const GenerationJob& job, SessionStore& sessionStore) {
    // The session's own staging folder: its id as upper-case UUID text.
    return sessionStore.fileStore().stagingDirectory() + "/" +
           foundation::idText(job.sessionId) + "/" +
           QString::fromStdString(job.variantId);
}

// Whatever is at `path` goes; a link goes itself, never what it points to.
void removeJobFolder(const QString& path) {
    // The link test comes first because the other tests follow links: a link to a folder would
    // count as a folder and have its target emptied, and a broken link would count as missing.
    const QFileInfo at(path);
    if (at.isSymLink() || (at.exists() && !at.isDir()))
        QFile::remove(path);
    else if (at.isDir())
        QDir(path).removeRecursively();
}

// The call the worker waits for, ending with the bridge's cancellation the
// moment the worker is stopped.
template <class T>
QFuture<std::expected<T, BackendError>> interruptible(QFuture<std::expected<T, BackendError>> call,
                                                      std::function<void()>& interrupt) {
    using Result = std::expected<T, BackendError>;
    // The helper is handed the worker's interrupt slot, which WorkerCancel::cancel calls. The
    // awaited call then yields a cancellation error, so the worker goes through its usual error
    // path.
    return detail::interruptible<Result>(std::move(call), interrupt, [] {
        return Result(std::unexpected(BackendError(CallCancelled{})));
    });
}

template <class T>
QFuture<std::expected<T, BackendError>> failedCall(BackendError e) {
    // A future that is already finished, so the worker can await a call that could not be made
    // just like a real one.
    return QtFuture::makeReadyFuture<std::expected<T, BackendError>>(std::unexpected(std::move(e)));
}

}  // namespace

// Accepts a fraction or a percentage and returns 0 to 1. A value above 1 is read as a percentage:
// 40 gives 0.4, while 1 stays 1 and means done. 250 becomes 2.5 and is capped at 1.
double normalizedProgress(double value) {
    if (value > 1) value /= 100;
    // Written as a negation so that NaN, which fails every comparison, gives 0 as well as negative
    // values do.
    if (!(value > 0)) return 0;
    return value > 1 ? 1 : value;
}

const char* localModeText(params::StudioGenerationMode mode) {
    switch (mode) {
        case params::StudioGenerationMode::textToMusic:
            return "Generating music locally...";
        case params::StudioGenerationMode::cover:
            return "Generating cover/style transfer locally...";
        case params::StudioGenerationMode::continuation:
            return "Generating audio continuation locally...";
        case params::StudioGenerationMode::repaint:
            return "Repainting audio section locally...";
        case params::StudioGenerationMode::extract:
            return "Extracting stems locally...";
        case params::StudioGenerationMode::lego:
            return "Generating stem with context locally...";
        case params::StudioGenerationMode::autoComplete:
            return "Auto-completing arrangement locally...";
    }
    return "Generating music locally...";
}

void GenerationQueue::WorkerCancel::cancel() {
    // Set before the call is interrupted, because the worker reads this flag as soon as it
    // resumes.
    cancelled = true;
    // Taken out of the slot before it is called, so it runs once even if the worker resumes inside
    // the call and writes to the slot itself. A moved-from function has no guaranteed state, hence
    // the explicit clearing.
    if (auto stop = std::move(interrupt)) {
        interrupt = {};
        stop();
    }
}

GenerationQueue::GenerationQueue(QObject* parent)
    : GenerationQueue(foundation::app_scheduler(), parent) {}

GenerationQueue::GenerationQueue(foundation::Scheduler& clock, QObject* parent)
    : QObject(parent), clock_(&clock) {
    // Any change to the list, from a worker or from a user, brings the summary and the active job
    // up to date.
    connect(&jobs_, &GenerationJobListModel::changed, this, &GenerationQueue::refreshDerived);
}

GenerationQueue::~GenerationQueue() = default;

backend::BackendViewModel* GenerationQueue::activeBackend() const {
    return activeBackend_.data();
}

bool GenerationQueue::hasProcessingTask(GenerationTarget t) const {
    return processingTasks_[slot(t)].has_value();
}

// The number matches the one sent with processingTaskEnded, so a listener can tell which worker
// ended.
std::optional<std::uint64_t> GenerationQueue::processingRun(GenerationTarget t) const {
    const auto& h = processingTasks_[slot(t)];
    return h ? std::optional(h->run) : std::nullopt;
}

void GenerationQueue::setProcessing(bool on) {
    if (on == isProcessing_) return;
    isProcessing_ = on;
    emit isProcessingChanged();
    // The summary is worded differently during a run, so it must be recomputed even though the
    // list did not change.
    refreshDerived();
}

void GenerationQueue::refreshDerived() {
    QString summary = summaryText();
    if (summary != summary_) {
        // Stored before the signal, so a handler that reads the property back gets the new text.
        summary_ = std::move(summary);
        emit summaryTextChanged();
    }
    auto active = activeJob();
    if (active != active_) {
        active_ = std::move(active);
        emit activeJobChanged();
    }
}

bool GenerationQueue::hasQueued(GenerationTarget t) const {
    for (const auto& j : jobs_.jobs())
        if (j.target == t && j.status.is(Kind::queued)) return true;
    return false;
}

// ---- starting and stopping a run ----

void GenerationQueue::startProcessing(backend::BackendViewModel& backend,
                                      SessionStore& sessionStore,
                                      remote::RemoteGenerationService* remoteService,
                                      std::shared_ptr<cloud::VIRIdiziDovevIzuveza> cloudService,
                                      remote::ServerPoolManager* serverPool,
                                      OnJobCompleted onJobCompleted) {
    // A call during a run is ignored. Jobs appended meanwhile are picked up by a worker of their
    // target that is still looping.
    if (isProcessing_) return;
    setProcessing(true);
    activeBackend_ = &backend;
    // Owes one language-model unload for this run, paid by checkDoneProcessing.
    unloadOwed_ = true;
    // Workers go on after this function returns, so they hold guarded pointers that turn null if
    // the backend or session store is destroyed.
    const QPointer<backend::BackendViewModel> bridge = &backend;
    const QPointer<SessionStore> sessions = &sessionStore;
    bool anyQueued = false;
    if (hasQueued(GenerationTarget::local)) {
        anyQueued = true;
        // Capturing by reference works because launchWorker calls the function before it returns;
        // the worker takes its own copies as coroutine parameters.
        launchWorker(GenerationTarget::local, bridge, [&](auto ended, auto cancel) {
            processLocalJobs(std::move(ended), std::move(cancel), bridge, sessions, onJobCompleted);
        });
    }
    // A target whose service is missing keeps its jobs queued, and the run
    // processing, until a stop.
    if (hasQueued(GenerationTarget::remote)) {
        anyQueued = true;
        // Either source will do: a client passed in, or a pool with at least one enabled server.
        if (remoteService || (serverPool && !serverPool->enabledServers().empty())) {
            // The fallback is copied: the caller's client need not outlive the run.
            std::optional<remote::RemoteGenerationService> fallback;
            if (remoteService) fallback = *remoteService;
            const QPointer<remote::ServerPoolManager> pool = serverPool;
            launchWorker(GenerationTarget::remote, bridge, [&](auto ended, auto cancel) {
                processRemoteJobs(std::move(ended), std::move(cancel), fallback, pool, sessions,
                                  onJobCompleted);
            });
        }
    }
    if (hasQueued(GenerationTarget::cloud)) {
        anyQueued = true;
        if (cloudService) {
            launchWorker(GenerationTarget::cloud, bridge, [&](auto ended, auto cancel) {
                processCloudJobs(std::move(ended), std::move(cancel), cloudService, sessions,
                                 onJobCompleted);
            });
        }
    }
    // With nothing queued no worker was launched, so no worker's end would ever close the run.
    if (!anyQueued) setProcessing(false);
}

void GenerationQueue::stopProcessing(BackendCancel cancel) {
    for (auto& handle : processingTasks_) {
        if (!handle) continue;
        // Ends the call the worker is waiting in, if there is one; otherwise the worker sees the
        // flag at its next check.
        handle->cancel->cancel();
        // Empties the slot at once, so a new run can start for this target while the old worker is
        // still ending.
        handle.reset();
    }
    // Jobs are marked here rather than left to the workers, so the list is right as soon as the
    // stop returns, including queued jobs no worker had reached.
    for (int row = 0; row < jobs_.count(); ++row) {
        const GenerationJob& j = jobs_.at(row);
        if (!j.status.is(Kind::queued) && !j.status.is(Kind::generating)) continue;
        const QUuid id = j.id;
        jobs_.update(id, [](GenerationJob& job) {
            job.status = GenerationJobStatus::cancelled();
            job.progressMessage = kCancelledText;
        });
    }
    setProcessing(false);
    bool localCancelled = false;
    for (const auto& j : jobs_.jobs())
        if (j.target == GenerationTarget::local && j.status.is(Kind::cancelled))
            localCancelled = true;
    // The backend is told only if the caller asks for it and a local job stands cancelled; a run
    // of remote jobs alone gives it nothing to stop.
    if (localCancelled && cancel == BackendCancel::ask) requestGenerationCancel(activeBackend_);
    activeBackend_ = nullptr;
}

// Takes the pointer by value so that the coroutine keeps its own copy; the caller clears
// activeBackend_ right after starting it.
foundation::MainTask requestGenerationCancel(QPointer<backend::BackendViewModel> backend) {
    if (!backend) co_return;
    // The shared pointer keeps the client alive across the wait, even if the backend is destroyed
    // meanwhile.
    std::shared_ptr<backend::JSONRPCClient> client = backend->client();
    if (!client) co_return;
    // Whatever comes back, or nothing within the time-out, changes nothing here.
    co_await client->send("cancel_generation", std::nullopt, 5);
}

// Runs after each worker's end. A job still queued or generating for any target keeps the run
// open, so a local worker that ends first does not close it under a remote one.
void GenerationQueue::checkDoneProcessing(backend::BackendViewModel* backend) {
    for (const auto& j : jobs_.jobs())
        if (j.status.is(Kind::queued) || j.status.is(Kind::generating)) return;
    setProcessing(false);
    activeBackend_ = nullptr;
    // Once per end of the queue: when several workers end after the last
    // job, only the first of their checks asks for the unload.
    if (!unloadOwed_) return;
    // A stop does not clear this, so the unload is still asked for when the stopped worker ends
    // with no job left open.
    unloadOwed_ = false;
    if (backend) unloadLanguageModel(backend);
}

foundation::MainTask GenerationQueue::unloadLanguageModel(
    QPointer<backend::BackendViewModel> backend) {
    if (!backend) co_return;
    // A failure is just logged: the jobs are already finished and their results do not depend on
    // it.
    const auto reply = co_await backend->unloadLLM();
    if (reply)
        foundation::AppLog::info("LLM unloaded after queue completed");
    else
        foundation::AppLog::error("Failed to unload LLM: " + reply.error().description());
}

// ---- editing the list ----

void GenerationQueue::updateActiveJobProgress(double progress, const std::string& stage,
                                              const std::string& message) {
    // Progress reports carry no job id. They go to the first generating local job, which is enough
    // as the local worker runs one job at a time.
    const GenerationJob* running = nullptr;
    for (const auto& j : jobs_.jobs()) {
        if (j.target == GenerationTarget::local && j.status.is(Kind::generating)) {
            running = &j;
            break;
        }
    }
    if (!running) return;
    const double fraction = normalizedProgress(progress);
    jobs_.update(running->id, [&](GenerationJob& j) {
        j.status = GenerationJobStatus::generating(fraction);
        // With stage "Mixing" and message "step 3" the text becomes "Mixing: step 3". If both are
        // empty the previous text stays and just the fraction moves.
        if (!stage.empty() && !message.empty())
            j.progressMessage = stage + ": " + message;
        else if (!stage.empty())
            j.progressMessage = stage;
        else if (!message.empty())
            j.progressMessage = message;
    });
}

// Removes a job only while it is queued. One that is generating has a worker holding its id, and
// has to be cancelled instead.
void GenerationQueue::removeJob(const QUuid& id) {
    const auto row = jobs_.rowOf(id);
    if (!row || !jobs_.at(*row).status.is(Kind::queued)) return;
    jobs_.removeAt(*row);
}

void GenerationQueue::clearCompleted() {
    jobs_.removeIf([](const GenerationJob& j) { return j.status.isFinished(); });
}

std::optional<GenerationJob> GenerationQueue::updateJob(
    const QUuid& id, const std::function<void(GenerationJob&)>& mutate) {
    return jobs_.update(id, mutate);
}

void GenerationQueue::markJobCancelled(const QUuid& id) {
    const GenerationJob* j = jobs_.find(id);
    // A finished job keeps its outcome: a cancellation that comes too late does not turn a
    // completed job into a cancelled one.
    if (!j || j->status.isFinished()) return;
    jobs_.update(id, [](GenerationJob& job) {
        job.status = GenerationJobStatus::cancelled();
        job.progressMessage = kCancelledText;
    });
}

bool GenerationQueue::isJobCancelled(const QUuid& id) const {
    const GenerationJob* j = jobs_.find(id);
    // A job no longer in the list counts as cancelled, so the worker drops its result instead of
    // looking for a row that is gone.
    return !j || j->status.is(Kind::cancelled);
}

std::expected<QString, std::string> GenerationQueue::prepareOutputDirectory(
    const GenerationJob& job, SessionStore& sessionStore) {
    // Checked before any path is built, because the next step deletes whatever that path names.
    if (!isPlainVariantName(job.variantId)) return std::unexpected(kInvalidVariantMessage);
    // Held until the return, so the staging folder cannot move between the removal and the
    // creation.
    const library::FileStore::CarriedWrite held = sessionStore.fileStore().holdAudioWrite();
    const QString path = jobFolderPath(job, sessionStore);
    // A leftover that cannot be removed is reused as it is.
    removeJobFolder(path);
    // mkpath also succeeds for a folder that already exists, which is how a leftover is reused.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return std::unexpected("Could not create the output folder " + path.toStdString());
    return path;
}

// toldFolder is the path the backend was given when the job began. The library may have moved
// since, so the file is placed by the folder that applies now, and that path is returned.
QString GenerationQueue::fileInJobFolder(const GenerationJob& job, SessionStore& sessionStore,
                                         const QString& toldFolder, const QString& written) {
    // The folder read and the file moved with a library move held off; the
    // job's folder lies three folders below the audio folder.
    const library::FileStore& files = sessionStore.fileStore();
    const library::FileStore::CarriedWrite held = files.holdAudioWrite();
    return files.fileIntoFolderInForce(toldFolder, jobFolderPath(job, sessionStore), written, 3);
}

void GenerationQueue::cleanupPartialOutput(const GenerationJob& job, SessionStore& sessionStore) {
    // The worker also comes here after prepareOutputDirectory refused a name, so the same name
    // must be refused again before anything is deleted.
    if (!isPlainVariantName(job.variantId)) return;
    removeJobFolder(jobFolderPath(job, sessionStore));
}

// ---- views of the list ----

std::optional<GenerationJob> GenerationQueue::activeJob() const {
    for (const auto& j : jobs_.jobs())
        if (j.status.is(Kind::generating)) return j;
    return std::nullopt;
}

std::vector<GenerationJob> GenerationQueue::pendingJobs() const {
    std::vector<GenerationJob> out;
    for (const auto& j : jobs_.jobs())
        if (j.status.is(Kind::queued)) out.push_back(j);
    return out;
}

std::vector<GenerationJob> GenerationQueue::completedJobs() const {
    std::vector<GenerationJob> out;
    for (const auto& j : jobs_.jobs())
        if (j.status.isFinished()) out.push_back(j);
    return out;
}

// During a run it counts generating and queued jobs, otherwise completed and failed ones, such as
// "3 completed, 1 failed". An empty list gives no text, while a list holding just cancelled jobs
// reads "Queue empty".
QString GenerationQueue::summaryText() const {
    int generating = 0, queued = 0, completed = 0, failed = 0;
    for (const auto& j : jobs_.jobs()) {
        switch (j.status.kind) {
            case Kind::generating:
                ++generating;
                break;
            case Kind::queued:
                ++queued;
                break;
            case Kind::completed:
                ++completed;
                break;
            case Kind::failed:
                ++failed;
                break;
            case Kind::cancelled:
                break;
        }
    }
    if (isProcessing_)
        return QString::number(generating) + " generating, " + QString::number(queued) + " queued";
    if (jobs_.count() == 0) return {};
    QStringList parts;
    if (completed > 0) parts << QString::number(completed) + " completed";
    if (failed > 0) parts << QString::number(failed) + " failed";
    return parts.isEmpty() ? QStringLiteral("Queue empty") : parts.join(", ");
}

// ---- the local worker ----

void GenerationQueue::launchWorker(
    GenerationTarget target, QPointer<backend::BackendViewModel> backend,
    const std::function<void(std::shared_ptr<QPromise<void>>, std::shared_ptr<WorkerCancel>)>&
        startWorker) {
    // Unique per launch, so code that wakes up late can tell its own handle from that of a newer
    // worker for the same target.
    const std::uint64_t run = nextRun_++;
    auto cancel = std::make_shared<WorkerCancel>();
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    // Taken before the promise is handed over, since after the move below this function can no
    // longer reach it.
    QFuture<void> worker = ended->future();
    // The handle is in place before the worker takes its first job, so a
    // stop reaches it from the start.
    processingTasks_[slot(target)] = WorkerHandle{run, cancel, {}};
    // The worker alone holds its promise: a worker that ends with the queue
    // gone drops it unfinished, and the launch task ends with it.
    startWorker(std::move(ended), std::move(cancel));
    foundation::MainTask task = awaitWorker(target, run, std::move(worker), std::move(backend));
    // Looked up again because the worker may already have ended, taking its handle with it, for
    // example when it never had to wait. The task is kept only if the handle is still this run's.
    auto& handle = processingTasks_[slot(target)];
    if (handle && handle->run == run) handle->task = std::move(task);
}

foundation::MainTask GenerationQueue::awaitWorker(GenerationTarget target, std::uint64_t run,
                                                  QFuture<void> worker,
                                                  QPointer<backend::BackendViewModel> backend) {
    // Resumes when the worker finishes its promise or drops it.
    co_await worker;
    // A worker still ending after a stop leaves a newer run's handle alone.
    auto& handle = processingTasks_[slot(target)];
    if (handle && handle->run == run) handle.reset();
    // Comes after the handle is cleared and before the signal, so a listener sees both the slot
    // and the processing state already settled.
    checkDoneProcessing(backend.data());
    emit processingTaskEnded(target, run);
}

void GenerationQueue::failJob(const QUuid& id, const std::string& description,
                              const char* workerPhrase) {
    const auto job = jobs_.update(id, [&](GenerationJob& j) {
        j.status = GenerationJobStatus::failed(description);
        j.progressMessage = "Error: " + description;
    });
    // A job that has left the list gives no result and so no log line. Callers that pass no phrase
    // want just the status set.
    if (job && workerPhrase)
        foundation::AppLog::error(std::string(workerPhrase) + job->displayLabel + " (" +
                                  job->variantId + ") failed: " + description);
}

foundation::MainTask GenerationQueue::processLocalJobs(std::shared_ptr<QPromise<void>> ended,
                                                       std::shared_ptr<WorkerCancel> cancel,
                                                       QPointer<backend::BackendViewModel> backend,
                                                       QPointer<SessionStore> sessionStore,
                                                       OnJobCompleted onJobCompleted) {
    // Takes the first queued local job, runs it and looks again. A stop leaves the loop, whereas a
    // failure or the cancellation of one job moves on to the next.
    for (;;) {
        // The list is read afresh at every step: jobs appended, removed or
        // cancelled meanwhile are seen at once.
        const GenerationJob* next = nullptr;
        for (const auto& j : jobs_.jobs()) {
            if (j.target == GenerationTarget::local && j.status.is(Kind::queued)) {
                next = &j;
                break;
            }
        }
        if (!next) break;
        // Copied because next points into the job vector, which can change during any of the waits
        // below.
        const QUuid id = next->id;
        updateJob(id, [](GenerationJob& j) {
            // Marked before the first wait. From here on removeJob refuses the job, and the next
            // search does not find it again.
            j.status = GenerationJobStatus::generating(0);
            j.progressMessage = kLocalStartText;
        });

        // A fresh process before every job, so each starts with clean
        // memory; a stop does not cut the restart short.
        updateJob(id, [](GenerationJob& j) { j.progressMessage = kRestartText; });
        if (backend) co_await backend->restartForGeneration();
        // The worker's flag is tested before the job's own state: a stop ends the loop, while a
        // job cancelled alone just passes to the next.
        if (cancel->cancelled) {
            markJobCancelled(id);
            break;
        }
        if (isJobCancelled(id)) continue;

        if (sessionStore && !sessionStore->currentSession()) {
            // Copied out of the list first, so creating the session does not depend on a pointer
            // into it.
            const params::MusicParameters parameters = jobs_.find(id)->parameters;
            sessionStore->createNewSession(parameters);
        }
        // Tested again because creating a session may not have produced one. It also catches a
        // session store that was destroyed during the restart.
        if (!sessionStore || !sessionStore->currentSession()) {
            failJob(id, kNoSessionMessage);
            continue;
        }

        // The job's own session names its folder, also when a new current
        // session was just made.
        const GenerationJob job = *jobs_.find(id);
        // Starts out holding an empty value, not an error, so folderError has to be tested before
        // outcome tells anything.
        std::expected<GeneratedAudio, BackendError> outcome;
        std::optional<std::string> folderError;
        bool emptyList = false;
        QString toldFolder;
        if (auto folder = prepareOutputDirectory(job, *sessionStore); !folder) {
            folderError = folder.error();
        } else {
            toldFolder = *folder;
            const std::string outputDir = folder->toStdString();
            const params::MusicParameters& p = job.parameters;
            updateJob(
                id, [&](GenerationJob& j) { j.progressMessage = localModeText(p.generationMode); });
            if (p.generationMode == params::StudioGenerationMode::textToMusic) {
                using List = std::vector<GeneratedAudio>;
                // Parameters that cannot be turned into arguments become a failed call, so they
                // take the same error path as a failure of the backend.
                auto args = local::textToMusicArguments(p, outputDir);
                QFuture<std::expected<List, BackendError>> call =
                    !args      ? failedCall<List>(args.error())
                    : !backend ? failedCall<List>(RPCClientError::notRunning())
                               : backend->generateMusic(*args);
                auto list = co_await interruptible(std::move(call), cancel->interrupt);
                // The call is over, so its interrupt is dropped; a later stop then has just the
                // flag to set.
                cancel->interrupt = {};
                // The backend answers with a list, of which the first entry is used. An empty list
                // is a success without audio, so it is kept apart from an error.
                if (!list)
                    outcome = std::unexpected(std::move(list.error()));
                else if (list->empty())
                    emptyList = true;
                else
                    outcome = std::move(list->front());
            } else {
                QFuture<std::expected<GeneratedAudio, BackendError>> call =
                    backend ? local::generateForMode(*backend, p, outputDir)
                            : failedCall<GeneratedAudio>(RPCClientError::notRunning());
                outcome = co_await interruptible(std::move(call), cancel->interrupt);
                cancel->interrupt = {};
            }
        }

        if (!folderError && (outcome || emptyList)) {
            // A result: the files stay where they are whatever happens next.
            if (cancel->cancelled) {
                // The result arrived although the run was stopped: the job is marked cancelled and
                // completion is not reported.
                markJobCancelled(id);
                break;
            }
            if (isJobCancelled(id)) continue;
            if (emptyList) {
                updateJob(id, [](GenerationJob& j) {
                    j.status = GenerationJobStatus::failed(kNoAudioMessage);
                    j.progressMessage = std::string("Error: ") + kNoAudioMessage;
                });
                continue;
            }
            // A remote address, or a session store that is gone, leaves the url as the backend
            // gave it.
            if (sessionStore && outcome->url.isLocalFile())
                outcome->url = QUrl::fromLocalFile(fileInJobFolder(
                    job, *sessionStore, toldFolder, outcome->url.toLocalFile()));
            const auto done = updateJob(id, [&](GenerationJob& j) {
                j.status = GenerationJobStatus::completed();
                j.audioPath = outcome->url.toLocalFile().toStdString();
                j.progressMessage = kLocalCompletionText;
            });
            // The callback gets the updated job, and is skipped if the job has left the list.
            if (done && onJobCompleted) onJobCompleted(*done, outcome->url, outcome->metadata);
            continue;
        }

        // The folder error is tested first because outcome then still holds a value, and asking it
        // for an error would be undefined.
        const bool cancellation = !folderError && outcome.error().isCancelled();
        const std::string description = folderError ? *folderError : outcome.error().description();
        // Reached on errors and cancellations alike, so no partial audio is left in the job's
        // folder.
        if (sessionStore) cleanupPartialOutput(job, *sessionStore);
        // A failure is reported only if nothing points to a cancellation: not the worker's flag,
        // not the job's status, not the backend's own answer. A cancellation from the backend
        // alone marks this job and lets the loop go on.
        if (!cancel->cancelled && !isJobCancelled(id) && !cancellation) {
            failJob(id, description, "Local generation job ");
            continue;
        }
        markJobCancelled(id);
        if (cancel->cancelled) break;
    }
    // Every way out of the loop leads here. Finishing the promise resumes awaitWorker, which
    // clears the slot and checks whether the run is done.
    ended->finish();
}

}  // namespace velkor::generation
