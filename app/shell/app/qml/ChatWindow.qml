import QtQuick
import QtQuick.Controls
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Shell
import Velkor.Chat

// The "vantorel-chat-window" scene.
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
    minimumWidth: 400
    minimumHeight: 400
    font.pixelSize: Math.round(13 * UiScale.factor)

    EnhancedChatView {
        anchors.fill: parent
        agentStore: win.app.agentStore
        conversationStore: win.app.conversationStore
        settings: win.app.chatSettings
        backend: win.app.backendModel
        showsPopoutButton: false
    }
}
