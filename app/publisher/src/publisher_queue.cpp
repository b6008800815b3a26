// The publish queue: library tracks queued once each, published one by one or
// all in queue order, published despite a duplicate warning, retried and
// cleared. Runs follow their candidates by id, so a candidate removed or
// cleared during a run moves no status onto another.

#include <algorithm>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"

#include "store_task.hpp"

namespace velkor::publisher {

namespace {

// A pipeline is running on the candidate: starting another would send the track twice.
bool isWorking(const PublishStatus& s) {
    // The single run asks only this question, so a candidate with a duplicate warning or a failure
    // may be started by it. The run over the whole queue adds its own exclusions on top.
    return std::holds_alternative<PublishStatus::Converting>(s.value) ||
           std::holds_alternative<PublishStatus::Fingerprinting>(s.value) ||
           std::holds_alternative<PublishStatus::CheckingDuplicates>(s.value) ||
           std::holds_alternative<PublishStatus::Uploading>(s.value);
}

bool isPublishedStatus(const PublishStatus& s) {
    return std::holds_alternative<PublishStatus::Published>(s.value);
}

}  // namespace

// Ids decide what is new: with A and B queued, a call with B and C appends just C. New candidates
// go to the back in the order given, which is the order runPublishAll later follows.
void PublisherStore::addCandidates(const std::vector<library::Track>& tracks) {
    // Compared with the queue as it stood before the call.
    std::set<QUuid> queued;
    for (const PublishCandidate& c : candidates_)
        queued.insert(c.id);
    bool added = false;
    for (const library::Track& t : tracks) {
        if (queued.contains(t.id)) continue;
        candidates_.push_back(PublishCandidate::from(t));
        added = true;
    }
    if (added) emit candidatesChanged();
}

// The index holds until candidates_ next changes. Across a co_await keep the id and ask again,
// since an erase before the entry shifts it: in A, B, C, removing A moves C from 2 to 1.
std::optional<std::size_t> PublisherStore::candidateIndex(const QUuid& id) const {
    for (std::size_t i = 0; i < candidates_.size(); ++i)
        if (candidates_[i].id == id) return i;
    return std::nullopt;
}

bool PublisherStore::anyCandidatePublished() const {
    return std::any_of(candidates_.begin(), candidates_.end(),
                       [](const PublishCandidate& c) { return isPublishedStatus(c.status); });
}

// Each call needs one endPublishing. With a single run and a full run overlapping the count goes
// 1, 2, 1, 0, and the flag drops at 0.
void PublisherStore::beginPublishing() {
    ++runningPublishes_;
    assign(isPublishing_, true, &PublisherStore::isPublishingChanged);
}

void PublisherStore::endPublishing() {
    // Overlapping runs: the flag stays up until the last of them ends.
    if (runningPublishes_ > 0) --runningPublishes_;
    assign(isPublishing_, runningPublishes_ > 0, &PublisherStore::isPublishingChanged);
}

// Turns the promise that publishTrack takes into a future the runs can co_await. The index must
// come from a lookup made with no suspension since.
QFuture<void> PublisherStore::runPipeline(std::size_t index, std::string keycloakId,
                                          backend::BackendViewModel* backend,
                                          library::LibraryStore* library) {
    auto done = startedPromise();
    QFuture<void> finished = done->future();
    publishTrack(index, std::move(keycloakId), backend, library, done);
    return finished;
}

// Just the id goes on to the coroutine, so the caller's candidate, possibly an element of the
// queue itself, need not outlive this call.
QFuture<void> PublisherStore::publishSingle(const PublishCandidate& candidate,
                                            backend::BackendViewModel* backend,
                                            library::LibraryStore* library) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runPublishSingle(candidate.id, false, backend, library, done);
    return f;
}

QFuture<void> PublisherStore::publishAnywaySkippingDuplicateCheck(
    const PublishCandidate& candidate, backend::BackendViewModel* backend,
    library::LibraryStore* library) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runPublishSingle(candidate.id, true, backend, library, done);
    return f;
}

