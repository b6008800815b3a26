// The self-hosted and the cloud worker of the generation queue: each takes
// its own target's queued jobs one at a time, beside the local worker, and
// waits on its client's future; a stop ends that wait at once.

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>

#include "velkor/foundation/app_log.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"
#include "velkor/generation/remote/server_pool.hpp"
#include "velkor/generation/service_requests.hpp"
#include "velkor/generation/session_store.hpp"
#include "worker_calls.hpp"

namespace velkor::generation {

namespace {

using Kind = GenerationJobStatus::Kind;

// How a job's generation ended when it gave no file.
struct Failure {
    std::string description;
    // Set only from a client's result; folder and record errors leave it false and so count as
    // real failures.
    bool cancellation = false;
};

}  // namespace

// The returned callback may outlive the queue, so it holds a guarded pointer and tests it only
// when the posted call runs on the application object's thread. The queued connection lets the
// client carry on without waiting, which also means a report can arrive after its job has ended.
// The first string argument is ignored.
std::function<void(const std::string&, double, const std::string&)>
GenerationQueue::serviceProgressHandler(const QUuid& id) {
    const QPointer<GenerationQueue> self(this);
    return [self, id](const std::string&, double value, const std::string& message) {
        // On the client's thread: only the posting happens here.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, value, message] {
                if (self) self->applyServiceProgress(id, value, message);
            },
            Qt::QueuedConnection);
    };
}

void GenerationQueue::applyServiceProgress(const QUuid& id, double value,
                                           const std::string& message) {
    const GenerationJob* job = jobs_.find(id);
    // A report that arrives after the job ended changes nothing.
    if (!job || !job->status.is(Kind::generating)) return;
    // A value that is not a number keeps the fraction the job shows.
    const double fraction = std::isnan(value) ? job->status.progress : normalizedProgress(value);
    // The fraction is worked out before the update, so the job pointer is not needed afterwards.
    // With 0.4 showing, a NaN report keeps 0.4 but still replaces the message.
    jobs_.update(id, [&](GenerationJob& j) {
        j.status = GenerationJobStatus::generating(fraction);
        j.progressMessage = message;
    });
}

