/*
 * Takes one song at a time through the separator and files the resulting parts as a new stem
 * session. separateIntoSession either refuses or marks the run busy, then hands its promise to the
 * coroutine split, which waits for the export, creates the session in the store and settles the
 * promise. A failure goes two ways: its text stays on the run, and the caller's future gets none.
 * A generation number ties each split to the state it started from, so one that outlasts a reset
 * leaves the newer state alone.
 */
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

#include "velkor/foundation/id_text.hpp"
#include "velkor/stem_sessions/stem_separation.hpp"

namespace velkor::stem_sessions::run {

StemSeparationRun& StemSeparationRun::shared() {
    static StemSeparationRun* run = new StemSeparationRun;  // lives as long as the process
    return *run;
}

StemSeparationRun* StemSeparationRun::create(QQmlEngine*, QJSEngine*) {
    StemSeparationRun* run = &shared();
    // Without this the QML engine could take the shared object for its own and delete it while
    // shared() still hands it out.
    QJSEngine::setObjectOwnership(run, QJSEngine::CppOwnership);
    return run;
}

void StemSeparationRun::setFailureText(const QString& text) {
    // Empty text becomes none, so clearing an unset failure counts as no change and emits nothing.
    setFailure(text.isEmpty() ? std::nullopt : std::optional(text));
}

QString StemSeparationRun::lastSessionIDText() const {
    return lastSessionID_ ? foundation::idText(*lastSessionID_) : QString();
}

void StemSeparationRun::setFailure(std::optional<QString> text) {
    if (text == failure_) return;
    failure_ = std::move(text);
    emit changed();
}

QFuture<std::optional<QUuid>> StemSeparationRun::separateIntoSession(
    const QString& source, const QString& title, std::optional<QUuid> sourceTrackID,
    backend::StemSeparating* separator, store::StemSessionStore* store,
    handoff::StudioCoordinator* coordinator, const QString& outputRoot) {
    QPromise<std::optional<QUuid>> promise;
    QFuture<std::optional<QUuid>> future = promise.future();
    promise.start();
    // A refusal settles the new future at once and leaves the running split's status alone; on the
    // run, just the failure text changes.
    if (isRunning_) {
        setFailure(QString::fromUtf8(alreadyRunningText));
        promise.addResult(std::nullopt);
        promise.finish();
        return future;
    }
    if (!separator) {
        setFailure(QString::fromUtf8(needsEngineText));
        promise.addResult(std::nullopt);
        promise.finish();
        return future;
    }
    // The busy state is set before split() is called, so end() has the last word even if the split
    // finishes inside the call.
    isRunning_ = true;
    failure_.reset();
    status_ = QString::fromUtf8(splittingText);
    emit changed();
    split(std::move(promise), source, title, sourceTrackID, separator, store, coordinator,
          outputRoot);
    return future;
}

// The strings are taken by value because the coroutine outlives the caller's references. Store and
// coordinator are held weakly because either may go away during the wait, so both are tested again
// after it.
foundation::MainTask StemSeparationRun::split(QPromise<std::optional<QUuid>> promise,
                                              QString source, QString title,
                                              std::optional<QUuid> sourceTrackID,
                                              backend::StemSeparating* separator,
                                              QPointer<store::StemSessionStore> store,
                                              QPointer<handoff::StudioCoordinator> coordinator,
                                              QString outputRoot) {
    const int generation = generation_;
    bool finished = false;
    const auto finish = [&](std::optional<QUuid> session) {
        finished = true;
        promise.addResult(session);
        promise.finish();
    };
    const auto fail = [&](const QString& text) {
        // The run goes idle before the future settles, so code waiting on the future can start the
        // next split at once.
        if (generation == generation_) end(text);
        finish(std::nullopt);
    };
    // A separator that goes away unanswered (its future cancelled) ends the
    // task without resuming it: the run must not stay running for ever.
    struct Unanswered {
        const std::function<void()> onEnd;
        ~Unanswered() { onEnd(); }
    } unanswered{[&] {
        if (!finished) fail(QString::fromStdString(StemSeparationRefusal::message("")));
    }};
    // The separator writes into the folder; nothing here makes or removes it.
    const QString outputDir =
        outputRoot + QStringLiteral("/stems_") + foundation::idText(QUuid::createUuid()).left(8);
    const backend::StemExportResult exported =
        co_await separator->exportStems(source.toStdString(), outputDir.toStdString());
    if (!exported) {
        fail(QString::fromStdString(StemSeparationRefusal::message(exported.error().description)));
        co_return;
    }
    if (exported->empty()) {
        fail(QString::fromUtf8(noPartsText));
        co_return;
    }
    const std::vector<StemSeparation::Input> inputs = StemSeparation::orderedInputs(*exported);
    QStringList names;
    std::vector<store::StemSessionStem> stems;
    for (const StemSeparation::Input& input : inputs) {
        const QString name = QString::fromStdString(input.displayName);
        names << name;
        stems.emplace_back(name, QUrl::fromLocalFile(QString::fromStdString(input.url.string())));
    }
    const QString notSaved = QString::fromUtf8(notSavedPrefix);
    if (stems.empty()) {
        fail(notSaved +
             store::StemSessionStoreError{store::StemSessionStoreError::Code::noReadableStems}
                 .localizedDescription());
        co_return;
    }
    if (!store) {
        fail(notSaved + QStringLiteral("the stem sessions are not open."));
        co_return;
    }
    // One arg() call fills both places in a single pass, so a title that itself contains %2 stays
    // as written.
    const QString detail = QStringLiteral("Split \"%1\" into %2 with htdemucs")
                               .arg(title, names.join(QStringLiteral(", ")));
    auto created = store->createSession(
        QString::fromStdString(StemSeparation::sessionName(title.toStdString())), stems,
        sourceTrackID, std::nullopt, QStringLiteral("created-from-extract"), detail);
    if (!created) {
        fail(notSaved + created.error().localizedDescription());
        co_return;
    }
    // After a reset the session still exists and its id still reaches the caller, but the run's
    // state and the selected tab are left as they are.
    if (generation == generation_) {
        lastSessionID_ = created->id;
        if (coordinator) {
            coordinator->setPendingStemSessionID(created->id);
            coordinator->setSelectedTab(handoff::AppTab::Stems);
        }
        end(std::nullopt);
    }
    finish(created->id);
}

void StemSeparationRun::end(std::optional<QString> failure) {
    // None means success and keeps failure_, so a refusal noted during the split, such as
    // alreadyRunningText, can still be read afterwards.
    if (failure) failure_ = std::move(failure);
    isRunning_ = false;
    status_.reset();
    emit changed();
}

void StemSeparationRun::resetForTesting() {
    // A split under way is not stopped. Its number no longer matches, so it settles its own future
    // without touching the state cleared here.
    ++generation_;
    isRunning_ = false;
    failure_.reset();
    status_.reset();
    lastSessionID_.reset();
    emit changed();
}

}  // namespace velkor::stem_sessions::run
