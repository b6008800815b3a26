#pragma once
// The application-wide generation queue: the published job list, the start
// and stop of a run with at most one worker per target, the local worker that
// runs each local job on a freshly restarted back end into its own emptied
// staging folder, the self-hosted worker (a pool server or the fallback
// server per job, counted by the pool) and the cloud worker, the end-of-run
// unload of the back end's language model and the back end's cancel request
// after a stop. GUI thread only: the workers are GUI-thread tasks that give
// way only while they wait on the back end or a generation client.

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/json_value.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/generation_job.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"

namespace velkor::backend {
class BackendViewModel;
}

namespace velkor::generation::cloud {
class VIRIdiziDovevIzuveza;
}

namespace velkor::generation::remote {
class ServerPoolManager;
}

namespace velkor::generation {

class SessionStore;

// A progress value as the back end reports it, as a fraction: above 1 it is a
// percentage; then 0 or below gives 0 and above 1 gives 1.
double normalizedProgress(double value);

// The texts a job shows.
inline constexpr const char* kLocalStartText = "Preparing for local generation...";
inline constexpr const char* kRestartText = "Restarting backend for clean memory...";
inline constexpr const char* kLocalCompletionText = "Complete";
inline constexpr const char* kCancelledText = "Cancelled";
inline constexpr const char* kNoSessionMessage = "No session available";
inline constexpr const char* kNoAudioMessage = "No audio returned";
inline constexpr const char* kInvalidVariantMessage = "Invalid variant id";
inline constexpr const char* kRemoteStartText = "Submitting to remote server...";
inline constexpr const char* kRemoteCompletionText = "Complete (remote)";
inline constexpr const char* kCloudStartText = "Submitting to ZAR Odozu Cloud...";
inline constexpr const char* kCloudCompletionText = "Complete (cloud)";
inline constexpr const char* kNoRemoteServerMessage = "No remote server available";
inline constexpr const char* kCloudGeneratedBy = "ace-music-cloud";

// Asks the back end, when it has a client, to stop its running generation
// ("cancel_generation", no parameters, 5 s); the reply and any failure are
// ignored. Holds the bridge weakly.
foundation::MainTask requestGenerationCancel(QPointer<backend::BackendViewModel> backend);

// What the local worker shows while the request of a task mode runs.
const char* localModeText(params::StudioGenerationMode mode);

class GenerationQueue final : public QObject {
    Q_OBJECT
    Q_PROPERTY(velkor::generation::GenerationJobListModel* jobs READ jobList CONSTANT FINAL)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged FINAL)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY summaryTextChanged FINAL)
    Q_PROPERTY(std::optional<velkor::generation::GenerationJob> activeJob READ activeJob NOTIFY
                   activeJobChanged FINAL)

  public:
    // The completed job as changed, its audio file and the generator's details.
    using OnJobCompleted =
        std::function<void(const GenerationJob&, const QUrl&, const foundation::JSONValue&)>;

    // Job times for the server pool come from `clock`, which also runs the
    // self-hosted servers' poll waits (the process-wide scheduler by default).
    explicit GenerationQueue(QObject* parent = nullptr);
    explicit GenerationQueue(foundation::Scheduler& clock, QObject* parent = nullptr);
    // Releases the worker handles without cancelling them: the tasks hold the
    // queue weakly and end at their next resume.
    ~GenerationQueue() override;

    // The published list; callers append new jobs to it directly.
    GenerationJobListModel& jobs() { return jobs_; }
    const GenerationJobListModel& jobs() const { return jobs_; }
    GenerationJobListModel* jobList() { return &jobs_; }

    bool isProcessing() const { return isProcessing_; }
    backend::BackendViewModel* activeBackend() const;
    // Whether the target's worker handle is held, and the run it belongs to.
    bool hasProcessingTask(GenerationTarget t) const;
    std::optional<std::uint64_t> processingRun(GenerationTarget t) const;

    // Starts a run: nothing while one is going; else one worker per target
    // with queued jobs and a usable service: the local worker; the
    // self-hosted worker when a fallback client is given or the pool has an
    // enabled server; the cloud worker when a cloud client is given. Jobs of
    // a target without a worker stay queued and keep the run processing
    // until a stop. The fallback client is copied and the cloud client
    // shared, so the caller may drop either during the run; the pool and the
    // session store are held weakly.
    void startProcessing(backend::BackendViewModel& backend, SessionStore& sessionStore,
                         remote::RemoteGenerationService* remoteService,
                         std::shared_ptr<cloud::VIRIdiziDovevIzuveza> cloudService,
                         remote::ServerPoolManager* serverPool, OnJobCompleted onJobCompleted);
    // Whether a stop asks the back end to end its running generation.
    enum class BackendCancel { ask, skip };
    // Cancels the workers, cancels every queued and running job, ends the
    // run, and (unless told to skip it) asks the active back end to stop
    // generating when a local job stands cancelled.
    void stopProcessing(BackendCancel cancel = BackendCancel::ask);
    // The first running local job takes the back end's progress and texts.
    void updateActiveJobProgress(double progress, const std::string& stage,
                                 const std::string& message);
    // Removes the job only while it is queued.
    void removeJob(const QUuid& id);
    // Removes every completed, failed and cancelled job in one change.
    void clearCompleted();

    // The job bookkeeping the workers share.
    std::optional<GenerationJob> updateJob(const QUuid& id,
                                           const std::function<void(GenerationJob&)>& mutate);
    void markJobCancelled(const QUuid& id);
    // True when the job is cancelled or no longer in the list.
    bool isJobCancelled(const QUuid& id) const;
    // "<staging>/<SESSION-UUID>/<variant>", emptied and made; the error's
    // description when the variant id is not one plain name (nothing is
    // touched then) or the folder cannot be made.
    std::expected<QString, std::string> prepareOutputDirectory(const GenerationJob& job,
                                                               SessionStore& sessionStore);
    // Where the version written as `written` inside `toldFolder` (the job's
    // folder when it started) is now: moved into the job's folder in force when
    // a library move left the told one behind meanwhile (the engine writes
    // where it was told), found there when the move brought it; else `written`.
    QString fileInJobFolder(const GenerationJob& job, SessionStore& sessionStore,
                            const QString& toldFolder, const QString& written);
    // Removes the job's output folder; removes nothing for a variant id that
    // is not one plain name; every failure is ignored.
    void cleanupPartialOutput(const GenerationJob& job, SessionStore& sessionStore);
    // Ends the run when no job is queued or running, and asks `backend` to
    // unload its language model.
    void checkDoneProcessing(backend::BackendViewModel* backend);

    // The progress handler a self-hosted or cloud job's client is given: a
    // report (stage, fraction or percentage, message) may come from any
    // thread; it is applied on the GUI thread while the job still runs, and
    // a value that is not a number keeps the fraction the job shows.
    std::function<void(const std::string&, double, const std::string&)> serviceProgressHandler(
        const QUuid& id);

    std::optional<GenerationJob> activeJob() const;
    std::vector<GenerationJob> pendingJobs() const;
    std::vector<GenerationJob> completedJobs() const;
    QString summaryText() const;

  signals:
    void isProcessingChanged();
    void summaryTextChanged();
    void activeJobChanged();
    // A worker's launch task has ended (after its handle and end-of-run checks).
    void processingTaskEnded(velkor::generation::GenerationTarget target, quint64 run);

  private:
    // What a stop reaches in a running worker: the flag it reads at its
    // checks and the call it is waiting for, which ends at once.
    struct WorkerCancel {
        bool cancelled = false;
        std::function<void()> interrupt;
        void cancel();
    };
    struct WorkerHandle {
        std::uint64_t run = 0;
        std::shared_ptr<WorkerCancel> cancel;
        foundation::MainTask task;
    };

    static std::size_t slot(GenerationTarget t) { return std::size_t(t); }
    void setProcessing(bool on);
    void refreshDerived();
    bool hasQueued(GenerationTarget t) const;

    using StartWorker =
        std::function<void(std::shared_ptr<QPromise<void>>, std::shared_ptr<WorkerCancel>)>;
    // Puts a new run's handle in place, starts the worker, and waits for it:
    // then clears the handle if it still carries this run and checks whether
    // the queue is done.
    void launchWorker(GenerationTarget target, QPointer<backend::BackendViewModel> backend,
                      const StartWorker& startWorker);
    foundation::MainTask awaitWorker(GenerationTarget target, std::uint64_t run,
                                     QFuture<void> worker,
                                     QPointer<backend::BackendViewModel> backend);
    foundation::MainTask processLocalJobs(std::shared_ptr<QPromise<void>> ended,
                                          std::shared_ptr<WorkerCancel> cancel,
                                          QPointer<backend::BackendViewModel> backend,
                                          QPointer<SessionStore> sessionStore,
                                          OnJobCompleted onJobCompleted);
    foundation::MainTask processRemoteJobs(std::shared_ptr<QPromise<void>> ended,
                                           std::shared_ptr<WorkerCancel> cancel,
                                           std::optional<remote::RemoteGenerationService> fallback,
                                           QPointer<remote::ServerPoolManager> serverPool,
                                           QPointer<SessionStore> sessionStore,
                                           OnJobCompleted onJobCompleted);
    foundation::MainTask processCloudJobs(std::shared_ptr<QPromise<void>> ended,
                                          std::shared_ptr<WorkerCancel> cancel,
                                          std::shared_ptr<cloud::VIRIdiziDovevIzuveza> cloudService,
                                          QPointer<SessionStore> sessionStore,
                                          OnJobCompleted onJobCompleted);
    void applyServiceProgress(const QUuid& id, double value, const std::string& message);
    // Fails the job with `description`; with a worker phrase, also its "[ERROR] " line.
    void failJob(const QUuid& id, const std::string& description,
                 const char* workerPhrase = nullptr);
    foundation::MainTask unloadLanguageModel(QPointer<backend::BackendViewModel> backend);

    foundation::Scheduler* clock_;
    GenerationJobListModel jobs_;
    bool isProcessing_ = false;
    QPointer<backend::BackendViewModel> activeBackend_;
    // local, remote, cloud
    std::array<std::optional<WorkerHandle>, 3> processingTasks_;
    std::uint64_t nextRun_ = 1;
    // A run started since the language model was last unloaded.
    bool unloadOwed_ = false;
    // What the last notification said, to notify only on a real change.
    QString summary_;
    std::optional<GenerationJob> active_;
};

}  // namespace velkor::generation
