#include "velkor/studio/window/save_indicator.hpp"

#include <QDateTime>
#include <QPointer>

#include <map>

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
    return {};
}

namespace {

std::map<const StudioProjectSaver*, foundation::MainTask>& running_loops() {
    static std::map<const StudioProjectSaver*, foundation::MainTask> loops;
    return loops;
}

// Bound to the saver: it ends at its next resume once the saver is gone.
foundation::MainTask autosave_loop(StudioProjectSaver& saver, foundation::Scheduler* scheduler) {
    for (;;) {
        co_await foundation::delay(20.0, scheduler ? *scheduler : foundation::app_scheduler());
        if (saver.hasUnsavedRevisions()) (void)co_await saver.save(false);
    }
}

}  // namespace

void start_autosave(StudioProjectSaver& saver, foundation::Scheduler* scheduler) {
    auto& loops = running_loops();
    if (loops.contains(&saver)) return;
    const StudioProjectSaver* key = &saver;
    QObject::connect(&saver, &QObject::destroyed, [key] {
        auto it = running_loops().find(key);
        if (it == running_loops().end()) return;
        foundation::MainTask task = it->second;
        running_loops().erase(it);
        task.cancel();
    });
    loops.emplace(key, autosave_loop(saver, scheduler));
}

bool autosave_running(const StudioProjectSaver& saver) {
    return running_loops().contains(&saver);
}

void save_on_resign_active(StudioProjectSaver& saver) {
    if (saver.hasUnsavedRevisions()) (void)saver.save(false);
}

StudioSaveIndicatorModel::StudioSaveIndicatorModel(StudioProjectSaver& saver, QObject* parent)
    : QObject(parent), saver_(saver) {
    connect(&saver_, &StudioProjectSaver::statusChanged, this, &StudioSaveIndicatorModel::changed);
}

}  // namespace velkor::studio
