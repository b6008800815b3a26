import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Shell
import Velkor.Create

// The "studio-window" scene.
ApplicationWindow {
    id: win
    objectName: "studio-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Studio")
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    font.pixelSize: Math.round(13 * UiScale.factor)

    QuitShortcut { commands: win.commands }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Label { text: qsTr("Studio"); font.pixelSize: 18; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            ToolButton {
                text: "✕"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close Studio Window")
                onClicked: win.commands.closePopout("studio-window")
            }
        }
        MenuSeparator { Layout.fillWidth: true }
        EnhancedStudioView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            library: win.app.libraryStore
            player: win.app.player
            backend: win.app.backendModel
            studioCoordinator: win.coordinator
            sessionStore: win.app.sessionStore
            generationQueue: win.app.generationQueue
            llmSettings: win.app.llmSettings
            serverPool: win.app.serverPool
            modelAvailability: win.app.modelAvailability
            stemSessionStore: win.app.stemSessionStore
        }
    }
}
