import QtQuick
import QtQuick.Controls
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Shell
import Velkor.Settings

// The "settings-window" scene.
ApplicationWindow {
    id: win
    objectName: "settings-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Settings")
    width: 1000
    // Within the screen's free height on a small screen.
    height: Math.max(minimumHeight, Math.min(900, Screen.desktopAvailableHeight))
    minimumWidth: content.implicitWidth
    minimumHeight: content.implicitHeight
    font.pixelSize: Math.round(13 * UiScale.factor)

    QuitShortcut { commands: win.commands }

    SettingsView {
        id: content
        anchors.fill: parent
        agentStore: win.app.agentStore
        conversationStore: win.app.conversationStore
        settings: win.app.llmSettings
        serverPool: win.app.serverPool
        backend: win.app.backendModel
        publisherStore: win.app.publisher
        libraryStore: win.app.libraryStore
        updateChecker: win.updateChecker
    }
}
