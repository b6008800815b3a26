#pragma once
// The one song-to-stems split of the whole application at a time. Until the
// stem sessions are built a split ends at once with a failure that says so;
// a test may hold the request instead and end it itself. GUI thread only.

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include "velkor/backend/stem_separating.hpp"
#include "velkor/shell/studio_coordinator.hpp"
#include "velkor/stem_sessions/stem_session_store.hpp"

namespace velkor::stem_sessions {

class StemSeparationRun : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed FINAL)
    Q_PROPERTY(QString status READ statusText NOTIFY changed FINAL)
    Q_PROPERTY(QString failure READ failureText NOTIFY changed FINAL)

  public:
    static constexpr const char* alreadyRunningText =
        "A song is already being split. Separation uses the whole machine, so it runs one at a "
        "time \u2014 this one will finish first.";
    static constexpr const char* notBuiltText = "Stem sessions are not built yet.";

    // What a started split was asked to do.
    struct Request {
        QString source;
        QString title;
        std::optional<QUuid> sourceTrackID;
        backend::StemSeparating* separator = nullptr;
        QPointer<StemSessionStore> store;
        QPointer<shell::StudioCoordinator> coordinator;
        QString outputRoot;
    };

    static StemSeparationRun& shared();

    bool isRunning() const { return isRunning_; }
    const std::optional<QString>& status() const { return status_; }
    const std::optional<QString>& failure() const { return failure_; }
    void setFailure(std::optional<QString> text);
    const std::optional<QUuid>& lastSessionID() const { return lastSessionID_; }
    QString statusText() const { return status_.value_or(QString()); }
    QString failureText() const { return failure_.value_or(QString()); }

    // Splits `source` into a new session; the new session's id, or none.
    // Refused while a split runs.
    QFuture<std::optional<QUuid>> separateIntoSession(
        const QString& source, const QString& title, std::optional<QUuid> sourceTrackID,
        backend::StemSeparating* separator, StemSessionStore* store,
        shell::StudioCoordinator* coordinator, const QString& outputRoot);

    // Tests: keep the next requests running until ended below.
    void setHoldsRequestsForTesting(bool hold) { holds_ = hold; }
    const std::optional<Request>& heldRequest() const { return request_; }
    // Ends the held split with a new session: `lastSessionID`, and the
    // coordinator's pending session and the Stems tab.
    void finishHeldForTesting(const QUuid& sessionID);
    void failHeldForTesting(const QString& failure);
    // Back to a run that never ran.
    void resetForTesting();

  signals:
    void changed();

  private:
    void end(std::optional<QUuid> session);

    bool isRunning_ = false;
    std::optional<QString> status_;
    std::optional<QString> failure_;
    std::optional<QUuid> lastSessionID_;
    bool holds_ = false;
    std::optional<Request> request_;
    std::shared_ptr<QPromise<std::optional<QUuid>>> promise_;
};

}  // namespace velkor::stem_sessions