// Runs until no queued remote job is left or a stop is seen. The pool and the session store are
// guarded pointers because either can vanish while the coroutine waits, so both are tested again
// after the co_await.
foundation::MainTask GenerationQueue::processRemoteJobs(
    std::shared_ptr<QPromise<void>> ended, std::shared_ptr<WorkerCancel> cancel,
    std::optional<remote::RemoteGenerationService> fallback,
    QPointer<remote::ServerPoolManager> serverPool, QPointer<SessionStore> sessionStore,
    OnJobCompleted onJobCompleted) {
    using Outcome = remote::RemoteResult<remote::RemoteGenerationOutcome>;
    for (;;) {
        const GenerationJob* next = nullptr;
        // The scan restarts from the front for each job, since the list can change during a wait;
        // the first queued match in list order is taken.
        for (const auto& j : jobs_.jobs()) {
            if (j.target == GenerationTarget::remote && j.status.is(Kind::queued)) {
                next = &j;
                break;
            }
        }
        if (!next) break;
        // Copied before the update below, because next points into the list that is about to
        // change.
        const QUuid id = next->id;
        // Leaving the queued state keeps the next scan from picking this job again, and progress
        // reports are accepted only while it is generating.
        updateJob(id, [](GenerationJob& j) {
            j.status = GenerationJobStatus::generating(0);
            j.progressMessage = kRemoteStartText;
        });

        // The server the job names, whatever its state; else the pool's
        // choice; else the fallback. A client made for a pool server lives
        // for this one job.
        std::optional<remote::RemoteGenerationService> client;
        std::optional<QUuid> serverId;
        const remote::RemoteServiceSeam seam{clock_, {}};
        if (serverPool) {
            const std::optional<QUuid> assigned = jobs_.find(id)->assignedServerId;
            std::optional<remote::RemoteServer> chosen;
            if (assigned) chosen = serverPool->server(*assigned);
            // Also reached when the job names a server that the pool no longer has.
            if (!chosen) chosen = serverPool->nextServer({});
            if (chosen) {
                client.emplace(chosen->url, chosen->apiKey, seam);
                serverId = chosen->id;
            }
        }
        // A copy, so the fallback stays usable for later jobs.
        if (!client && fallback) client = *fallback;
        if (!client) {
            failJob(id, kNoRemoteServerMessage);
            continue;
        }
        // Comes after the no-client exit, so every path from here on must report an end to the
        // pool. There has been no wait since serverPool was tested, so it needs no second test
        // here.
        if (serverId) serverPool->markJobStarted(*serverId);
        // Every job counted as started on a server is counted once as ended.
        auto recordFailure = [&](const std::string& why) {
            if (serverId && serverPool) serverPool->recordJobFailure(*serverId, why);
        };

        // A missing session is created from this job's parameters; the check after it covers both
        // a missing store and a creation that left no session.
        if (sessionStore && !sessionStore->currentSession())
            sessionStore->createNewSession(jobs_.find(id)->parameters);
        if (!sessionStore || !sessionStore->currentSession()) {
            recordFailure(kNoSessionMessage);
            failJob(id, kNoSessionMessage);
            continue;
        }

        // The job's own session names its folder.
        const GenerationJob job = *jobs_.find(id);
        std::optional<remote::RemoteGenerationOutcome> outcome;
        Failure failure;
        // Outlives the if chain below, where folder goes out of scope, since filing the result
        // needs the folder the client was given.
        QString toldFolder;
        // Each step runs only if the one before it succeeded, so a bad folder or bad parameters
        // fail the job without any call to the server.
        if (auto folder = prepareOutputDirectory(job, *sessionStore); !folder) {
            failure.description = folder.error();
        } else if (auto record = remoteRequestRecord(job.parameters); !record) {
            failure.description = record.error();
        } else {
            toldFolder = *folder;
            const double started = clock_->uptime();
            // Shared by the client call and the cancel callback, so it lives as long as either
            // needs it.
            auto token = std::make_shared<remote::RemoteCancelToken>();
            QFuture<Outcome> call =
                client->generate(*record, *folder, true, serviceProgressHandler(id), token);
            // The first callback supplies the result for an interrupted wait, a cancelled failure,
            // so a stop goes through the same code as a client's own failure. The second passes
            // the cancel on to the client through the token.
            Outcome result = co_await detail::interruptible<Outcome>(
                std::move(call), cancel->interrupt,
                [] {
                    return Outcome(
                        std::unexpected(remote::RemoteFailure{remote::RemoteCancelled{}}));
                },
                [token] { token->cancel(); });
            // The wait is over, so its interrupt hook must not stay behind for a later stop to
            // call.
            cancel->interrupt = {};
            if (result) {
                // Recorded before any cancel check: a finished call counts as a completion for the
                // server even if the job was cancelled meanwhile. A call started at uptime 100 and
                // ended at 142 records 42.
                if (serverId && serverPool)
                    serverPool->recordJobCompletion(*serverId, clock_->uptime() - started);
                outcome = std::move(*result);
            } else {
                failure = {result.error().description(), result.error().cancelled()};
            }
        }

        if (outcome) {
            // A result's file stays where it is whatever happens next.
            if (cancel->cancelled) {
                markJobCancelled(id);
                break;
            }
            if (isJobCancelled(id)) continue;
            // A store gone meanwhile leaves the file where the client wrote it.
            if (sessionStore)
                outcome->filePath =
                    fileInJobFolder(job, *sessionStore, toldFolder, outcome->filePath);
            const foundation::JSONValue details =
                serviceResultDetails(outcome->metadata, client->serverURL());
            const auto done = updateJob(id, [&](GenerationJob& j) {
                j.status = GenerationJobStatus::completed();
                j.audioPath = outcome->filePath.toStdString();
                j.progressMessage = kRemoteCompletionText;
            });
            // The callback runs only if the update gave back a job, and it receives that updated
            // state.
            if (done && onJobCompleted)
                onJobCompleted(*done, QUrl::fromLocalFile(outcome->filePath), details);
            continue;
        }

        // Cancelled jobs pass here too, because the server's started count needs its matching end
        // whatever the reason.
        recordFailure(failure.description);
        if (sessionStore) cleanupPartialOutput(job, *sessionStore);
        // A real failure needs all three to be false: worker stopped, job cancelled, client
        // reporting cancellation. If only the client reports it, the job is marked cancelled and
        // the loop goes on.
        if (!cancel->cancelled && !isJobCancelled(id) && !failure.cancellation) {
            failJob(id, failure.description, "Remote generation job ");
            continue;
        }
        markJobCancelled(id);
        if (cancel->cancelled) break;
    }
    // Both ways out of the loop are breaks, so the promise is finished either way; a new exit
    // should be a break as well.
    ended->finish();
}

