#pragma once
// What the live Create tab checks share: a drawn frame, the workspace's
// column scrolled to an item, and a run's jobs finished onto staging files of
// the session, as the generation queue would leave them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "shell_test_support.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

namespace create_live {

// A frame drawn after now: the layouts have placed what changed.
inline bool drawn_frame(QQuickWindow* w) {
    QSignalSpy swapped(w, &QQuickWindow::frameSwapped);
    w->update();
    return shell_test::spin_until([&] { return swapped.count() > 0; });
}

// The outermost flickable above `item`.
inline QQuickItem* column_of(QQuickItem* item) {
    QQuickItem* flick = nullptr;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable")) flick = up;
    return flick;
}

// Scrolls the column until `item` is 8 below its top (or as far as it goes),
// then a frame. A frame comes first: an item shown a moment ago stands at its
// first place until the layouts have run.
inline bool scroll_to_top(QQuickWindow* w, QQuickItem* item) {
    QQuickItem* flick = column_of(item);
    if (!flick || !drawn_frame(w)) return false;
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    const double most = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    const double target =
        std::clamp(item->mapToItem(content, QPointF(0, 0)).y() - 8, 0.0, most);
    flick->setProperty("contentY", target);
    return drawn_frame(w) && shell_test::spin_until([&] {
               return std::abs(flick->property("contentY").toDouble() - target) < 0.5;
           });
}

// Every job of the queue finished onto a one-second sox WAV in the current
// session's staging folder, through the workspace's completion.
inline ::testing::AssertionResult finish_jobs_onto_staging(
    velkor::shell::app::VelkorMusicStudioApp& app, velkor::create::EnhancedStudioPresenter& p) {
    const auto session = app.sessionStore.currentSession();
    if (!session) return ::testing::AssertionFailure() << "no current session";
    for (const auto& job : app.generationQueue.jobs().jobs()) {
        const QString file = velkor::library::FileStore::shared().stagingDirectory() + "/" +
                             session->id.toString(QUuid::WithoutBraces).toUpper() + "/" +
                             QString::fromStdString(job.variantId) + "/out.wav";
        QDir().mkpath(QFileInfo(file).absolutePath());
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + file.toStdString() +
                                "' synth 1 sine 300 vol 0.3 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return ::testing::AssertionFailure() << "sox did not write " << file.toStdString();
        p.handleJobCompleted(job, QUrl::fromLocalFile(file), velkor::foundation::JSONValue());
    }
    return ::testing::AssertionSuccess();
}

}  // namespace create_live
