/*
 * Leads from the file chooser to a finished stem session. separateSongFromFile checks for a
 * separator, asks for a song and returns; the chooser's answer later starts splitChosen, a
 * coroutine that waits for the run and then reports the new session through sessionSelected. The
 * launcher, the store and the coordinator may each disappear between these steps, so they are held
 * weakly across them.
 */
#include "velkor/stem_sessions/run/stem_split_launcher.hpp"

#include <QFileInfo>

#include "velkor/foundation/main_task.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

namespace velkor::stem_sessions::run {

namespace {

// Holds the launcher weakly: a tab closed meanwhile selects nothing.
foundation::MainTask splitChosen(QPointer<StemSplitLauncher> launcher, StemSeparationRun* run,
                                 QString song, backend::StemSeparating* separator,
                                 QPointer<store::StemSessionStore> store,
                                 QPointer<handoff::StudioCoordinator> coordinator, QString outputRoot,
                                 std::function<void(const QUuid&)> select) {
    // The title is the file name without its last extension ("My.Song.wav": "My.Song").
    const std::optional<QUuid> id =
        co_await run->separateIntoSession(song, QFileInfo(song).completeBaseName(), std::nullopt,
                                          separator, store, coordinator, outputRoot);
    // No id means the split failed or was refused, and the run already holds the text. If the
    // launcher is gone, the session stays in the store and is merely not selected.
    if (id && launcher) select(*id);
}

}  // namespace

StemSplitLauncher::StemSplitLauncher(foundation::FileChooser* chooser,
                                     handoff::StudioCoordinator* coordinator,
                                     store::StemSessionStore* store,
                                     std::function<QString()> outputRoot, StemSeparationRun* run,
                                     QObject* parent)
    : QObject(parent),
      chooser_(chooser),
      coordinator_(coordinator),
      store_(store),
      outputRoot_(std::move(outputRoot)),
      run_(run) {}

StemSeparationRun& StemSplitLauncher::run() const {
    return run_ ? *run_ : StemSeparationRun::shared();
}

void StemSplitLauncher::separateSongFromFile() {
    // Tested before the chooser opens, so nobody picks a file for a split that can't start.
    backend::StemSeparating* separator = coordinator_ ? coordinator_->stemSeparator : nullptr;
    if (!separator) {
        run().setFailure(QString::fromUtf8(StemSeparationRun::needsEngineText));
        return;
    }
    if (!chooser_) return;
    QPointer<StemSplitLauncher> self = this;
    chooser_->ask(
        QString::fromUtf8(chooserTitle), foundation::FileChooser::audioNameFilters(),
        QString::fromUtf8(chooserAcceptLabel), [self](const std::optional<QString>& song) {
            // A cancel, or an answer that names no local file: nothing.
            if (!song || !self) return;
            // Looked up again because the coordinator or its separator may have changed while the
            // chooser was open.
            backend::StemSeparating* separator =
                self->coordinator_ ? self->coordinator_->stemSeparator : nullptr;
            if (!separator) {
                self->run().setFailure(QString::fromUtf8(StemSeparationRun::needsEngineText));
                return;
            }
            // The folder is asked for at the time of the answer, so a root that changed since the
            // launcher was built is respected.
            const QString root = self->outputRoot_ ? self->outputRoot_()
                                                   : library::FileStore::shared().baseDirectory();
            splitChosen(self, &self->run(), *song, separator, self->store_, self->coordinator_,
                        root, [self](const QUuid& id) {
                            if (self) emit self->sessionSelected(id);
                        });
        });
}

}  // namespace velkor::stem_sessions::run