// Follows the same steps as the remote worker, but with one shared client for all jobs and no
// server choice or pool bookkeeping.
foundation::MainTask GenerationQueue::processCloudJobs(
    std::shared_ptr<QPromise<void>> ended, std::shared_ptr<WorkerCancel> cancel,
    std::shared_ptr<cloud::VIRIdiziDovevIzuveza> cloudService, QPointer<SessionStore> sessionStore,
    OnJobCompleted onJobCompleted) {
    using Outcome = cloud::CloudOutcome<cloud::CloudGenerationResult>;
    for (;;) {
        const GenerationJob* next = nullptr;
        for (const auto& j : jobs_.jobs()) {
            // The target test keeps the two workers apart: a queued remote job is passed over
            // here.
            if (j.target == GenerationTarget::cloud && j.status.is(Kind::queued)) {
                next = &j;
                break;
            }
        }
        if (!next) break;
        const QUuid id = next->id;
        // Done before the first wait, so a later scan cannot take the job twice.
        updateJob(id, [](GenerationJob& j) {
            j.status = GenerationJobStatus::generating(0);
            j.progressMessage = kCloudStartText;
        });

        if (sessionStore && !sessionStore->currentSession())
            sessionStore->createNewSession(jobs_.find(id)->parameters);
        if (!sessionStore || !sessionStore->currentSession()) {
            failJob(id, kNoSessionMessage);
            continue;
        }

        // This copy stays valid across the wait below, whatever happens to the queue's entry.
        const GenerationJob job = *jobs_.find(id);
        std::optional<cloud::CloudGenerationResult> outcome;
        Failure failure;
        QString toldFolder;
        if (auto folder = prepareOutputDirectory(job, *sessionStore); !folder) {
            failure.description = folder.error();
        } else if (auto record = cloudRequestRecord(job.parameters); !record) {
            failure.description = record.error();
        } else {
            toldFolder = *folder;
            auto token = std::make_shared<cloud::CloudCancelToken>();
            QFuture<Outcome> call = cloudService->generate(*record, folder->toStdString(),
                                                           serviceProgressHandler(id), token);
            Outcome result = co_await detail::interruptible<Outcome>(
                std::move(call), cancel->interrupt,
                [] {
                    return Outcome(std::unexpected(cloud::CloudFailure{cloud::CloudCancelled{}}));
                },
                [token] { token->cancel(); });
            // Cleared as soon as the wait ends, before the next job sets up its own.
            cancel->interrupt = {};
            if (result)
                outcome = std::move(*result);
            else
                failure = {result.error().description(), result.error().cancelled()};
        }

        if (outcome) {
            if (cancel->cancelled) {
                markJobCancelled(id);
                break;
            }
            // The job is already marked cancelled, so its status is left alone and the file is not
            // moved.
            if (isJobCancelled(id)) continue;
            const foundation::JSONValue details =
                serviceResultDetails(outcome->metadata, kCloudGeneratedBy);
            // Starts as the client's path, which stands if the store is gone.
            QString file = QString::fromStdString(outcome->filePath);
            if (sessionStore) {
                file = fileInJobFolder(job, *sessionStore, toldFolder, file);
                // Keeps the job's audioPath and the URL given to the callback on the same file.
                outcome->filePath = file.toStdString();
            }
            const auto done = updateJob(id, [&](GenerationJob& j) {
                j.status = GenerationJobStatus::completed();
                j.audioPath = outcome->filePath;
                j.progressMessage = kCloudCompletionText;
            });
            if (done && onJobCompleted) onJobCompleted(*done, QUrl::fromLocalFile(file), details);
            continue;
        }

        // Runs for failures and cancellations alike, before the job's final status is set.
        if (sessionStore) cleanupPartialOutput(job, *sessionStore);
        if (!cancel->cancelled && !isJobCancelled(id) && !failure.cancellation) {
            failJob(id, failure.description, "Cloud generation job ");
            continue;
        }
        markJobCancelled(id);
        // Only a stop ends the loop here; after a single cancelled job the next queued one is
        // taken.
        if (cancel->cancelled) break;
    }
    ended->finish();
}

}  // namespace velkor::generation
