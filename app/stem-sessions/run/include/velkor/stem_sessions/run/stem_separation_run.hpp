#pragma once
// The one song-to-stems split of the whole application at a time: the song
// goes to the separator (the local back end), its stems become a new stem
// session, and the Stems tab is brought forward with it. Its progress and its
// last failure are published for the screens that start splits. GUI thread
// only. QML reaches the one instance as the singleton `StemSeparationRun` of
// `Velkor.StemSessions.Views`, through create().

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QQmlEngine>
#include <QString>
#include <QUuid>

#include <optional>

#include "velkor/backend/stem_separating.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::stem_sessions::run {

class StemSeparationRun : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed FINAL)
    Q_PROPERTY(QString status READ statusText NOTIFY changed FINAL)
    // Screens clear it once shown: writing an empty text clears it.
    Q_PROPERTY(QString failure READ failureText WRITE setFailureText NOTIFY changed FINAL)
    // The id text of the last session a split made, empty before the first.
    Q_PROPERTY(QString lastSessionID READ lastSessionIDText NOTIFY changed FINAL)
    // The progress block's text while no status is set.
    Q_PROPERTY(QString defaultStatus READ defaultStatus CONSTANT FINAL)

  public:
    static constexpr const char* alreadyRunningText =
        "A song is already being split. Separation uses the whole machine, so it runs one at a "
        "time \u2014 this one will finish first.";
    // Every screen that starts a split says this when there is no separator yet.
    static constexpr const char* needsEngineText =
        "Splitting needs the audio engine, which has not started yet. Give it a moment after "
        "launch and try again \u2014 if it keeps saying this, check Settings \u25B8 Models.";
    // The status while a split runs, and the progress block's text without one.
    static constexpr const char* splittingText =
        "Splitting the song into vocals, drums, bass and other. This takes a few minutes for a "
        "full song, and the very first time it also downloads the separation model. You can keep "
        "using the rest of the app.";
    static constexpr const char* noPartsText =
        "The separator finished but produced no parts, so there is nothing to open. Nothing was "
        "added to the Stems tab.";
    static constexpr const char* notSavedPrefix =
        "The song was split, but the parts could not be saved as a session: ";

    // A run of its own (tests); every screen uses `shared()`.
    StemSeparationRun() = default;
    static StemSeparationRun& shared();
    // QML's instance is the shared one, never one of its own.
    static StemSeparationRun* create(QQmlEngine*, QJSEngine*);

    bool isRunning() const { return isRunning_; }
    const std::optional<QString>& status() const { return status_; }
    const std::optional<QString>& failure() const { return failure_; }
    void setFailure(std::optional<QString> text);
    const std::optional<QUuid>& lastSessionID() const { return lastSessionID_; }
    QString statusText() const { return status_.value_or(QString()); }
    QString failureText() const { return failure_.value_or(QString()); }
    void setFailureText(const QString& text);
    QString lastSessionIDText() const;
    static QString defaultStatus() { return QString::fromUtf8(splittingText); }

    // Splits the song file at `source` through `separator` into a folder
    // "stems_<8 id characters>" under `outputRoot` (the separator makes it),
    // then records a session of its stems in `store`. The new session's id,
    // or none with the reason in `failure`. Refused at once while a split
    // runs; the running one goes on undisturbed.
    QFuture<std::optional<QUuid>> separateIntoSession(const QString& source, const QString& title,
                                                      std::optional<QUuid> sourceTrackID,
                                                      backend::StemSeparating* separator,
                                                      store::StemSessionStore* store,
                                                      handoff::StudioCoordinator* coordinator,
                                                      const QString& outputRoot);

    // Tests share the one instance: back to a run that never ran (a split
    // still waiting ends unnoticed).
    void resetForTesting();

  signals:
    void changed();

  private:
    foundation::MainTask split(QPromise<std::optional<QUuid>> promise, QString source,
                               QString title, std::optional<QUuid> sourceTrackID,
                               backend::StemSeparating* separator,
                               QPointer<store::StemSessionStore> store,
                               QPointer<handoff::StudioCoordinator> coordinator, QString outputRoot);
    // Back to idle; `failure` set when given.
    void end(std::optional<QString> failure);

    bool isRunning_ = false;
    std::optional<QString> status_;
    std::optional<QString> failure_;
    std::optional<QUuid> lastSessionID_;
    // Bumped by resetForTesting, so that a split from before it ends silently.
    int generation_ = 0;
};

}  // namespace velkor::stem_sessions::run
