#include "velkor/stem_sessions/stem_separation_run.hpp"

#include "velkor/shell/studio_coordinator.hpp"

namespace velkor::stem_sessions {

StemSeparationRun& StemSeparationRun::shared() {
    static StemSeparationRun* run = new StemSeparationRun;  // lives as long as the process
    return *run;
}

void StemSeparationRun::setFailure(std::optional<QString> text) {
    if (text == failure_) return;
    failure_ = std::move(text);
    emit changed();
}

QFuture<std::optional<QUuid>> StemSeparationRun::separateIntoSession(
    const QString& source, const QString& title, std::optional<QUuid> sourceTrackID,
    backend::StemSeparating* separator, StemSessionStore* store,
    shell::StudioCoordinator* coordinator, const QString& outputRoot) {
    if (isRunning_) {
        setFailure(QString::fromUtf8(alreadyRunningText));
        return QtFuture::makeReadyFuture(std::optional<QUuid>());
    }
    isRunning_ = true;
    failure_.reset();
    status_ = QStringLiteral("Splitting \u201c%1\u201d\u2026").arg(title);
    request_ = Request{source, title, sourceTrackID, separator, store, coordinator, outputRoot};
    promise_ = std::make_shared<QPromise<std::optional<QUuid>>>();
    promise_->start();
    auto future = promise_->future();
    emit changed();
    if (!holds_) {
        failure_ = QString::fromUtf8(notBuiltText);
        end(std::nullopt);
    }
    return future;
}

void StemSeparationRun::end(std::optional<QUuid> session) {
    if (!isRunning_) return;
    if (session) {
        lastSessionID_ = session;
        if (request_ && request_->coordinator) {
            request_->coordinator->setPendingStemSessionID(session);
            request_->coordinator->setSelectedTab(shell::AppTab::Stems);
        }
    }
    isRunning_ = false;
    status_.reset();
    auto promise = std::move(promise_);
    emit changed();
    if (promise) {
        promise->addResult(session);
        promise->finish();
    }
}

void StemSeparationRun::finishHeldForTesting(const QUuid& sessionID) { end(sessionID); }

void StemSeparationRun::failHeldForTesting(const QString& failure) {
    if (!isRunning_) return;
    failure_ = failure;
    end(std::nullopt);
}

void StemSeparationRun::resetForTesting() {
    if (isRunning_) end(std::nullopt);
    failure_.reset();
    status_.reset();
    lastSessionID_.reset();
    request_.reset();
    holds_ = false;
    emit changed();
}

}  // namespace velkor::stem_sessions
