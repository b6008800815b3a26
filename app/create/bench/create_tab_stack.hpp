#pragma once
// The main window's tabs as the Create benchmarks compose them: an offscreen
// 1280 x 800 application window with the tab bar over a stack of the Chat
// page and the Create tab's whole workspace (`EnhancedStudioView` over the
// window's stores), the stack following the coordinator's selected tab and
// drawing each change on the next turn, as the main window does. The Chat
// page, its imports and the properties it needs (the `settings` among them)
// are the caller's; the workspace's bridge is the window's `bridge` or none.
#include <QByteArray>
#include <QObject>
#include <QVariantMap>

namespace create_tab_stack {

inline QByteArray windowQml(const char* imports, const char* properties, const char* chatPage,
                            bool withBridge) {
    return QByteArray(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Create
)") + imports + R"(
ApplicationWindow {
    id: w
    width: 1280; height: 800; visible: true
    required property QtObject coordinator
    required property QtObject sessions
    required property QtObject queue
    required property QtObject availability
    required property QtObject player
)" + properties + R"(
    readonly property var tags: [0, 1, 5, 4, 2, 3]
    property alias workspace: workspace
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: tabs
            Layout.fillWidth: true
            focusPolicy: Qt.NoFocus
            currentIndex: Math.max(0, w.tags.indexOf(w.coordinator.selectedTab))
            onCurrentIndexChanged: w.coordinator.selectedTab = w.tags[currentIndex]
            Repeater {
                model: ["Chat", "Create", "Studio", "Stems", "Library", "Publisher"]
                delegate: TabButton {
                    required property string modelData
                    text: modelData
                    focusPolicy: Qt.NoFocus
                }
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            onCurrentIndexChanged: FrameRequests.drawNow(w)
)" + chatPage + R"(
            EnhancedStudioView {
                id: workspace
                library: null; player: w.player; backend: )" +
           (withBridge ? "w.bridge" : "null") + R"(
                studioCoordinator: w.coordinator; sessionStore: w.sessions
                generationQueue: w.queue; llmSettings: w.settings; serverPool: null
                modelAvailability: w.availability
            }
        }
    }
}
)";
}

// The window's stores as its initial properties; the caller adds its own.
inline QVariantMap workspaceStores(QObject* settings, QObject* coordinator, QObject* sessions,
                                   QObject* queue, QObject* availability, QObject* player) {
    return {{"settings", QVariant::fromValue(settings)},
            {"coordinator", QVariant::fromValue(coordinator)},
            {"sessions", QVariant::fromValue(sessions)},
            {"queue", QVariant::fromValue(queue)},
            {"availability", QVariant::fromValue(availability)},
            {"player", QVariant::fromValue(player)}};
}

}  // namespace create_tab_stack
