/*
 * Loads the Library tab from inline QML into a real window over a store the caller owns, and
 * counts the frames that window renders. A benchmark constructs the rig, checks `window` or
 * `error`, notes `drawn`, causes a change and then calls `untilDrawn` with the noted count. The
 * store is passed by reference into QML, so it must outlive the rig.
 */
#pragma once
// The Library tab as the window has it (1280 × 800, offscreen), over a
// benchmark's store with its own presenter, and its drawn frames counted.
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>

#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace library_tab_rig {

struct ShownLibraryTab {
    QQmlEngine engine;
    std::unique_ptr<QObject> made;
    QQuickWindow* window = nullptr;
    velkor::library_browser::LibraryViewPresenter* p = nullptr;
    int drawn = 0;
    // Context object of the frame counter's connection. Declared after `made`, it is destroyed
    // first, which cuts the connection before the window goes.
    QObject timing;
    std::string error;

    explicit ShownLibraryTab(velkor::library::LibraryStore& store) {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.LibraryBrowser\n"
                  "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject store\n"
                  " LibraryView { objectName: \"tab\"; anchors.fill: parent; focus: true\n"
                  "  library: win.store; player: null; playbackQueue: null; backend: null\n"
                  "  studioCoordinator: null; publisherStore: null } }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/bench_library_shown_tab.qml"));
        made.reset(c.createWithInitialProperties({{"store", QVariant::fromValue<QObject*>(&store)}}));
        window = qobject_cast<QQuickWindow*>(made.get());
        // On failure `window` and `p` stay null and `error` holds the QML messages.
        if (!window) {
            error = c.errorString().toStdString();
            return;
        }
        QObject::connect(window, &QQuickWindow::afterRendering, &timing, [this] { ++drawn; },
                         Qt::DirectConnection);
        p = qobject_cast<velkor::library_browser::LibraryViewPresenter*>(
            window->findChild<QQuickItem*>("tab")->property("p").value<QObject*>());
    }
    // Runs the event loop until a frame after `before` was drawn.
    void untilDrawn(int before) {
        // Returns at once if a frame came after `before` was read. There is no time limit, so
        // something must have asked for a repaint.
        while (drawn == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
};

}  // namespace library_tab_rig
