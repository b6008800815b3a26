/*
 * Maps the saver's status to the icon, label and help text of the save indicator, and runs the
 * autosave loop. start_autosave registers a saver and schedules the first turn; each turn
 * schedules the next, after waiting for a save if one was needed. The registry of running loops is
 * keyed by saver and is cleared when the saver is destroyed. The indicator model just forwards the
 * saver's status changes.
 */
#include "velkor/studio/window/save_indicator.hpp"

#include <QDateTime>
#include <QPointer>

#include <QFutureWatcher>

#include <set>

#include "velkor/studio/window/notices.hpp"

namespace velkor::studio {

using Kind = StudioProjectSaver::StatusKind;

StudioSaveIndicatorFace save_indicator_face(const StudioProjectSaver::Status& s,
                                            const QLocale& locale) {
    switch (s.kind) {
        case Kind::saved: {
            if (!s.savedAt)
                return {"checkmark", "Saved",
                        "Your project is saved. It reopens automatically next time you launch."};
            // savedAt is in seconds since the epoch and may have a fraction, while Qt wants
            // milliseconds: 1700000000.5 becomes 1700000000500. The time is then shown in the
            // local zone.
            const QTime t =
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*s.savedAt * 1000.0)).time();
            return {"checkmark", "Saved",
                    "Saved at " + locale.toString(t, QLocale::ShortFormat) +
                        ". It reopens automatically next time you launch."};
        }
        case Kind::failed:
            return {
                "warning", "Save problem",
                "Velkor's could not tidy the project file: " + QString::fromStdString(s.message) +
                    "\nYour work is still safe \u2014 every edit was written to disk as you "
                    "made it. Try " +
                    save_shortcut_text() +
                    ", and if it keeps failing check that the disk is not full."};
        case Kind::pendingCheckpoint:
            return {"dot", "Saving soon",
                    "Everything you have done is already written to disk. Velkor's is tidying the "
                    "project file so it opens faster next time \u2014 it does this on its own, or "
                    "press " +
                        save_shortcut_text() + " now."};
        case Kind::saving:
            return {"spinner", "Saving\u2026", "Writing your project to disk."};
    }
    // Reached only by a value outside the listed kinds, which gets an empty face.
    return {};
}

namespace {

std::set<const StudioProjectSaver*>& running_loops() {
    static std::set<const StudioProjectSaver*> loops;
    return loops;
}

foundation::Scheduler& pick(foundation::Scheduler* s) {
    return s ? *s : foundation::app_scheduler();
}

// One turn of the loop: sleep 20 s, save when revisions are unsaved and wait
// for it, then the next turn. Timer callbacks hold the saver weakly and own
// nothing else, so a scheduler that goes away takes the loop with it.
void next_autosave(QPointer<StudioProjectSaver> saver, foundation::Scheduler* scheduler) {
    pick(scheduler).after(20.0, [saver, scheduler] {
        if (!saver) return;
        if (!saver->hasUnsavedRevisions()) {
            // Nothing to save still has to schedule the next turn, or the loop would end here
            // while the registry went on listing it.
            next_autosave(saver, scheduler);
            return;
        }
        // Owned by the saver, so a saver destroyed during a save takes the watcher and its
        // callback with it.
        auto* watcher = new QFutureWatcher<bool>(saver.data());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, saver, scheduler] {
                             watcher->deleteLater();
                             // The outcome of the save is not looked at, so a failed one is
                             // followed by another turn 20 s later.
                             if (saver) next_autosave(saver, scheduler);
                         });
        // Set after the connection is made, so a save that finishes very quickly cannot slip past
        // the handler.
        watcher->setFuture(saver->save(false));
    });
}

}  // namespace

void start_autosave(StudioProjectSaver& saver, foundation::Scheduler* scheduler) {
    // A second call for the same saver stops here, so repeated showings do not stack up loops.
    if (!running_loops().insert(&saver).second) return;
    const StudioProjectSaver* key = &saver;
    // Without this, a new saver allocated at the same address would be taken for one that already
    // has a loop. The key is only compared, not dereferenced, as the saver is being destroyed.
    QObject::connect(&saver, &QObject::destroyed, [key] { running_loops().erase(key); });
    next_autosave(QPointer<StudioProjectSaver>(&saver), scheduler);
}

bool autosave_running(const StudioProjectSaver& saver) {
    return running_loops().contains(&saver);
}

void save_on_resign_active(StudioProjectSaver& saver) {
    // Starts the save without waiting for it; the result reaches the user through the saver's
    // status.
    if (saver.hasUnsavedRevisions()) (void)saver.save(false);
}

// Holds the saver by reference, so the saver must outlive this model.
StudioSaveIndicatorModel::StudioSaveIndicatorModel(StudioProjectSaver& saver, QObject* parent)
    : QObject(parent), saver_(saver) {
    connect(&saver_, &StudioProjectSaver::statusChanged, this, &StudioSaveIndicatorModel::changed);
}

}  // namespace velkor::studio
