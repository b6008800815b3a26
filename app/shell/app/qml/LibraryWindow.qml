import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Shell
import Velkor.LibraryBrowser

// The "library-window" scene.
ApplicationWindow {
    id: win
    objectName: "library-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Library")
    width: 1000
    height: 700
    minimumWidth: 700
    minimumHeight: 500
    font.pixelSize: Math.round(13 * UiScale.factor)

    QuitShortcut { commands: win.commands }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Label { text: qsTr("Library"); font.pixelSize: 18; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            ToolButton {
                text: "✕"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close Library Window")
                onClicked: win.commands.closePopout("library-window")
            }
        }
        MenuSeparator { Layout.fillWidth: true }
        // A tab of its own: its state is not the main window's.
        LibraryView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            library: win.app.libraryStore
            player: win.app.player
            playbackQueue: win.app.playbackQueue
            backend: win.app.backendModel
            studioCoordinator: win.coordinator
            publisherStore: win.app.publisher
        }
    }
}