// Parameters are held by value because the coroutine outlives its caller's arguments. The
// QPointers turn null if the backend or library is destroyed while the run is suspended, so data()
// is read afresh at each use.
foundation::MainTask PublisherStore::runPublishSingle(QUuid id, bool skipDuplicateCheck,
                                                      QPointer<backend::BackendViewModel> backend,
                                                      QPointer<library::LibraryStore> library,
                                                      std::shared_ptr<QPromise<void>> done) {
    // The early exits below finish nothing by hand: they rely on this guard holding the promise,
    // so it has to stand before the first co_return.
    Finish finish{std::move(done)};
    const std::optional<AuthContext> auth = co_await validAuthContext();
    if (!auth) co_return;
    // Finding the candidate and starting its pipeline are one step: no other run
    // can start it in between.
    const std::optional<std::size_t> at = candidateIndex(id);
    if (!at || isWorking(candidates_[*at].status)) co_return;
    // The flag and the reset status are set before the pipeline starts, replacing the duplicate
    // warning that runPublishAll would skip.
    if (skipDuplicateCheck) {
        PublishCandidate& c = candidates_[*at];
        c.skipDuplicateCheck = true;
        c.status = {PublishStatus::Unpublished{}};
        emit candidatesChanged();
    }
    // Placed after the last early exit, so no co_return can leave the count raised.
    beginPublishing();
    co_await runPipeline(*at, auth->keycloakId, backend.data(), library.data());
    // The queue may have changed during the pipeline, so the old index is not reused; a candidate
    // removed meanwhile gives nullopt and no catalogue fetch.
    const std::optional<std::size_t> now = candidateIndex(id);
    if (now && isPublishedStatus(candidates_[*now].status))
        co_await fetchCatalogue(backend.data(), nullptr);
    endPublishing();
}

QFuture<void> PublisherStore::publishAll(backend::BackendViewModel* backend,
                                         library::LibraryStore* library) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runPublishAll(backend, library, done);
    return f;
}

foundation::MainTask PublisherStore::runPublishAll(QPointer<backend::BackendViewModel> backend,
                                                   QPointer<library::LibraryStore> library,
                                                   std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> auth = co_await validAuthContext();
    if (!auth) co_return;
    beginPublishing();
    // A copy of the ids, since adding or removing candidates while a pipeline is suspended would
    // invalidate an iterator over candidates_. Tracks queued after this point wait for the next
    // run.
    std::vector<QUuid> ids;
    for (const PublishCandidate& c : candidates_)
        ids.push_back(c.id);
    for (const QUuid& id : ids) {
        // Read again when reached: an earlier pipeline or the user may have changed it.
        const std::optional<std::size_t> at = candidateIndex(id);
        if (!at) continue;
        // This reference points into candidates_ and must not be used after the co_await below.
        const PublishStatus& status = candidates_[*at].status;
        if (isPublishedStatus(status) || isWorking(status) ||
            std::holds_alternative<PublishStatus::DuplicateWarning>(status.value))
            continue;
        assign(currentPublishingTrackName_, OptionalText(candidates_[*at].title),
               &PublisherStore::currentPublishingTrackNameChanged);
        co_await runPipeline(*at, auth->keycloakId, backend.data(), library.data());
    }
    // Looks at the whole queue, so a candidate published by an earlier run and not yet cleared
    // also causes the fetch.
    if (anyCandidatePublished()) co_await fetchCatalogue(backend.data(), nullptr);
    endPublishing();
    assign(currentPublishingTrackName_, OptionalText(),
           &PublisherStore::currentPublishingTrackNameChanged);
    assign(currentPublishingStep_, OptionalText(), &PublisherStore::currentPublishingStepChanged);
}

// Starts nothing itself: failed candidates become unpublished again, and the next run picks them
// up. Duplicate warnings stay as they are.
void PublisherStore::retryFailed() {
    bool changed = false;
    for (PublishCandidate& c : candidates_)
        if (std::holds_alternative<PublishStatus::Failed>(c.status.value)) {
            c.status = {PublishStatus::Unpublished{}};
            changed = true;
        }
    if (changed) emit candidatesChanged();
}

void PublisherStore::clearCompleted() {
    const auto before = candidates_.size();
    std::erase_if(candidates_, [](const PublishCandidate& c) { return isPublishedStatus(c.status); });
    if (candidates_.size() != before) emit candidatesChanged();
}

// Matches by id, so an outdated copy of the candidate will do. A pipeline already started is not
// stopped here; the runs find the id gone at their next lookup.
void PublisherStore::removeCandidate(const PublishCandidate& candidate) {
    const auto before = candidates_.size();
    std::erase_if(candidates_, [&](const PublishCandidate& c) { return c.id == candidate.id; });
    if (candidates_.size() != before) emit candidatesChanged();
}

}  // namespace velkor::publisher
