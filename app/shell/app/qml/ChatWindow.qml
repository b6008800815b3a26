import QtQuick
import QtQuick.Controls
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Shell
import Velkor.Chat.View

// The "vantorel-chat-window" scene: the assistant chat window, a second copy
// of the chat view over the application's one set of stores. Closing it
// destroys the window (the application does that), so its view and
// presenter go with it; the stores and any running request do not.
ApplicationWindow {
    id: win
    objectName: "vantorel-chat-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Vantorel")
    width: 640
    height: 720
    minimumWidth: content.minimumWidth
    minimumHeight: content.minimumHeight
    // Where no window manager honours the size hints, the window keeps its
    // floor itself: a resize below it is undone.
    // (After the change is handled, never inside it.)
    Timer {
        id: floorTimer
        interval: 0
        onTriggered: {
            if (win.width < win.minimumWidth) win.width = win.minimumWidth
            if (win.height < win.minimumHeight) win.height = win.minimumHeight
        }
    }
    onWidthChanged: if (width < minimumWidth) floorTimer.restart()
    onHeightChanged: if (height < minimumHeight) floorTimer.restart()
    font.pixelSize: Math.round(13 * UiScale.factor)

    QuitShortcut { commands: win.commands }

    VantorelChatWindowView {
        id: content
        anchors.fill: parent
        agentStore: win.app.agentStore
        conversationStore: win.app.conversationStore
        settings: win.app.chatSettings
        backend: win.app.backendModel
        library: win.app.libraryStore
        studioCoordinator: win.coordinator
    }
}
