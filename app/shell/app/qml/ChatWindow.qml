import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Shell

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

    Placeholder { anchors.fill: parent; title: qsTr("Chat") }
}
